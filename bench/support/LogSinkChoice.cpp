/*
 * Puts the path into the environment before reopening the sink.
 */
#include "LogSinkChoice.h"

#include "LogSink.h"

namespace Bench {

void useLogSink(const QString &path)
{
    qputenv("ZSL_LOG_FILE", path.toLocal8Bit());
    LogSink::reopen();
}

} // namespace Bench
