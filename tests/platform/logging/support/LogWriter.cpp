// zsl_log_writer: writes two records through the logging library, then prints the file the sink
// wrote them to (LogSink::fileName) on standard output. The tests of where the log goes run it
// with an environment of their own.
#include "CDebugInfo.h"
#include "LogSink.h"

#include <cstdio>

int main()
{
    for (const char *text : {"first line", "second line"})
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QStringLiteral("writer"), QString::fromLatin1(text),
                               QStringLiteral("main"));
    std::fputs(qUtf8Printable(LogSink::fileName()), stdout);
    return 0;
}
