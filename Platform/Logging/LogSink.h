#pragma once
// Where every record goes: stamped with the time and the thread's name, written as one line to
// the log file, and copied into every running capture. The log file is the one that ZSL_LOG_FILE
// names ("-": standard error), taken as named (a pipe or a device too), else handler.log in the
// user's own state folder (UserStateFolder.h), taken only as a plain file of the user's with one
// link; lines are appended. Opening never blocks: a named pipe that nobody reads is refused at
// once. A log that cannot be opened is said once on standard error, and the lines go there. The
// environment is read at the first record. A sink that is the null device discards: while no
// capture runs, a record then costs nothing but the check.
//
// The line is put together straight in its bytes, and what does not change from one record to
// the next is made once: the time up to the second (LogTimeStamp.h) and the thread's name, kept
// per thread once it is set or first read. A thread's name is therefore the one it had at its
// first record, unless it is named through CWindowsUtils::setThreadName.
#include "LogRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct LogCaptureBuffer
{
    QList<LogRecord> records;
    QStringList lines; // what the sink wrote for each record, without the line feed
};

class LogSink
{
public:
    /// Writes one record; never throws. Its time and thread name are the present ones. The line:
    /// time, thread, plug-in id, level, file, line, function, message, separated by tabs, with
    /// line feeds, tabs and other control characters in the texts escaped (LogLine.h).
    static void write(LogRecord::Kind kind, int pluginId, int level, int line, const QString &file,
                      const QString &function, const QString &message) noexcept;
    /// Closes the file the sink writes to (standard error stays open); the next record reads
    /// ZSL_LOG_FILE again. For test tools that compare sinks within one process.
    static void reopen();
    /// The log file the lines are written to (the null device when they are discarded); empty
    /// while none is open: before the first record, or when they go to standard error.
    static QString fileName();
    /// The file that the next opening would write to, as the environment now names it, without
    /// making anything: ZSL_LOG_FILE's ("-" for standard error), else the default one; empty
    /// when there is no absolute HOME to place the default in.
    static QString chosenFileName();

    /// The calling thread's name as log lines show it.
    static QString currentThreadName();
    static void setCurrentThreadName(const QString &name);
    /// The longest start of a text's UTF-8 form that fits in maxBytes without cutting a character.
    static QByteArray utf8Prefix(const QString &text, int maxBytes);

    /// Capture buffers: records are copied into every attached buffer. All access to a buffer's
    /// records goes through these calls, under the sink's lock.
    static void attach(LogCaptureBuffer *buffer);
    static void detach(LogCaptureBuffer *buffer);
    static QList<LogRecord> captured(const LogCaptureBuffer *buffer);
    static QStringList capturedLines(const LogCaptureBuffer *buffer);
    static void clear(LogCaptureBuffer *buffer);
};
