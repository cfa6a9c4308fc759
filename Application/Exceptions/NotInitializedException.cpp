/*
 * Reports the caller's message with the NotInitialized code; raise() keeps the concrete type for
 * handlers that catch it.
 */
#include "Exceptions/NotInitializedException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

NotInitializedException::NotInitializedException(const QString &message)
    : ZsuException(FailureCodes::NotInitialized, message)
{
    ZSL_TRACE_FOR_HEADER(NotInitializedException, "Exceptions/NotInitializedException.h");
}

void NotInitializedException::raise() const
{
    throw *this;
}
