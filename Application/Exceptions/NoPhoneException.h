#pragma once
// No phone is connected where one is needed (code 204).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class NoPhoneException : public ZsuException
{
public:
    explicit NoPhoneException(const QString &message)
        : ZsuException(FailureCodes::NoPhone, message)
    {
        ZSL_TRACE(NoPhoneException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
