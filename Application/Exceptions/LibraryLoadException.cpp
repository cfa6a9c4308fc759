#include "Exceptions/LibraryLoadException.h"

#include "DebugTraceScope.h"

LibraryLoadException::LibraryLoadException(const QString &message)
    : ZsuException(500, message)
{
    ZSL_TRACE_FOR_HEADER(LibraryLoadException, "Exceptions/LibraryLoadException.h");
}

void LibraryLoadException::raise() const
{
    throw *this;
}
