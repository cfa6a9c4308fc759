#include "Exceptions/NotInitializedException.h"

#include "DebugTraceScope.h"

NotInitializedException::NotInitializedException(const QString &message)
    : ZsuException(202, message)
{
    ZSL_TRACE_FOR_HEADER(NotInitializedException, "Exceptions/NotInitializedException.h");
}

void NotInitializedException::raise() const
{
    throw *this;
}
