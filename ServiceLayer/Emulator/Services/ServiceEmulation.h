#pragma once
// What every emulated service does with a request before its own work: check the credentials,
// number the call, take the scenario's behaviour for it, wait the reply delay, answer with the
// scenario's fault or leave the request unanswered. The request's record is there before its
// answer goes out, so that a client holding the answer finds it; it is complete, and written to
// the record file, once the answer has gone out. The callbacks that the request sets off are kept until then as well.
#include "Scenario/EmulatorScenario.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class EmulatorCore;
struct soap;

class ServiceEmulation
{
public:
    using Job = std::function<void()>;

    /// Records the request served last; `serveResult` is what serving it returned.
    void finishRequest(int serveResult);
    /// The callbacks the request set off; they may start now that its answer has gone out.
    std::vector<Job> takeDeferred();
    /// Whether a request was read and handed to this service.
    bool handledRequest() const { return !operation_.isEmpty(); }

protected:
    explicit ServiceEmulation(EmulatorCore &core);
    ServiceEmulation(const ServiceEmulation &) = delete;
    ServiceEmulation &operator=(const ServiceEmulation &) = delete;
    ~ServiceEmulation();

    /// Starts serving `operation` with `args` (already masked). SOAP_OK to go on with
    /// `behaviour` filled in; otherwise the fault is set in `ctx` and the caller returns the
    /// result at once.
    int begin(struct soap *ctx, const char *operation, const QJsonObject &args, EmulatorScenario::Behaviour &behaviour);
    /// Holds the request unanswered until its client closes the connection or the emulator
    /// stops (recorded as "hung", and "abandoned" when the client left); never answers it. Its
    /// record goes to the record file as soon as it hangs, without what follows.
    int hang(struct soap *ctx);
    /// Answers with a fault ("Client" when `sender`, else "Server") and returns SOAP_FAULT.
    int answerFault(struct soap *ctx, bool sender, const QString &text);
    /// GetService, as the root service and the port manager both answer it: the URL handed out
    /// for a namespace URI, a fault for one the emulator does not serve.
    int answerGetService(struct soap *ctx, const char *operation, const std::string &interfaceName,
                         std::string &serverUrl);
    /// An operation the emulator records but does not emulate.
    int notEmulated(struct soap *ctx, const char *operation);
    /// Runs `job` on a thread of its own once the answer has gone out.
    void defer(Job job);
    /// Adds a key to the request's record (what the emulator made of it).
    void note(const QString &key, const QJsonValue &value);

    EmulatorCore &core_;

private:
    void saveRecord();

    QString operation_;
    QJsonObject record_;
    qint64 seq_ = 0;
    bool committed_ = false; // the record is in the file already
    std::vector<Job> deferred_;
};
