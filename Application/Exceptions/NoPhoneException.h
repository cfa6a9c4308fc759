#pragma once
// No phone is connected where one is needed (code 204).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT NoPhoneException : public ZsuException
{
public:
    explicit NoPhoneException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
