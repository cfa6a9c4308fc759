// The download-manager client (dwn1) reading the answer to Login, CheckVersion or
// GetVariantPackagesInfo (each a Result number; the results themselves arrive as callbacks).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"

namespace {

using Proxy = ZerloServiceLayerDownloadManager1Proxy;

void login(Proxy &proxy)
{
    int result = 0;
    proxy.Login(1, "user", "secret", "http://localhost:1/t/", 0, result);
}

void checkVersion(Proxy &proxy)
{
    int result = 0;
    proxy.CheckVersion("session", 1, "1.0", 0, result);
}

void getVariantPackagesInfo(Proxy &proxy)
{
    int result = 0;
    proxy.GetVariantPackagesInfo("session", "type", "code", "1.0", 0, 0, 1, result);
}

void (*const calls[])(Proxy &) = {login, checkVersion, getVariantPackagesInfo};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::answerOnce(data, size, calls);
}
