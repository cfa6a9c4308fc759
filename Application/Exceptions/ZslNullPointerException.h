#pragma once
// Access through a null guarded pointer (code 700).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT ZslNullPointerException : public ZsuException
{
public:
    ZslNullPointerException();

protected:
    [[noreturn]] void raise() const override;
};
