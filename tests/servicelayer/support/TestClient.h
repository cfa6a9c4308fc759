#pragma once
// A handler-side generated client aimed at one URL, with the service-layer credentials the
// handler sends by default (or others), and time-outs so that a test fails instead of hanging.
#include "SoapContextSetup.h"

#include <QString>

#include <functional>
#include <string>

inline const char *const DefaultUser = "Ganvel_Tropik_Wumse_Haldyro";
inline const char *const DefaultPassword = "Brimwell_Fodex_Quarnig_Tzylo";

template<class Proxy>
class TestClient : public Proxy
{
public:
    explicit TestClient(const QString &url, const char *user = DefaultUser, const char *password = DefaultPassword)
        : Proxy(ZslSoap::ContextMode)
        , endpoint_(url.toStdString())
        , user_(user ? user : "")
        , password_(password ? password : "")
    {
        ZslSoap::applyLimits(this);
        this->soap_endpoint = endpoint_.c_str();
        this->connect_timeout = 10;
        this->send_timeout = 30;
        this->recv_timeout = 60;
        hasUser_ = user != nullptr;
        hasPassword_ = password != nullptr;
        // gSOAP forgets the credentials after each call; they are set again as each call connects.
        originalOpen_ = this->fopen;
        this->fopen = &TestClient::openWithCredentials;
    }

    ~TestClient() override { this->soap_endpoint = nullptr; }

    /// Runs once a call has connected, before its request is sent.
    std::function<void()> connected;

    /// The fault string of the last answer, or "".
    QString faultString() { return QString::fromUtf8(this->soap_fault_string() ? this->soap_fault_string() : ""); }

private:
    static SOAP_SOCKET openWithCredentials(struct soap *ctx, const char *endpoint, const char *host, int port)
    {
        auto *self = static_cast<TestClient *>(static_cast<Proxy *>(ctx));
        self->userid = self->hasUser_ ? self->user_.c_str() : nullptr;
        self->passwd = self->hasPassword_ ? self->password_.c_str() : nullptr;
        const SOAP_SOCKET socket = self->originalOpen_(ctx, endpoint, host, port);
        if (soap_valid_socket(socket) && self->connected)
            self->connected();
        return socket;
    }

    SOAP_SOCKET (*originalOpen_)(struct soap *, const char *, const char *, int) = nullptr;
    bool hasUser_ = false;
    bool hasPassword_ = false;
    std::string endpoint_;
    std::string user_;
    std::string password_;
};
