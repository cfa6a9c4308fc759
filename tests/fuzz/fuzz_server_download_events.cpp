// The download-manager events server (dwe1) serving one request: the user groups and the
// variant packages (arrays of structures) and the list of template files (an array of strings).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Service.h"

namespace {

class Server : public ZerloServiceLayerDownloadManagerEvents1Service
{
public:
    Server() : ZerloServiceLayerDownloadManagerEvents1Service(ZslSoap::ContextMode) {}

    int GetUserGroupsResult(const std::string &, ZslArrayOfUserGroups *groups, int &Result) override
    {
        FuzzTransport::touch(groups);
        Result = 0;
        return SOAP_OK;
    }
    int GetVariantPackagesInfoResult(const std::string &, ZslArrayOfVariantPackageInfo *packages, int,
                                     int &Result) override
    {
        FuzzTransport::touch(packages);
        Result = 0;
        return SOAP_OK;
    }
    int GetListOfTplFilesResult(const std::string &, ZslArrayOfStrings *files, int &Result) override
    {
        FuzzTransport::touch(files);
        Result = 0;
        return SOAP_OK;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::serveOnce<Server>(data, size);
}
