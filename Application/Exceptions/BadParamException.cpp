#include "Exceptions/BadParamException.h"

#include "DebugTraceScope.h"

BadParamException::BadParamException(const QString &message)
    : ZsuException(201, message)
{
    ZSL_TRACE_FOR_HEADER(BadParamException, "Exceptions/BadParamException.h");
}

void BadParamException::raise() const
{
    throw *this;
}
