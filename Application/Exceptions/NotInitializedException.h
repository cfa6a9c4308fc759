#pragma once
// A service was used before its initialization succeeded (code 202).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT NotInitializedException : public ZsuException
{
public:
    explicit NotInitializedException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
