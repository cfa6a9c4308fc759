#pragma once
// The service layer went away while a request waited for its answer (code 210): the service the
// request was sent to no longer accepts connections, so no answer can come any more.
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT ServiceLayerStoppedException : public ZsuException
{
public:
    /// (210, "The service layer stopped: it no longer accepts connections", translated).
    ServiceLayerStoppedException();

protected:
    [[noreturn]] void raise() const override;
};
