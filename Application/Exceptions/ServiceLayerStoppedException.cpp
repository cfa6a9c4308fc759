/*
 * Takes its code and its text from FailureCodes, so callers supply nothing; the text is translated
 * when the exception is built, not when it is shown.
 */
#include "Exceptions/ServiceLayerStoppedException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

#include <QCoreApplication>

ServiceLayerStoppedException::ServiceLayerStoppedException()
    : ZsuException(FailureCodes::ServiceLayerStopped,
                   QCoreApplication::translate("ServiceLayerStoppedException", FailureCodes::ServiceLayerStoppedText))
{
    ZSL_TRACE_FOR_HEADER(ServiceLayerStoppedException, "Exceptions/ServiceLayerStoppedException.h");
}

void ServiceLayerStoppedException::raise() const
{
    throw *this;
}
