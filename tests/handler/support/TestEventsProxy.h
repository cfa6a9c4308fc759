#pragma once
// A callback-receiving proxy for tests of the callback-server thread: the OMSI-extension events
// server over the shared base, as the handler's own event proxies are built. Its handlers run the
// test's hook in the server thread and answer Result 0.
#include "AbstractProxy.h"

#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

#include <QString>

#include <atomic>
#include <functional>
#include <string>

class TestEventsProxy final
    : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, ZerloServiceLayerOmsiExEvents1Service>
{
    Q_OBJECT

public:
    static constexpr const char *ThreadName = "## ZSL test events ##";

    TestEventsProxy()
        : AbstractProxy(QStringLiteral("http://127.0.0.1:9/"))
    {}
    ~TestEventsProxy() override { stopServer(); }

    /// Runs in the server thread before the loop starts (and so before the bind).
    std::function<void()> beforeLoop;
    /// Runs in the server thread for every ProgressReport that reaches the handler.
    std::function<void(const std::string &actionId)> onProgress;
    std::atomic<int> progressCalls {0};

    int ProgressReport(const std::string &ActionId, int, const std::string &, int, int, int &Result) override
    {
        ++progressCalls;
        if (onProgress)
            onProgress(ActionId);
        Result = 0;
        return SOAP_OK;
    }

    /// The callback server's context.
    struct soap &server() { return callbackServer(); }

protected:
    void run() override
    {
        ZSL_TRACE(TestEventsProxy);
        if (beforeLoop)
            beforeLoop();
        serveCallbacks(QString::fromLatin1(ThreadName), zslTrace_);
    }
};
