#pragma once
// Access through a null guarded pointer (code 700).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class ZslNullPointerException : public ZsuException
{
public:
    ZslNullPointerException()
        : ZsuException(FailureCodes::NullPointer, QString())
    {
        ZSL_TRACE(ZslNullPointerException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
