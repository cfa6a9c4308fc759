#pragma once
// A caller gave an argument that cannot be used (code 201).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT BadParamException : public ZsuException
{
public:
    explicit BadParamException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
