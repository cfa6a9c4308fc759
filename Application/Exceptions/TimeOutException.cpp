#include "Exceptions/TimeOutException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

TimeOutException::TimeOutException()
    : ZsuException(FailureCodes::TimeOut, QString())
{
    ZSL_TRACE_FOR_HEADER(TimeOutException, "Exceptions/TimeOutException.h");
}

void TimeOutException::raise() const
{
    throw *this;
}
