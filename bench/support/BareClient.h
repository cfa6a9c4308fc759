#pragma once
// A generated client as a minimal program uses it: the handler's credentials (so that the bytes on
// the wire are the same as the handler's), one call, then the call's data released. A program
// that uses it links zslhandler_internal, which has the credentials' settings.
#include "ServiceLayerCredentials.h"
#include "SoapContextSetup.h"

#include <string>

namespace Bench {

template <class Client>
class BareClient
{
public:
    explicit BareClient(const std::string &url)
        : client(ZslSoap::ContextMode)
        , url_(url)
        , credentials_(ServiceLayerCredentials::fromSettings())
    {
        client.soap_endpoint = url_.c_str();
    }
    ~BareClient() { client.soap_endpoint = nullptr; }
    BareClient(const BareClient &) = delete;
    BareClient &operator=(const BareClient &) = delete;

    /// Runs `soapCall(client)` and returns its status.
    template <class Call>
    int call(Call &&soapCall)
    {
        // gSOAP forgets the credentials whenever it reads an answer: set for every call.
        client.userid = credentials_.userId().constData();
        client.passwd = credentials_.password().constData();
        const int status = soapCall(client);
        soap_destroy(&client);
        soap_end(&client);
        return status;
    }

    Client client;

private:
    std::string url_;
    ServiceLayerCredentials credentials_;
};

} // namespace Bench
