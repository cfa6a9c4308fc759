#pragma once
// A library or file of the service layer is missing or cannot be loaded (code 500).
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT LibraryLoadException : public ZsuException
{
public:
    explicit LibraryLoadException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
