#include "Exceptions/ZslNullPointerException.h"

#include "DebugTraceScope.h"

ZslNullPointerException::ZslNullPointerException()
    : ZsuException(700, QString())
{
    ZSL_TRACE_FOR_HEADER(ZslNullPointerException, "Exceptions/ZslNullPointerException.h");
}

void ZslNullPointerException::raise() const
{
    throw *this;
}
