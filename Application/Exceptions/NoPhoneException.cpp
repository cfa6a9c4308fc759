/*
 * Combines the NoPhone code with the caller's message; raise() throws a copy of the same type.
 */
#include "Exceptions/NoPhoneException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

NoPhoneException::NoPhoneException(const QString &message)
    : ZsuException(FailureCodes::NoPhone, message)
{
    ZSL_TRACE_FOR_HEADER(NoPhoneException, "Exceptions/NoPhoneException.h");
}

void NoPhoneException::raise() const
{
    throw *this;
}
