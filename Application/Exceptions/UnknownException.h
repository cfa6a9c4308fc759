#pragma once
// A failure that is not a ZsuException, caught by a layer and passed on under code 205.
#include "ZslExport.h"
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT UnknownException : public ZsuException
{
public:
    /// (205, "Unknown exception", translated).
    UnknownException();
    explicit UnknownException(const QString &message);

protected:
    [[noreturn]] void raise() const override;
};
