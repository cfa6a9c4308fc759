#include "Exceptions/TimeOutException.h"

#include "DebugTraceScope.h"

TimeOutException::TimeOutException()
    : ZsuException(200, QString())
{
    ZSL_TRACE_FOR_HEADER(TimeOutException, "Exceptions/TimeOutException.h");
}

void TimeOutException::raise() const
{
    throw *this;
}
