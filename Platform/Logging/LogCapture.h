#pragma once
// Lets a test see what is logged: while a LogCapture exists, it keeps a copy of every record
// written by any thread of the process (the sink still writes its lines). Several captures may
// exist at once; each sees the records written during its own lifetime.
#include "LogRecord.h"

#include <QList>
#include <QStringList>

#include <memory>

struct LogCaptureBuffer;

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// Every record so far, in the order they were written.
    QList<LogRecord> records() const;
    /// The records of one kind.
    QList<LogRecord> records(LogRecord::Kind kind) const;
    /// The texts of the free messages (LogRecord::Message), in order.
    QStringList messages() const;
    /// Every record as the line the sink wrote for it (without the line feed).
    QStringList lines() const;
    /// The lines that hold any of `texts` (an empty text holds nothing), each line once.
    QStringList linesHolding(const QStringList &texts) const;
    /// Forgets what was captured so far.
    void clear();

private:
    std::unique_ptr<LogCaptureBuffer> buffer_;
};
