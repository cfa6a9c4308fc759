#include "LogCapture.h"

#include "LogSink.h"

LogCapture::LogCapture()
    : buffer_(std::make_unique<LogCaptureBuffer>())
{
    LogSink::attach(buffer_.get());
}

LogCapture::~LogCapture()
{
    LogSink::detach(buffer_.get());
}

QList<LogRecord> LogCapture::records() const
{
    return LogSink::captured(buffer_.get());
}

QList<LogRecord> LogCapture::records(LogRecord::Kind kind) const
{
    QList<LogRecord> result;
    for (const LogRecord &record : records()) {
        if (record.kind == kind)
            result.append(record);
    }
    return result;
}

QStringList LogCapture::messages() const
{
    QStringList result;
    for (const LogRecord &record : records(LogRecord::Message))
        result.append(record.message);
    return result;
}

QStringList LogCapture::lines() const
{
    return LogSink::capturedLines(buffer_.get());
}

QStringList LogCapture::linesHolding(const QStringList &texts) const
{
    QStringList found;
    for (const QString &line : lines()) {
        for (const QString &text : texts) {
            if (!text.isEmpty() && line.contains(text)) {
                found.append(line);
                break;
            }
        }
    }
    return found;
}

void LogCapture::clear()
{
    LogSink::clear(buffer_.get());
}
