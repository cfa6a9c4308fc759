#include "GuardedOperation.h"

#include "Exceptions/UnknownException.h"
#include "RuntimeTypeName.h"

#include <typeinfo>

void GuardedOperation::logPassedOn(const DebugTraceScope &trace, const ZsuException &e)
{
    trace.log(CDebugInfo::eWarning, QStringLiteral("## (%1) exception caught with message '%2', rethrowing ##")
                                        .arg(runtimeTypeName(typeid(e)), e.fullMessage()));
}

void GuardedOperation::throwUnknown(const DebugTraceScope &trace, int code, const QString &text,
                                    const std::exception *e)
{
    if (e)
        trace.log(CDebugInfo::eWarning,
                  QStringLiteral("## (%1) exception caught with message '%2', throwing UnknownException ##")
                      .arg(runtimeTypeName(typeid(*e)), QString::fromUtf8(e->what())));
    else
        trace.log(CDebugInfo::eWarning, QStringLiteral("## (...) exception caught, throwing UnknownException ##"));
    UnknownException unknown;
    unknown.setData(code, text, false); // its only pair
    throw unknown;
}
