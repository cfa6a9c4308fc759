#include "CWindowsUtils.h"

#include "LogSink.h"

#include <pthread.h>

namespace {
// The kernel keeps 16 bytes of a thread's name, the terminating zero included.
constexpr int KernelThreadNameBytes = 15;
}

void CWindowsUtils::setThreadName(const QString &name)
{
    try {
        pthread_setname_np(pthread_self(),
                           LogSink::utf8Prefix(name, KernelThreadNameBytes).constData());
        LogSink::setCurrentThreadName(name);
        LogSink::write(LogRecord::ThreadName, 0, 0, 0, QString(), QString(), name);
    } catch (...) {
    }
}
