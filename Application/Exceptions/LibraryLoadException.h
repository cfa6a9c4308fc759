#pragma once
// A library or file of the service layer is missing or cannot be loaded (code 500).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class LibraryLoadException : public ZsuException
{
public:
    explicit LibraryLoadException(const QString &message)
        : ZsuException(FailureCodes::LibraryLoad, message)
    {
        ZSL_TRACE(LibraryLoadException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
