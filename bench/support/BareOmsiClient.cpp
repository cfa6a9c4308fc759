/*
 * Carries out login, phone information and firmware update requests through the generated client
 * and turns each into a blocking call that ends with the module's callback. A request first
 * registers its action id with the callback server, then sends the SOAP call, then waits until a
 * result or failure with that id arrives or the time runs out. Callbacks and the waiting caller
 * share the awaited id, the outcome, the progress tally and the session id under one mutex. There
 * is one slot for the awaited action, so requests must follow one another, and login must come
 * first because the later requests send its session id.
 */
#include "BareOmsiClient.h"

#include "BareClient.h"
#include "BareServer.h"

#include "soapClientInterfaceSOAPBindingService.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace Bench {

// The results and failures of the module's actions, by action id: only the one awaited counts.
class BareOmsiClient::CallbackServer : public ClientInterfaceSOAPBindingService
{
public:
    // serving_ is handed this object only after the mutex and the fields declared before it exist,
    // so a callback finds them ready.
    CallbackServer()
        : ClientInterfaceSOAPBindingService(ZslSoap::ContextMode)
        , serving_(*this)
    {}
    ~CallbackServer() override = default;

    bool isListening() const { return serving_.isListening(); }
    const std::string &url() const { return serving_.url(); }

    /// From now on the action `actionId` is awaited; progress reports go to `progress` (if any).
    void expect(const std::string &actionId, ProgressTally *progress)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replacing the id also shuts out stragglers: if bare-1 timed out and bare-2 is now
        // awaited, a late result for bare-1 no longer matches.
        awaited_ = actionId;
        ended_ = false;
        failed_ = false;
        progress_ = progress;
    }
    /// Waits for the awaited action's end; true when it succeeded.
    bool wait(int milliseconds)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a result that came before the wait began, which returns at once, as
        // well as spurious wakeups.
        const bool ended = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_; });
        // Cleared under the lock, so that a report arriving after this wait does not touch the
        // caller's tally, which may be gone by then.
        progress_ = nullptr;
        return ended && !failed_;
    }
    std::string sessionId() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sessionId_;
    }

    int loginResult(const std::string &_actionID, const std::string &_sessionID,
                    struct omsiclient20__loginResultResponse &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before end() and under the same lock, so the woken caller finds the session id in
        // place.
        if (_actionID == awaited_)
            sessionId_ = _sessionID;
        end(_actionID, false);
        return SOAP_OK;
    }
    // The phone's data is dropped: the arrival of the callback is what ends the exchange.
    int getPhoneInfoResult(const std::string &_actionID, omsitypes20__PhoneInformation *, omsitypes20__UpdateInformation *,
                           bool, struct omsiclient20__getPhoneInfoResultResponse &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end(_actionID, false);
        return SOAP_OK;
    }
    int progressReport(const std::string &_actionID, int _activityCode, const std::string &, int, int,
                       struct omsiclient20__progressReportResponse &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The tally is updated with the mutex held, so once wait() has returned the caller can
        // read it without a lock of its own.
        if (progress_ && _actionID == awaited_)
            progress_->take(_activityCode);
        return SOAP_OK;
    }
    int updatePhoneResult(const std::string &_actionID, struct omsiclient20__updatePhoneResultResponse &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end(_actionID, false);
        return SOAP_OK;
    }
    int actionFailed(const std::string &_actionID, int _resultCode, const std::string &_description,
                     struct omsiclient20__actionFailedResponse &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_actionID == awaited_)
            std::fprintf(stderr, "the module failed action %s: %d %s\n", _actionID.c_str(), _resultCode,
                         _description.c_str());
        // A failure ends the wait immediately, with false, instead of letting it run into its
        // timeout.
        end(_actionID, true);
        return SOAP_OK;
    }

private:
    // Under mutex_.
    void end(const std::string &actionId, bool failed)
    {
        if (actionId != awaited_)
            return;
        ended_ = true;
        failed_ = failed;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string awaited_;
    bool ended_ = false;
    bool failed_ = false;
    ProgressTally *progress_ = nullptr;
    std::string sessionId_;
    BareServer serving_; // last: it serves calls into the members above until it is gone
};

BareOmsiClient::BareOmsiClient(const std::string &moduleUrl)
    : callbacks_(std::make_unique<CallbackServer>())
    , module_(std::make_unique<BareClient<ModuleInterfaceSOAPBindingProxy>>(moduleUrl))
{
}

BareOmsiClient::~BareOmsiClient() = default;

bool BareOmsiClient::isListening() const
{
    return callbacks_->isListening();
}

// `send` makes the SOAP call with the given action id and returns its gSOAP status. SOAP_OK means
// only that the request was answered; the action's outcome comes from wait().
template <class Send>
bool BareOmsiClient::request(const char *what, Send &&send)
{
    const std::string actionId = "bare-" + std::to_string(nextAction_++);
    if (!callbacks_->isListening())
        return false;
    // Must precede the call: the callback may arrive before the answer, and registering afterwards
    // would reset ended_ and lose it.
    callbacks_->expect(actionId, nullptr);
    const int status = module_->call([&](ModuleInterfaceSOAPBindingProxy &proxy) { return send(proxy, actionId); });
    if (status != SOAP_OK) {
        std::fprintf(stderr, "%s: SOAP error %d\n", what, status);
        return false;
    }
    return callbacks_->wait(resultWaitMs_);
}

bool BareOmsiClient::login()
{
    const bool ended = request("login", [this](ModuleInterfaceSOAPBindingProxy &proxy, const std::string &actionId) {
        omsitypes20__SessionParameters parameters;
        parameters.language = "en";
        parameters.country = "GB";
        parameters.offlineMode = false;
        parameters.proxySettings = nullptr;
        parameters.clientWebServiceURL = callbacks_->url();
        omsimodule20__loginResponse response;
        return proxy.login("", "", &parameters, actionId, response);
    });
    // The id arrives with the loginResult callback, so it is fetched after the wait; an empty one
    // counts as a failed login.
    sessionId_ = callbacks_->sessionId();
    return ended && !sessionId_.empty();
}

bool BareOmsiClient::getPhoneInfo(const std::string &connectionId)
{
    return request("getPhoneInfo", [&](ModuleInterfaceSOAPBindingProxy &proxy, const std::string &actionId) {
        omsimodule20__getPhoneInfoResponse response;
        return proxy.getPhoneInfo(sessionId_, connectionId, actionId, true, response);
    });
}

bool BareOmsiClient::updatePhone(const std::string &connectionId, const std::string &imei, const std::string &modelName,
                                 const std::string &firmwareVersionId, ProgressTally &progress)
{
    // This second expect() repeats the id that request() has just registered, adding the tally; as
    // nothing has been sent yet, no result can be lost by the reset.
    return request("updatePhone", [&](ModuleInterfaceSOAPBindingProxy &proxy, const std::string &actionId) {
        // Awaited with its progress before the request goes out: the first report may come
        // before the answer has been read.
        callbacks_->expect(actionId, &progress);
        omsitypes20__PhoneIdentifier phone;
        phone.IMEINumber = imei;
        omsimodule20__updatePhoneResponse response;
        return proxy.updatePhone(sessionId_, connectionId, &phone, actionId, modelName, false, 2, false,
                                 firmwareVersionId, "", response);
    });
}

} // namespace Bench
