#include "Exceptions/ZslNullPointerException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

ZslNullPointerException::ZslNullPointerException()
    : ZsuException(FailureCodes::NullPointer, QString())
{
    ZSL_TRACE_FOR_HEADER(ZslNullPointerException, "Exceptions/ZslNullPointerException.h");
}

void ZslNullPointerException::raise() const
{
    throw *this;
}
