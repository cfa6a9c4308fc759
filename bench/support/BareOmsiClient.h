#pragma once
// The OMSI module's requests and their result callbacks with nothing of the handler in between: a
// generated module client (BareClient) and a generated server of the OMSI client interface
// (BareServer) that the module calls back, each result handed to the waiting caller through a
// mutex and a condition variable, as the smallest program that uses the module would do it.
#include "ProgressTally.h"

#include <memory>
#include <string>

class ModuleInterfaceSOAPBindingProxy;

namespace Bench {

template <class Client>
class BareClient;

class BareOmsiClient
{
public:
    /// A client of the module at `moduleUrl`, its callback server listening at once.
    explicit BareOmsiClient(const std::string &moduleUrl);
    ~BareOmsiClient();
    BareOmsiClient(const BareOmsiClient &) = delete;
    BareOmsiClient &operator=(const BareOmsiClient &) = delete;

    bool isListening() const;

    /// Each request below waits for its result callback (or its failure) at most this long.
    void setResultWait(int milliseconds) { resultWaitMs_ = milliseconds; }

    /// Logs in with the callback server's URL; true once the result has come with a session.
    bool login();
    /// One request for the phone information at `connectionId` and its result.
    bool getPhoneInfo(const std::string &connectionId);
    /// Updates the phone at `connectionId` (its IMEI, model and the firmware version to install),
    /// counting its progress reports into `progress`; true when the update's result has come.
    bool updatePhone(const std::string &connectionId, const std::string &imei, const std::string &modelName,
                     const std::string &firmwareVersionId, ProgressTally &progress);

private:
    class CallbackServer;
    /// Sends a request with a new action id and waits for that action's end; false when the
    /// request failed, the wait ran out or the action failed.
    template <class Send>
    bool request(const char *what, Send &&send);

    std::unique_ptr<CallbackServer> callbacks_;
    std::unique_ptr<BareClient<ModuleInterfaceSOAPBindingProxy>> module_;
    std::string sessionId_;
    int nextAction_ = 1;
    int resultWaitMs_ = 30000;
};

} // namespace Bench
