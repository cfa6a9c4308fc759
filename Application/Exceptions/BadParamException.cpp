/*
 * Joins the caller's message to the BadParam code; raise() throws a copy that keeps this concrete
 * type.
 */
#include "Exceptions/BadParamException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

BadParamException::BadParamException(const QString &message)
    : ZsuException(FailureCodes::BadParam, message)
{
    ZSL_TRACE_FOR_HEADER(BadParamException, "Exceptions/BadParamException.h");
}

void BadParamException::raise() const
{
    throw *this;
}
