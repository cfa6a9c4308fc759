#pragma once
// A service was used before its initialization succeeded (code 202).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class NotInitializedException : public ZsuException
{
public:
    explicit NotInitializedException(const QString &message)
        : ZsuException(FailureCodes::NotInitialized, message)
    {
        ZSL_TRACE(NotInitializedException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
