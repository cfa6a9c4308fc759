#include "Exceptions/VersionInfoNotFoundException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

VersionInfoNotFoundException::VersionInfoNotFoundException(const QString &message)
    : ZsuException(FailureCodes::VersionInfoNotFound, message)
{
    ZSL_TRACE_FOR_HEADER(VersionInfoNotFoundException, "Exceptions/VersionInfoNotFoundException.h");
}

void VersionInfoNotFoundException::raise() const
{
    throw *this;
}
