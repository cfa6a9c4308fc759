#pragma once
// What every emulated service does with a request before its own work: check the credentials,
// number the call, take the scenario's behaviour for it, wait the reply delay, answer with the
// scenario's fault or leave the request unanswered. The request's record is complete, and
// written to the record file, as its answer starts to go out (whichever way it is answered: the
// service's result, its fault, or gSOAP's own fault for a request it could not read), so that a
// client holding the answer finds it in memory and in the file alike; what is learnt only after
// that (the answer could not be sent) is added to it. The callbacks that the request sets off
// are kept until the answer has gone out.
#include "Scenario/EmulatorScenario.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "stdsoap2.h"

class EmulatorCore;

class ServiceEmulation
{
public:
    using Job = std::function<void()>;

    /// Records how the connection ended, once it has been served: what serving it returned, for
    /// a request whose answer could not be sent or a connection that brought none the emulator
    /// could serve.
    void finishRequest(int serveResult);
    /// The callbacks the request set off; they may start now that its answer has gone out.
    std::vector<Job> takeDeferred();
    /// Whether a request was read and handed to this service.
    bool handledRequest() const { return !operation_.isEmpty(); }

protected:
    /// `context` is the service's own, which serves the request (the emulation's other base).
    ServiceEmulation(struct soap &context, EmulatorCore &core);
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
    /// gSOAP's hook for the head of every answer, on the service's context.
    static int answerHead(struct soap *ctx, int status, ULONG64 count);
    static int watchAnswers(struct soap *ctx, struct soap_plugin *plugin, void *emulation);

    void saveRecord();
    /// The record goes to the file, if it has not yet.
    void commit();
    /// A connection that brought no request the emulator could serve, `error` telling why.
    void recordUnserved(int error);

    QString operation_;
    QJsonObject record_;
    qint64 seq_ = 0;
    bool committed_ = false; // the record is in the file already
    bool unservedRecorded_ = false;
    std::vector<Job> deferred_;
};
