#include "ServiceEmulation.h"

#include "State/EmulatorCore.h"

#include "SoapPlugin.h"

#include <new>

#include <poll.h>
#include <sys/socket.h>

namespace {

// How often a request that is never answered looks whether its client is still there.
constexpr int HangPollMs = 50;

const char AnswerPluginId[] = "ZslEmulatorAnswer";

// What the answer hook keeps with the service's context: the hook it stands in front of and
// the emulation whose answer it is.
struct AnswerHook
{
    int (*response)(struct soap *, int, ULONG64) = nullptr;
    ServiceEmulation *emulation = nullptr;
};

} // namespace

ServiceEmulation::ServiceEmulation(struct soap &context, EmulatorCore &core)
    : core_(core)
{
    soap_register_plugin_arg(&context, &ServiceEmulation::watchAnswers, this);
}

int ServiceEmulation::watchAnswers(struct soap *ctx, struct soap_plugin *plugin, void *emulation)
{
    auto *hook = new (std::nothrow) AnswerHook{ctx->fresponse, static_cast<ServiceEmulation *>(emulation)};
    if (ZslSoap::Plugin::keep(plugin, AnswerPluginId, hook) != SOAP_OK)
        return SOAP_EOM;
    ctx->fresponse = &ServiceEmulation::answerHead;
    return SOAP_OK;
}

int ServiceEmulation::answerHead(struct soap *ctx, int status, ULONG64 count)
{
    AnswerHook *hook = ZslSoap::Plugin::stateOf<AnswerHook>(ctx, AnswerPluginId);
    if (!hook)
        return SOAP_PLUGIN_ERROR;
    // Nothing of the answer has been sent yet: its record goes first.
    if (hook->emulation->handledRequest())
        hook->emulation->commit();
    else
        hook->emulation->recordUnserved(status);
    return hook->response(ctx, status, count);
}

ServiceEmulation::~ServiceEmulation() = default;

int ServiceEmulation::begin(struct soap *ctx, const char *operation, const QJsonObject &args,
                            EmulatorScenario::Behaviour &behaviour)
{
    operation_ = QString::fromLatin1(operation);
    const bool authorized = core_.credentialsValid(ctx);
    record_ = QJsonObject{{QStringLiteral("operation"), operation_},
                          {QStringLiteral("args"), args},
                          {QStringLiteral("authorized"), authorized}};
    // An unauthorised request is recorded but takes no call number, so it does not use up a
    // behaviour meant for a later call.
    if (!authorized) {
        seq_ = core_.recorder().open(QStringLiteral("request"), record_);
        return answerFault(ctx, true, QStringLiteral("Not authorized"));
    }
    const int callIndex = core_.nextCallIndex(operation_);
    // The scenario counts from 0 and the record from 1: the first call looks up behaviour 0 and is
    // recorded as call 1.
    record_.insert(QStringLiteral("call"), callIndex + 1);
    seq_ = core_.recorder().open(QStringLiteral("request"), record_);
    behaviour = core_.scenario().behaviour(operation_, callIndex);
    // The delay comes first, so it also holds back a scripted hang or fault. A stop cuts it short.
    if (behaviour.replyDelayMs > 0 && !core_.sleepFor(behaviour.replyDelayMs))
        return answerFault(ctx, false, QStringLiteral("The service layer is stopping"));
    if (behaviour.hang)
        return hang(ctx);
    if (behaviour.fault)
        return answerFault(ctx, !behaviour.fault->server, behaviour.fault->text);
    return SOAP_OK;
}

int ServiceEmulation::hang(struct soap *ctx)
{
    note(QStringLiteral("hung"), true);
    // Never answered, so recorded now: a reader of the record file sees it hang.
    commit();
    // The request has been read whole; from now on the socket only turns readable when the
    // client closes its end (or sends what no conforming client sends).
    for (;;) {
        if (core_.stopping())
            break;
        pollfd peer{ctx->socket, POLLIN | POLLRDHUP, 0};
        if (::poll(&peer, 1, 0) != 0) {
            note(QStringLiteral("abandoned"), true);
            break;
        }
        core_.sleepFor(HangPollMs);
    }
    // Never answered: the connection is closed without a reply.
    ::shutdown(ctx->socket, SHUT_RDWR);
    return SOAP_EOF;
}

int ServiceEmulation::answerFault(struct soap *ctx, bool sender, const QString &text)
{
    record_.insert(QStringLiteral("fault"), text);
    saveRecord();
    // toUtf8() makes a temporary that is gone after this statement, so the text is copied into
    // ctx's memory for the next line to use.
    const char *copy = soap_strdup(ctx, text.toUtf8().constData());
    return sender ? soap_sender_fault(ctx, copy, nullptr) : soap_receiver_fault(ctx, copy, nullptr);
}

int ServiceEmulation::answerGetService(struct soap *ctx, const char *operation, const std::string &interfaceName,
                                       std::string &serverUrl)
{
    const QString name = QString::fromStdString(interfaceName);
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(ctx, operation, {{QStringLiteral("InterfaceName"), name}}, behaviour))
        return rc;
    const QString url = behaviour.text.value_or(core_.handedOutUrl(name));
    if (url.isEmpty())
        return answerFault(ctx, true, QStringLiteral("Unknown interface %1").arg(name));
    serverUrl = url.toStdString();
    return SOAP_OK;
}

int ServiceEmulation::notEmulated(struct soap *ctx, const char *operation)
{
    EmulatorScenario::Behaviour unused;
    // The scenario's delay, hang or fault still applies; a call that gets past them receives the
    // fixed receiver fault below.
    const int rc = begin(ctx, operation, QJsonObject(), unused);
    if (rc != SOAP_OK)
        return rc;
    return answerFault(ctx, false, QStringLiteral("%1 is not emulated").arg(QString::fromLatin1(operation)));
}

void ServiceEmulation::defer(Job job)
{
    deferred_.push_back(std::move(job));
}

void ServiceEmulation::note(const QString &key, const QJsonValue &value)
{
    record_.insert(key, value);
    saveRecord();
}

void ServiceEmulation::saveRecord()
{
    if (seq_ != 0)
        core_.recorder().update(seq_, record_);
}

void ServiceEmulation::commit()
{
    if (committed_ || seq_ == 0)
        return;
    core_.recorder().commit(seq_);
    committed_ = true;
}

void ServiceEmulation::recordUnserved(int error)
{
    if (unservedRecorded_)
        return;
    unservedRecorded_ = true;
    // Nothing usable arrived: the peer closed early, sent no SOAP, or an unknown operation.
    core_.recorder().add(QStringLiteral("event"), QJsonObject{{QStringLiteral("event"), QStringLiteral("unserved connection")},
                                                              {QStringLiteral("error"), error}});
}

void ServiceEmulation::finishRequest(int serveResult)
{
    if (!handledRequest()) {
        recordUnserved(serveResult);
        return;
    }
    if (serveResult != SOAP_OK && !record_.contains(QLatin1String("fault"))) {
        record_.insert(QStringLiteral("replyError"), serveResult);
        saveRecord();
    }
    commit();
}

std::vector<ServiceEmulation::Job> ServiceEmulation::takeDeferred()
{
    std::vector<Job> jobs;
    // The swap leaves deferred_ empty, so a job is handed over once.
    jobs.swap(deferred_);
    return jobs;
}
