#include "CaughtFailure.h"

#include "Exceptions/UnknownException.h"
#include "Exceptions/ZsuException.h"
#include "ForeignFailure.h"
#include "LibraryStatics.h"
#include "ZslCallback.h"

#include <QMutexLocker>

namespace CaughtFailure {

namespace {

void warn(const DebugTraceScope &trace, int line, const QString &message)
{
    CDebugInfo::PrintDebug(s_loggerPluginId, CDebugInfo::eWarning, line, QString::fromUtf8(trace.file), message,
                           QString::fromUtf8(trace.function));
}

} // namespace

std::exception_ptr logCurrent(const DebugTraceScope &trace, int line)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return current;
    try {
        std::rethrow_exception(current);
    } catch (const ZsuException &e) {
        warn(trace, line, QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage()));
        return current;
    } catch (...) {
    }
    const QString text = ForeignFailure::currentText();
    QString message = QStringLiteral("### Unknown Exception caught! ###");
    if (!text.isEmpty())
        message += QLatin1Char('\n') + text;
    warn(trace, line, message);
    try {
        std::rethrow_exception(current);
    } catch (const std::exception &e) {
        return std::make_exception_ptr(UnknownException(QString::fromUtf8(e.what())));
    } catch (...) {
    }
    return std::make_exception_ptr(UnknownException());
}

void report(const std::exception_ptr &failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const ZsuException &e) {
        s_callback.sendException(e);
    } catch (...) {
        // logCurrent() gives only ZsuExceptions.
    }
}

std::exception_ptr runLocked(QMutex &mutex, const DebugTraceScope &zslTrace_, const std::function<void()> &body)
{
    QMutexLocker locker(&mutex);
    try {
        body();
    } catch (...) {
        return ZSL_LOG_CAUGHT();
    }
    return nullptr;
}

} // namespace CaughtFailure
