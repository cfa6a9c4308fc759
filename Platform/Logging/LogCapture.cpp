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

void LogCapture::clear()
{
    LogSink::clear(buffer_.get());
}
