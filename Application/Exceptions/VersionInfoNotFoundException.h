#pragma once
// The service layer's version information could not be read (code 203).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class VersionInfoNotFoundException : public ZsuException
{
public:
    explicit VersionInfoNotFoundException(const QString &message)
        : ZsuException(FailureCodes::VersionInfoNotFound, message)
    {
        ZSL_TRACE(VersionInfoNotFoundException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
