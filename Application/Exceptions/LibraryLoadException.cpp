/*
 * Files the caller's message under the LibraryLoad code; raise() rethrows as this type, not as the
 * base.
 */
#include "Exceptions/LibraryLoadException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

LibraryLoadException::LibraryLoadException(const QString &message)
    : ZsuException(FailureCodes::LibraryLoad, message)
{
    ZSL_TRACE_FOR_HEADER(LibraryLoadException, "Exceptions/LibraryLoadException.h");
}

void LibraryLoadException::raise() const
{
    throw *this;
}
