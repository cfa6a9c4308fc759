#include "UnknownException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

#include <QCoreApplication>

UnknownException::UnknownException()
    : ZsuException(FailureCodes::Unknown, QCoreApplication::translate("ErrorUnknownException", "Unknown exception"))
{
    ZSL_TRACE(UnknownException);
}

UnknownException::UnknownException(const QString &message)
    : ZsuException(FailureCodes::Unknown, message)
{
    ZSL_TRACE(UnknownException);
}

void UnknownException::raise() const
{
    throw *this;
}
