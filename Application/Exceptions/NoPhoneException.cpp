#include "Exceptions/NoPhoneException.h"

#include "DebugTraceScope.h"

NoPhoneException::NoPhoneException(const QString &message)
    : ZsuException(204, message)
{
    ZSL_TRACE_FOR_HEADER(NoPhoneException, "Exceptions/NoPhoneException.h");
}

void NoPhoneException::raise() const
{
    throw *this;
}
