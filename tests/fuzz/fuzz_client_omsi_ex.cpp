// The OMSI-extension client (oex1) reading the answer to GetExtendedPhoneInfo (a structure),
// DoesPreserveUserDataOverFlash (a number) or GetTerminalPsn (a string).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"

namespace {

using Proxy = ZerloServiceLayerOmsiEx1Proxy;

void getExtendedPhoneInfo(Proxy &proxy)
{
    oex1__GetExtendedPhoneInfoResponse response;
    if (proxy.GetExtendedPhoneInfo("connection", "session", response) == SOAP_OK)
        FuzzTransport::touch(response.ExtendedPhoneInfo);
}

void preservesUserData(Proxy &proxy)
{
    int preserves = 0;
    proxy.DoesPreserveUserDataOverFlash("connection", "model", "session", preserves);
}

void getTerminalPsn(Proxy &proxy)
{
    std::string psn;
    proxy.GetTerminalPsn("connection", "session", psn);
}

void (*const calls[])(Proxy &) = {getExtendedPhoneInfo, preservesUserData, getTerminalPsn};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::answerOnce(data, size, calls);
}
