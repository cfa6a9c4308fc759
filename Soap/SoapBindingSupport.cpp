#include "SoapBindingSupport.h"

#include "SoapContextSetup.h"
#include "soapH.h"

#include <cstring>

namespace ZslSoap {

namespace {

// The status of a fault by its code. The reader has already turned the code's prefix into the
// namespace table's own ("SOAP-ENV" for the envelope namespace of either SOAP version, a quoted
// URI for a namespace the table lacks), so the name compares as it stands. gSOAP compares it
// instead through the prefixes the message declared, which finds "SOAP-ENV:Client" only in a
// message that calls its envelope namespace "SOAP-ENV", and so takes soap:Client for a generic
// fault.
int statusOfCode(const char *code)
{
    struct Row
    {
        const char *code;
        int status;
    };
    static const Row rows[] = {{"SOAP-ENV:Server", SOAP_SVR_FAULT},         {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
                               {"SOAP-ENV:Client", SOAP_CLI_FAULT},         {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
                               {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND},
                               {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH}};
    for (const Row &row : rows)
        if (code && !std::strcmp(code, row.code))
            return row.status;
    return SOAP_FAULT;
}

} // namespace

SOAP_SOCKET bindLoopback(struct soap *soap, const char *host, int port, int backlog)
{
    return soap_bind(soap, host ? host : LoopbackHost, port, backlog);
}

int recvFault(struct soap *soap)
{
    if (soap_recv_fault(soap, 1) == SOAP_FAULT)
        soap->error = statusOfCode(*soap_faultcode(soap));
    return soap->error;
}

int recvAnswerFault(struct soap *soap)
{
    const int readError = soap->error;
    const int result = soap_recv_fault(soap, 0);
    const bool elementMissing = readError == SOAP_TAG_MISMATCH || readError == SOAP_NO_TAG;
    // gSOAP reports "no Fault either" with the answer's HTTP status; any other result is a Fault's
    // status, a reading error or an HTTP error status, all of which stand.
    if (elementMissing && result >= 200 && result <= 299) {
        soap->error = readError;
        *soap_faultcode(soap) = soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
        *soap_faultstring(soap) = nullptr;
        soap_set_fault(soap);
        return soap->error;
    }
    if (result == SOAP_FAULT)
        return soap->error = statusOfCode(*soap_faultcode(soap));
    return result;
}

} // namespace ZslSoap
