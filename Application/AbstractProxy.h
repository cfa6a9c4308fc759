#pragma once
// Base of every object through which the handler calls one of the service layer's SOAP services:
// it owns the generated client proxy T, aimed at the service's URL. Every call goes through
// call(), which sets the service-layer credentials, runs the call, and releases everything the
// SOAP library read for it once the caller has copied out what it keeps, on every path:
//
//     int port = -1;
//     const int status = call([&](ZerloServiceLayerPortManager1Proxy &proxy) { return proxy.GetPort(port); });
//
// It is an AbstractEvents, so that the proxies that also receive callbacks can run their server
// thread; those that do not never start it. Such a proxy names its generated callback server as
// the second argument, which this base then derives from:
//
//     class OmsiExProxy final
//         : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, ZerloServiceLayerOmsiExEvents1Service>
//     {
//         void run() override
//         {
//             ZSL_TRACE(OmsiExProxy);
//             serveCallbacks(QStringLiteral("## ZSL OmsiEx Proxy ##"), zslTrace_);
//         }
//     };
//
// The destructor of this base stops the server thread before it frees the generated proxy and
// before the server base goes, so no subclass can free either while a callback is being served.
// A subclass whose own members are used by its handlers stops the server first in its own
// destructor too (stopServer() may be called any number of times).
#include "AbstractEvents.h"
#include "DebugTraceScope.h"
#include "LoopbackUrl.h"
#include "RedactedUrl.h"
#include "ServiceLayerCredentials.h"
#include "SoapContextSetup.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cstring>
#include <type_traits>

/// The server part of a proxy that receives no callbacks.
struct NoCallbackServer
{
};

namespace ZslProxyDetail {

// A generated callback server, made with the project's SOAP mode (or, for a server class that
// chooses its own, with its default constructor); nothing for NoCallbackServer.
template <class Server>
struct ServerPart : Server
{
    ServerPart()
        : ServerPart(std::is_constructible<Server, soap_mode>())
    {}

private:
    explicit ServerPart(std::true_type)
        : Server(ZslSoap::ContextMode)
    {}
    explicit ServerPart(std::false_type)
        : Server()
    {}
};

template <>
struct ServerPart<NoCallbackServer>
{
};

} // namespace ZslProxyDetail

template <class T, class Server = NoCallbackServer>
class AbstractProxy : public AbstractEvents, public ZslProxyDetail::ServerPart<Server>
{
public:
    static constexpr bool ReceivesCallbacks = !std::is_same_v<Server, NoCallbackServer>;

    explicit AbstractProxy(const QString &url)
        : credentials_(ServiceLayerCredentials::fromSettings())
    {
        ZSL_TRACE_TEMPLATE(AbstractProxy, T);
        setWrappedProxy(url);
    }

    /// The root service's client: "http://127.0.0.1:%1/" with the port.
    explicit AbstractProxy(int port)
        : credentials_(ServiceLayerCredentials::fromSettings())
    {
        ZSL_TRACE_TEMPLATE(AbstractProxy, T);
        setWrappedProxy(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

    ~AbstractProxy() override
    {
        ZSL_TRACE_TEMPLATE(AbstractProxy, T);
        // Before anything that a callback being served may use is freed.
        stopServer();
        QMutexLocker locker(&callMutex_);
        releaseWrappedProxy();
    }

    AbstractProxy(const AbstractProxy &) = delete;
    AbstractProxy &operator=(const AbstractProxy &) = delete;

    /// A new generated proxy aimed at `url` (this object owns the copy of the URL it points to).
    void setWrappedProxy(const QString &url)
    {
        ZSL_TRACE_TEMPLATE(AbstractProxy, T);
        QMutexLocker locker(&callMutex_);
        releaseWrappedProxy();
        // The generated initialiser gives it the project's limits and client time-outs.
        proxy_ = new T(ZslSoap::ContextMode);
        const QByteArray text = url.toUtf8();
        endpoint_ = new char[size_t(text.size()) + 1];
        std::memcpy(endpoint_, text.constData(), size_t(text.size()) + 1);
        proxy_->soap_endpoint = endpoint_;
        loopbackEndpoint_ = LoopbackUrl::isLoopbackHttp(url);
        ZSL_LOG_INFO(QStringLiteral("ZSL interface proxy end point URL: %1").arg(RedactedUrl::of(url)));
    }

    /// Sets the service-layer credentials for the next call. Never for an endpoint off the
    /// loopback interface: the callers refuse such calls (endpointIsLoopback()). call() does it.
    void enableAuthentication()
    {
        ZSL_TRACE_TEMPLATE(AbstractProxy, T);
        if (!loopbackEndpoint_ || !credentials_.isSet()) {
            proxy_->userid = nullptr;
            proxy_->passwd = nullptr;
            return;
        }
        proxy_->userid = credentials_.userId().constData();
        proxy_->passwd = credentials_.password().constData();
    }

    /// Runs one SOAP call: `soapCall(proxy)` with the credentials set, then releases every datum
    /// the call read or wrote in the proxy's context, also when `soapCall` throws. `soapCall` must
    /// copy out what it keeps of the answer (into standard or Qt values) before it returns. Calls
    /// of one proxy run one at a time, whatever the threads: a SOAP context serves one call.
    /// Returns the SOAP status.
    template <class SoapCall>
    int call(SoapCall &&soapCall)
    {
        QMutexLocker locker(&callMutex_);
        enableAuthentication();
        const CallRelease release {proxy_};
        return soapCall(*proxy_);
    }

    /// The generated proxy's SOAP context, to look at between calls: what a call left in it (for
    /// tests).
    const struct soap &soapContext() const { return *proxy_; }

protected:
    /// Whether the endpoint is an http URL on the loopback interface (LoopbackUrl).
    bool endpointIsLoopback() const { return loopbackEndpoint_; }

    /// The server loop over this proxy's callback server (for run()); see AbstractEvents.
    void serveCallbacks(const QString &threadName, const DebugTraceScope &trace)
    {
        static_assert(ReceivesCallbacks, "this proxy has no callback server");
        AbstractEvents::serveCallbacks(callbackServer(), threadName, trace);
    }

    /// The generated callback server's context.
    Server &callbackServer()
    {
        static_assert(ReceivesCallbacks, "this proxy has no callback server");
        return static_cast<Server &>(*this);
    }

    T *proxy_ = nullptr;

private:
    struct CallRelease
    {
        T *proxy;
        ~CallRelease()
        {
            soap_destroy(proxy);
            soap_end(proxy);
        }
    };

    // Under callMutex_.
    void releaseWrappedProxy()
    {
        delete proxy_;
        proxy_ = nullptr;
        delete[] endpoint_;
        endpoint_ = nullptr;
    }

    QMutex callMutex_; // one call at a time on proxy_
    const ServiceLayerCredentials credentials_; // the strings userid and passwd point into
    char *endpoint_ = nullptr;
    bool loopbackEndpoint_ = false;
};
