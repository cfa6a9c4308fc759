// The root-service client (root1) reading the answer to GetService (by name) or GetPath (by
// position).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

namespace {

using Proxy = ZerloServiceLayerRoot1Proxy;

void getService(Proxy &proxy)
{
    std::string url;
    proxy.GetService("http://zerlo.example/servicelayer/portmanager1/", url);
}

void getPath(Proxy &proxy)
{
    std::string path;
    proxy.GetPath("data", path);
}

void (*const calls[])(Proxy &) = {getService, getPath};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::answerOnce(data, size, calls);
}
