#include "Exceptions/VersionInfoNotFoundException.h"

#include "DebugTraceScope.h"

VersionInfoNotFoundException::VersionInfoNotFoundException(const QString &message)
    : ZsuException(203, message)
{
    ZSL_TRACE_FOR_HEADER(VersionInfoNotFoundException, "Exceptions/VersionInfoNotFoundException.h");
}

void VersionInfoNotFoundException::raise() const
{
    throw *this;
}
