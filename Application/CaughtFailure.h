#pragma once
// What a layer does with a failure that it ends instead of passing on (a destructor, the facade,
// the callback object's slots): inside the catch block,
//     const std::exception_ptr report = ZSL_LOG_CAUGHT();
// logs the exception being handled at level 2, "### Exception caught! ###" with the full
// message of a ZsuException, else "### Unknown Exception caught! ###" with the text of a foreign
// failure (a thrown QString or standard exception) when it has one, and gives what the host is
// to receive: the ZsuException itself, or an UnknownException (205) that carries a standard
// exception's text, or the default text for anything else.
#include "DebugTraceScope.h"

#include <QMutex>

#include <exception>
#include <functional>

namespace CaughtFailure {

std::exception_ptr logCurrent(const DebugTraceScope &trace, int line);

/// Sends `failure` (from logCurrent) to the host through the callback object's exception signal.
void report(const std::exception_ptr &failure);

/// The frame of the facade's operations: runs `body` with `mutex` locked; a failure is logged as
/// `trace`'s and given back (null when the body ran to its end), to be reported once the lock
/// has been released.
std::exception_ptr runLocked(QMutex &mutex, const DebugTraceScope &trace, const std::function<void()> &body);

} // namespace CaughtFailure

#define ZSL_LOG_CAUGHT() ::CaughtFailure::logCurrent(zslTrace_, __LINE__)
