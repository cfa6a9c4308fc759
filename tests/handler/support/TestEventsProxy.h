#pragma once
// A callback-receiving proxy for tests of the callback-server thread: the recording server of the
// OMSI-extension events over the shared base, as the handler's own event proxies are built. It
// records every callback (CallRecorder) and answers Result 0; a ProgressReport also runs the
// test's hook in the server thread.
#include "AbstractProxy.h"
#include "RecordingOmsiExEventsServer.h"

#include "soapZerloServiceLayerOmsiEx1Proxy.h"

#include <QString>

#include <atomic>
#include <functional>
#include <string>

class TestEventsProxy final : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, RecordingOmsiExEventsServer>
{
    Q_OBJECT

public:
    static constexpr const char *ThreadName = "## ZSL test events ##";

    TestEventsProxy()
        : AbstractProxy(QStringLiteral("http://127.0.0.1:9/"))
    {
        setOnCall([this](const CallRecorder::Call &call) {
            if (call.operation != QLatin1String("ProgressReport"))
                return;
            ++progressCalls;
            if (onProgress)
                onProgress(call.args.value(QLatin1String("ActionId")).toString().toStdString());
        });
    }
    ~TestEventsProxy() override { stopServer(); }

    /// Runs in the server thread before the loop starts (and so before the bind).
    std::function<void()> beforeLoop;
    /// Runs in the server thread for every ProgressReport that reaches the handler.
    std::function<void(const std::string &actionId)> onProgress;
    std::atomic<int> progressCalls {0};

    /// The callback server's context.
    struct soap &server() { return callbackServer(); }
    /// Ends the server loop as the proxy's destructor does, leaving the object (and its context)
    /// alive.
    void stop() { stopServer(); }
    bool stopRequested() const { return isStopRequested(); }

protected:
    void run() override
    {
        ZSL_TRACE(TestEventsProxy);
        if (beforeLoop)
            beforeLoop();
        serveCallbacks(QString::fromLatin1(ThreadName), zslTrace_);
    }
};
