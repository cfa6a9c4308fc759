#pragma once
// A wait for the service layer's answer ran out (code 200).
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

class TimeOutException : public ZsuException
{
public:
    TimeOutException()
        : ZsuException(FailureCodes::TimeOut, QString())
    {
        ZSL_TRACE(TimeOutException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
