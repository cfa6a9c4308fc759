#include "LogSink.h"

#include "LogLine.h"
#include "LogTimeStamp.h"
#include "UserStateFolder.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char DefaultFileName[] = "handler.log";

enum class SinkMode { Unopened, Writing, Discarding };

struct SinkState
{
    std::mutex mutex;
    std::atomic<SinkMode> mode {SinkMode::Unopened};
    std::atomic<int> captureCount {0};
    int fd = STDERR_FILENO;
    QString fileName; // of the file open, or the null device; empty for standard error
    std::vector<LogCaptureBuffer *> captures;
};

// Never destroyed: other libraries' static objects log while they are torn down at exit, after
// this library's own statics would be gone.
SinkState &state()
{
    static SinkState *const instance = new SinkState;
    return *instance;
}

// The calling thread's name, kept once it is set or first read. Plain storage, so that a log call
// made while the thread's other thread-locals are destroyed still finds a valid name.
constexpr std::size_t MaxThreadName = 128;                      // UTF-8 bytes, with the zero
constexpr std::size_t MaxThreadNameInLine = 4 * MaxThreadName;  // escaped
struct ThreadName
{
    bool known;
    char utf8[MaxThreadName];
    std::size_t lineLength;
    char line[MaxThreadNameInLine]; // as the line shows it
};
thread_local ThreadName t_threadName;

void keepThreadName(const QString &name)
{
    ThreadName &t = t_threadName;
    const QByteArray utf8 = LogSink::utf8Prefix(name, int(MaxThreadName) - 1);
    std::memcpy(t.utf8, utf8.constData(), std::size_t(utf8.size()));
    t.utf8[utf8.size()] = '\0';
    LogLine line;
    line.appendEscaped(QString::fromUtf8(utf8));
    t.lineLength = std::min(line.size(), MaxThreadNameInLine);
    std::memcpy(t.line, line.data(), t.lineLength);
    t.known = true;
}

const ThreadName &threadName()
{
    ThreadName &t = t_threadName;
    if (!t.known) {
        // The kernel's name of the thread (at most 15 bytes), else its id.
        char kernelName[16] = {};
        if (::prctl(PR_GET_NAME, kernelName) == 0 && kernelName[0])
            keepThreadName(QString::fromUtf8(kernelName));
        else
            keepThreadName(QStringLiteral("thread %1").arg(static_cast<long>(::syscall(SYS_gettid))));
    }
    return t;
}

void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nothing sensible to report a failing log sink to
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool isNullDevice(int fd)
{
    struct stat opened {};
    struct stat null {};
    return ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && ::stat("/dev/null", &null) == 0
           && S_ISCHR(null.st_mode) && opened.st_rdev == null.st_rdev;
}

// Opening never waits for a reader: a named pipe that nobody reads fails at once with ENXIO,
// instead of holding the sink's lock, and every thread that logs, for good.
int openNamedFile(const QByteArray &path, QByteArray &why)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == ENXIO ? QByteArray("a named pipe that no process reads, or a device that is not there")
                             : QByteArray(std::strerror(errno));
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Called with the lock held. A file that cannot be opened is said once on standard error, where
// the lines then go.
void openSink(SinkState &s)
{
    s.fd = STDERR_FILENO;
    s.fileName.clear();
    const QByteArray named = qgetenv("ZSL_LOG_FILE");
    if (named == "-") {
        s.mode = SinkMode::Writing;
        return;
    }
    const QByteArray path = named.isEmpty() ? QFile::encodeName(LogSink::chosenFileName()) : named;
    int fd = -1;
    QByteArray why;
    if (path.isEmpty()) {
        why = "no home folder (HOME) to keep it in";
    } else if (named.isEmpty()) {
        fd = UserStateFolder::open().openForAppending(DefaultFileName, &why);
    } else {
        // Where the user says, as the user's links lead: a pipe or a device too.
        fd = openNamedFile(path, why);
    }
    if (fd < 0) {
        const QByteArray note = "logging: cannot write the log to "
                                + (path.isEmpty() ? QByteArray("the user's state folder") : path) + ": " + why
                                + "; writing it to standard error\n";
        writeAll(STDERR_FILENO, note.constData(), std::size_t(note.size()));
        s.mode = SinkMode::Writing;
        return;
    }
    s.fileName = QFile::decodeName(path);
    if (isNullDevice(fd)) {
        ::close(fd);
        s.mode = SinkMode::Discarding;
        return;
    }
    s.fd = fd;
    s.mode = SinkMode::Writing;
}

const char *levelText(LogRecord::Kind kind, int level)
{
    switch (kind) {
    case LogRecord::Begin:
        return "BEGIN";
    case LogRecord::End:
        return "END";
    case LogRecord::Registration:
        return "REGISTER";
    case LogRecord::ThreadName:
        return "THREAD";
    case LogRecord::Message:
        break;
    }
    switch (level) {
    case 1:
        return "INFO";
    case 2:
        return "WARNING";
    case 4:
        return "ERROR";
    default:
        return nullptr; // "LEVEL<n>"
    }
}

// Everything of a line after its time: thread, plug-in id, level, file, line, function, message.
void appendFields(LogLine &out, const char *thread, std::size_t threadLength, LogRecord::Kind kind, int pluginId,
                  int level, int line, const QString &file, const QString &function, const QString &message)
{
    out.append('\t');
    out.append(thread, threadLength);
    out.append('\t');
    out.appendNumber(pluginId);
    out.append('\t');
    if (const char *text = levelText(kind, level)) {
        out.append(text, std::strlen(text));
    } else {
        out.append("LEVEL", 5);
        out.appendNumber(level);
    }
    out.append('\t');
    out.appendEscaped(file);
    out.append('\t');
    out.appendNumber(line);
    out.append('\t');
    out.appendEscaped(function);
    out.append('\t');
    out.appendEscaped(message);
}

// A capture's own copy of a text: a text that points at another library's constant data (see
// QString::fromRawData) must not outlive that library in a capture.
QString ownCopy(const QString &text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

} // namespace

void LogSink::write(LogRecord::Kind kind, int pluginId, int level, int line, const QString &file,
                    const QString &function, const QString &message) noexcept
{
    try {
        SinkState &s = state();
        if (s.mode.load(std::memory_order_acquire) == SinkMode::Unopened) {
            const std::lock_guard<std::mutex> lock(s.mutex);
            if (s.mode.load(std::memory_order_relaxed) == SinkMode::Unopened)
                openSink(s);
        }
        if (s.mode.load(std::memory_order_acquire) == SinkMode::Discarding
            && s.captureCount.load(std::memory_order_acquire) == 0)
            return;

        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const ThreadName &thread = threadName();
        LogLine out;
        char stamp[LogTimeStamp::MaxLength];
        out.append(stamp, LogTimeStamp::write(now, stamp));
        appendFields(out, thread.line, thread.lineLength, kind, pluginId, level, line, file, function, message);
        out.append('\n');

        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.mode.load(std::memory_order_relaxed) == SinkMode::Writing)
            writeAll(s.fd, out.data(), out.size());
        if (s.captures.empty())
            return;
        LogRecord record;
        record.kind = kind;
        record.time = QDateTime::fromMSecsSinceEpoch(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        record.threadName = QString::fromUtf8(thread.utf8);
        record.pluginId = pluginId;
        record.level = level;
        record.file = ownCopy(file);
        record.line = line;
        record.function = ownCopy(function);
        record.message = ownCopy(message);
        const QString written = QString::fromUtf8(out.data(), qsizetype(out.size()) - 1);
        for (LogCaptureBuffer *buffer : s.captures) {
            buffer->records.append(record);
            buffer->lines.append(written);
        }
    } catch (...) {
        // A log call never fails its caller.
    }
}

void LogSink::reopen()
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fd != STDERR_FILENO)
        ::close(s.fd);
    s.fd = STDERR_FILENO;
    s.fileName.clear();
    s.mode = SinkMode::Unopened;
}

QString LogSink::fileName()
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.fileName;
}

QString LogSink::chosenFileName()
{
    const QByteArray named = qgetenv("ZSL_LOG_FILE");
    if (!named.isEmpty())
        return QFile::decodeName(named);
    const QByteArray folder = UserStateFolder::location();
    return folder.isEmpty() ? QString() : QFile::decodeName(folder + '/' + DefaultFileName);
}

QString LogSink::currentThreadName()
{
    return QString::fromUtf8(threadName().utf8);
}

void LogSink::setCurrentThreadName(const QString &name)
{
    keepThreadName(name);
}

QByteArray LogSink::utf8Prefix(const QString &text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    int length = std::min<int>(int(qstrnlen(utf8.constData(), std::size_t(utf8.size()))), maxBytes);
    while (length > 0 && length < utf8.size() && (uchar(utf8[length]) & 0xC0) == 0x80)
        --length; // a continuation byte: the character starts before the cut
    return utf8.left(length);
}

void LogSink::attach(LogCaptureBuffer *buffer)
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.captures.push_back(buffer);
    s.captureCount = int(s.captures.size());
}

void LogSink::detach(LogCaptureBuffer *buffer)
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), buffer), s.captures.end());
    s.captureCount = int(s.captures.size());
}

QList<LogRecord> LogSink::captured(const LogCaptureBuffer *buffer)
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return buffer->records;
}

QStringList LogSink::capturedLines(const LogCaptureBuffer *buffer)
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return buffer->lines;
}

void LogSink::clear(LogCaptureBuffer *buffer)
{
    SinkState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    buffer->records.clear();
    buffer->lines.clear();
}
