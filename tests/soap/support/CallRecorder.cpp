#include "CallRecorder.h"

#include <chrono>

namespace {

const std::string Urls[] = {"http://127.0.0.1:1111/", "http://127.0.0.1:2222/\xc3\xa4"};

void fillExtendedInfo(ct1__ZslExtendedPhoneInfo &info)
{
    info.PSN = "PSN-\xc3\xa4";
    info.PRIVersion = "PRI-7";
    info.NumberOfNAMs = 2;
    info.ERISupported = -1;
}

// "_actionID, _sessionID" as the wire names: "actionID", "sessionID".
QStringList wireNames(const char *names)
{
    QStringList result;
    for (QString name : QString::fromLatin1(names).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (name.startsWith(QLatin1Char('_')))
            name.remove(0, 1);
        result.append(name);
    }
    return result;
}

QString credential(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

QString CallRecorder::answerUrlsText()
{
    ZslArrayOfStrings urls;
    urls.__ptr = const_cast<std::string *>(Urls);
    urls.__size = 2;
    return ValueText::text(&urls);
}

QString CallRecorder::answerExtendedInfoText()
{
    ct1__ZslExtendedPhoneInfo info;
    fillExtendedInfo(info);
    return ValueText::text(&info);
}

QList<CallRecorder::Call> CallRecorder::calls(const QString &operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<Call> result;
    for (const Call &call : calls_)
        if (operation.isEmpty() || call.operation == operation)
            result.append(call);
    return result;
}

int CallRecorder::callCount(const QString &operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(operation);
}

int CallRecorder::countLocked(const QString &operation) const
{
    if (operation.isEmpty())
        return int(calls_.size());
    int count = 0;
    for (const Call &call : calls_)
        if (call.operation == operation)
            ++count;
    return count;
}

CallRecorder::Call CallRecorder::lastCall() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.isEmpty() ? Call() : calls_.last();
}

bool CallRecorder::waitFor(const QString &operation, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return countLocked(operation) >= count; });
}

void CallRecorder::setResult(int result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
}

void CallRecorder::setFault(const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = text;
}

void CallRecorder::setAnswer(const QString &operation, int number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = number; // not insert(): g++ 12 at -O3 warns of the variant inside it as maybe uninitialized
}

void CallRecorder::setAnswer(const QString &operation, const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = text;
}

void CallRecorder::setOnCall(std::function<void(const Call &)> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onCall_ = std::move(hook);
}

int CallRecorder::store(const char *operation, const char *names, std::initializer_list<ValueText::Value> values)
{
    Call call{QString::fromLatin1(operation), {}, {}, QString::fromUtf8(ctx_->path), credential(ctx_->userid),
              credential(ctx_->passwd)};
    const QStringList wire = wireNames(names);
    int i = 0;
    for (const ValueText::Value &value : values) {
        call.arguments.append(value.text);
        call.args.insert(wire.value(i++), value.json);
    }
    std::function<void(const Call &)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = onCall_;
    }
    // Before the call is recorded, so that a test waiting for it finds what the hook did done.
    if (hook)
        hook(call);
    int result;
    QString fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.append(call);
        result = result_;
        fault = fault_;
    }
    changed_.notify_all();
    if (!fault.isEmpty())
        return soap_receiver_fault(ctx_, soap_strdup(ctx_, fault.toUtf8().constData()), nullptr);
    return result;
}

void CallRecorder::fill(const char *operation, int &out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = answers_.constFind(QString::fromLatin1(operation));
    out = found != answers_.cend() && std::holds_alternative<int>(*found) ? std::get<int>(*found) : AnswerNumber;
}

void CallRecorder::fill(const char *operation, std::string &out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = answers_.constFind(QString::fromLatin1(operation));
    out = found != answers_.cend() && std::holds_alternative<QString>(*found) ? std::get<QString>(*found).toStdString()
                                                                               : std::string(AnswerText);
}

void CallRecorder::fill(const char *, prt1__GetAllServicesResponse &out)
{
    out.ServerURLs = soap_new_ZslArrayOfStrings(ctx_);
    out.ServerURLs->__ptr = soap_new_std__string(ctx_, 2);
    out.ServerURLs->__ptr[0] = Urls[0];
    out.ServerURLs->__ptr[1] = Urls[1];
    out.ServerURLs->__size = 2;
}

void CallRecorder::fill(const char *, oex1__GetExtendedPhoneInfoResponse &out)
{
    out.ExtendedPhoneInfo = soap_new_ct1__ZslExtendedPhoneInfo(ctx_);
    fillExtendedInfo(*out.ExtendedPhoneInfo);
}
