#pragma once
// The service layer went away while a request waited for its answer (code 210): the service the
// request was sent to no longer accepts connections, so no answer can come any more.
#include "ZsuException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

#include <QCoreApplication>

class ServiceLayerStoppedException : public ZsuException
{
public:
    ServiceLayerStoppedException()
        : ZsuException(FailureCodes::ServiceLayerStopped,
                       QCoreApplication::translate("ServiceLayerStoppedException", FailureCodes::ServiceLayerStoppedText))
    {
        ZSL_TRACE(ServiceLayerStoppedException);
    }

protected:
    [[noreturn]] void raise() const override { throw *this; }
};
