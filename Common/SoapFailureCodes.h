#pragma once
// gSOAP's errors as the handler's codes (101 to 137, 0 for none) and texts: the part of the
// handler's codes (FailureCodes.h) that needs gSOAP's own symbols, apart so that only the code
// that maps SOAP errors includes gSOAP.
#include "FailureCodes.h"

#include "stdsoap2.h"

namespace FailureCodes {

// ---- gSOAP's errors ------------------------------------------------------------------------
// By gSOAP's own names: the numbers behind them are the library's business. The texts are
// translated in the context "SoapCallException".
struct SoapFailure
{
    int soapError;
    int handler;
    const char *text;
};

inline constexpr SoapFailure SoapFailures[] = {
    {SOAP_EOF, 136, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_EOF: Unexpected end of file, no input, or timeout while receiving data")},
    {SOAP_OK, NoCode, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_OK: No error")},
    {SOAP_CLI_FAULT, 101, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_CLI_FAULT: The service returned a client fault (SOAP 1.2 Sender fault)")},
    {SOAP_SVR_FAULT, 102, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_SVR_FAULT: The service returned a server fault (SOAP 1.2 Receiver fault)")},
    {SOAP_TAG_MISMATCH, 103, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_TAG_MISMATCH: An XML element didn't correspond to anything expected")},
    {SOAP_TYPE, 104, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_TYPE: An XML Schema type mismatch")},
    {SOAP_SYNTAX_ERROR, 105, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_SYNTAX_ERROR: An XML syntax error occurred on the input")},
    {SOAP_NO_TAG, 106, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_NO_TAG: Begin of an element expected, but not found")},
    {SOAP_IOB, 107, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_IOB: Array index out of bounds")},
    {SOAP_MUSTUNDERSTAND, 108, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_MUSTUNDERSTAND: An element needs to be ignored that need to be understood")},
    {SOAP_NAMESPACE, 109, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_NAMESPACE: Namespace name mismatch (validation error)")},
    {SOAP_FATAL_ERROR, 110, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_FATAL_ERROR: Internal error")},
    {SOAP_FAULT, 111, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_FAULT: An exception raised by the service")},
    {SOAP_NO_METHOD, 112, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_NO_METHOD: The dispatcher did not find a matching operation for the request")},
    {SOAP_NO_DATA, 113, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_NO_DATA: No data in HTTP message")},
    {SOAP_GET_METHOD, 114, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_GET_METHOD: HTTP GET operation not handled")},
    {SOAP_EOM, 115, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_EOM: Out of memory")},
    {SOAP_NULL, 116, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_NULL: An element was null, while it is not supposed to be null")},
    {SOAP_MISSING_ID, 117, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_MISSING_ID: Element ID missing for an HREF on the input")},
    {SOAP_HREF, 118, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_HREF: Reference to object is incompatible with the object refered to")},
    {SOAP_UDP_ERROR, 119, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_UDP_ERROR: Message too large to store in UDP packet")},
    {SOAP_TCP_ERROR, 120, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_TCP_ERROR: A connection error occured")},
    {SOAP_HTTP_ERROR, 121, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_HTTP_ERROR: An HTTP error occured")},
    {SOAP_SSL_ERROR, 122, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_SSL_ERROR: An SSL error occured")},
    {SOAP_ZLIB_ERROR, 123, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_ZLIB_ERROR: A Zlib error occured")},
    {SOAP_PLUGIN_ERROR, 124, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_PLUGIN_ERROR: Failed to register plugin")},
    {SOAP_MIME_ERROR, 125, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_MIME_ERROR: MIME parsing error")},
    {SOAP_DIME_ERROR, 126, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_DIME_ERROR: DIME parsing error")},
    {SOAP_DIME_END, 127, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_DIME_END: End of DIME error")},
    {SOAP_DIME_HREF, 128, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_DIME_HREF: DIME attachment has no href from SOAP body")},
    {SOAP_DIME_MISMATCH, 129, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_DIME_MISMATCH: DIME version/transmission error")},
    {SOAP_VERSIONMISMATCH, 130, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_VERSIONMISMATCH: SOAP version mismatch or no SOAP message")},
    {SOAP_DATAENCODINGUNKNOWN, 131, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_DATAENCODINGUNKNOWN: SOAP 1.2 DataEncodingUnknown fault")},
    {SOAP_REQUIRED, 132, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_REQUIRED: Attributed required validation error")},
    {SOAP_PROHIBITED, 133, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_PROHIBITED: Attributed prohibited validation error")},
    {SOAP_OCCURS, 134, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_OCCURS: Element minOccurs/maxOccurs validation error")},
    {SOAP_LENGTH, 135, QT_TRANSLATE_NOOP("SoapCallException", "SOAP_LENGTH: Element length validation error")},
};

/// Every other error (user errors, HTTP methods and statuses, the validation errors of later
/// gSOAP versions, SOAP_ERR, ...).
inline constexpr SoapFailure UnknownSoapFailure{0, 137, QT_TRANSLATE_NOOP("SoapCallException", "Unknown error")};

constexpr SoapFailure soapFailure(int soapError)
{
    for (const SoapFailure &entry : SoapFailures)
        if (entry.soapError == soapError)
            return entry;
    return UnknownSoapFailure;
}

} // namespace FailureCodes
