#pragma once
// A caller gave an argument that cannot be used (code 201).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class BadParamException : public ZsuException
{
public:
    explicit BadParamException(const QString &message)
        : ZsuException(FailureCodes::BadParam, message)
    {
        ZSL_TRACE(BadParamException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
