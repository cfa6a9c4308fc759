/*
 * Turns a SOAP error number into a failure: the base first gets the raw number, then
 * setErrorCode() looks up the matching handler code and text.
 */
#include "SoapCallException.h"

#include "DebugTraceScope.h"
#include "SoapFailureCodes.h"

#include <QCoreApplication>

SoapCallException::SoapCallException(int soapError)
    : ZsuException(soapError, QString())
{
    ZSL_TRACE(SoapCallException);
    setErrorCode(soapError);
}

SoapCallException::SoapCallException(const QString &message, int soapError)
    : ZsuException(soapError, message)
{
    ZSL_TRACE(SoapCallException);
    setErrorCode(soapError);
}

void SoapCallException::setErrorCode(int soapError)
{
    ZSL_TRACE(SoapCallException);
    const FailureCodes::SoapFailure entry = FailureCodes::soapFailure(soapError);
    // The table holds untranslated text, which is translated here on each construction, in the
    // SoapCallException context.
    setData(entry.handler, QCoreApplication::translate("SoapCallException", entry.text), false);
}

void SoapCallException::raise() const
{
    throw *this;
}
