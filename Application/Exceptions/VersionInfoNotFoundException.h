#pragma once
// The service layer's version information could not be read (code 203).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT VersionInfoNotFoundException : public ZsuException
{
public:
    explicit VersionInfoNotFoundException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
