// The OMSI 2.0 module client (omsimodule20) reading the answer to login (whose request carries
// nested structures), getPhoneInfo or getAllPhoneModels: empty responses, so what is read is
// mostly envelopes and faults.
#include "FuzzTargets.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"

namespace {

using Proxy = ModuleInterfaceSOAPBindingProxy;

void login(Proxy &proxy)
{
    omsitypes20__ProxySettings settings;
    omsitypes20__SessionParameters parameters;
    parameters.language = "en";
    parameters.proxySettings = &settings;
    omsimodule20__loginResponse response;
    proxy.login("user", "secret", &parameters, "action", response);
}

void getPhoneInfo(Proxy &proxy)
{
    omsimodule20__getPhoneInfoResponse response;
    proxy.getPhoneInfo("session", "connection", "action", true, response);
}

void getAllPhoneModels(Proxy &proxy)
{
    omsimodule20__getAllPhoneModelsResponse response;
    proxy.getAllPhoneModels("session", "action", response);
}

void (*const calls[])(Proxy &) = {login, getPhoneInfo, getAllPhoneModels};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::answerOnce(data, size, calls);
}
