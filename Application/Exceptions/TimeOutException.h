#pragma once
// A wait for the service layer's answer ran out (code 200).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT TimeOutException : public ZsuException
{
public:
    TimeOutException();

protected:
    [[noreturn]] void raise() const override;
};
