#include "EmulatorRecorder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <chrono>

namespace {

// Marks a line that writes a record again, changed (see update()).
const QLatin1String RewrittenKey("rewritten");

} // namespace

EmulatorRecorder::EmulatorRecorder() = default;
EmulatorRecorder::~EmulatorRecorder() = default;

bool EmulatorRecorder::setFile(const QString &path, QString *error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("cannot open the record file %1: %2").arg(path, file->errorString());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = std::move(file);
    return true;
}

void EmulatorRecorder::add(const QString &kind, QJsonObject record)
{
    commit(open(kind, std::move(record)));
}

qint64 EmulatorRecorder::open(const QString &kind, QJsonObject record)
{
    qint64 seq = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seq = nextSeq_++;
        record.insert(QStringLiteral("seq"), seq);
        record.insert(QStringLiteral("kind"), kind);
        records_.append(record);
    }
    changed_.notify_all();
    return seq;
}

qsizetype EmulatorRecorder::indexOfLocked(qint64 seq) const
{
    // Open records are among the last few.
    for (qsizetype i = records_.size() - 1; i >= 0; --i) {
        if (records_.at(i).value(QLatin1String("seq")).toInteger() == seq)
            return i;
    }
    return -1;
}

void EmulatorRecorder::update(qint64 seq, QJsonObject record)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const qsizetype index = indexOfLocked(seq);
        if (index < 0)
            return;
        record.insert(QStringLiteral("seq"), seq);
        record.insert(QStringLiteral("kind"), records_.at(index).value(QLatin1String("kind")));
        records_[index] = record;
        if (committed_.contains(seq)) {
            record.insert(RewrittenKey, true);
            writeLocked(record);
        }
    }
    changed_.notify_all();
}

void EmulatorRecorder::commit(qint64 seq)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const qsizetype index = indexOfLocked(seq);
    if (index < 0 || committed_.contains(seq))
        return;
    committed_.insert(seq);
    writeLocked(records_.at(index));
}

void EmulatorRecorder::writeLocked(const QJsonObject &record)
{
    // One write a line, so that a reader never sees half a record.
    if (file_)
        file_->write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

QList<QJsonObject> EmulatorRecorder::all() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

QList<QJsonObject> EmulatorRecorder::of(const QString &kind, const QString &operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QJsonObject> result;
    for (const QJsonObject &record : records_) {
        if (record.value(QLatin1String("kind")).toString() == kind
            && (operation.isEmpty() || record.value(QLatin1String("operation")).toString() == operation))
            result.append(record);
    }
    return result;
}

int EmulatorRecorder::countLocked(const QString &kind, const QString &operation) const
{
    int count = 0;
    for (const QJsonObject &record : records_) {
        if (record.value(QLatin1String("kind")).toString() == kind
            && (operation.isEmpty() || record.value(QLatin1String("operation")).toString() == operation))
            ++count;
    }
    return count;
}

bool EmulatorRecorder::waitFor(const QString &kind, const QString &operation, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return woken_ || countLocked(kind, operation) >= count; });
    return countLocked(kind, operation) >= count;
}

void EmulatorRecorder::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

QString EmulatorRecorder::maskedPassword(const QString &password)
{
    return password.isEmpty() ? QString() : QStringLiteral("***");
}

bool EmulatorRecorder::readFile(const QString &path, QList<QJsonObject> *records, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QList<QJsonObject> result;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // A host process may be writing the last line right now: that one is read next time.
        // Each line is written with its newline last, so a line read without one is that line,
        // seen half written, even when the rest of it has come by now.
        if (!raw.endsWith('\n'))
            break;
        const QByteArray line = raw.trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (!document.isObject()) {
            if (error)
                *error = QStringLiteral("%1:%2: not a JSON object").arg(path).arg(lineNumber);
            return false;
        }
        QJsonObject record = document.object();
        if (record.contains(RewrittenKey)) {
            // The record written before under its "seq" is the latest of them: an emulator
            // started later on the same file numbers its records from 1 again.
            record.remove(RewrittenKey);
            const QJsonValue seq = record.value(QLatin1String("seq"));
            qsizetype earlier = result.size() - 1;
            while (earlier >= 0 && result.at(earlier).value(QLatin1String("seq")) != seq)
                --earlier;
            if (earlier >= 0) {
                result[earlier] = record;
                continue;
            }
        }
        result.append(record);
    }
    if (records)
        *records = result;
    return true;
}
