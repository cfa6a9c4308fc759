// The port-manager client (prt1) reading the answer to GetPort (a number), GetService (a string)
// or GetAllServices (an array of strings).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"

namespace {

using Proxy = ZerloServiceLayerPortManager1Proxy;

void getPort(Proxy &proxy)
{
    int port = 0;
    proxy.GetPort(port);
}

void getService(Proxy &proxy)
{
    std::string url;
    proxy.GetService("http://zerlo.example/servicelayer/downloadmanager1/", url);
}

void getAllServices(Proxy &proxy)
{
    prt1__GetAllServicesResponse response;
    if (proxy.GetAllServices("http://zerlo.example/servicelayer/downloadmanager1/", response) == SOAP_OK)
        FuzzTransport::touch(response.ServerURLs);
}

void (*const calls[])(Proxy &) = {getPort, getService, getAllServices};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::answerOnce(data, size, calls);
}
