#pragma once
// A failed SOAP call: the gSOAP error, as a handler code (101 to 137, 0 for none) and its text.
#include "ZslExport.h"
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT SoapCallException : public ZsuException
{
public:
    explicit SoapCallException(int soapError);
    /// The message is replaced by the error's own text; the exception holds one pair.
    SoapCallException(const QString &message, int soapError);

    /// Makes the exception's pair the handler code and text of a gSOAP error.
    virtual void setErrorCode(int soapError);

protected:
    [[noreturn]] void raise() const override;
};
