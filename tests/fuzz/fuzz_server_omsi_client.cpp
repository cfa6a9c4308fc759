// The OMSI 2.0 client callback server (omsiclient20) serving one request: the listings of phone
// models and connections (arrays of structures) and the phone information (nested structures,
// arrays, base64 data), the callbacks with the richest data.
#include "FuzzTargets.h"
#include "soapClientInterfaceSOAPBindingService.h"

namespace {

class Server : public ClientInterfaceSOAPBindingService
{
public:
    Server() : ClientInterfaceSOAPBindingService(ZslSoap::ContextMode) {}

    int getAllPhoneModelsResult(const std::string &, ArrayOfPhoneModelInformation *result,
                                struct omsiclient20__getAllPhoneModelsResultResponse &) override
    {
        FuzzTransport::touch(result);
        return SOAP_OK;
    }
    int getAllConnectionsResult(const std::string &, ArrayOfDeviceConnections *connections,
                                struct omsiclient20__getAllConnectionsResultResponse &) override
    {
        FuzzTransport::touch(connections);
        return SOAP_OK;
    }
    int getPhoneInfoResult(const std::string &, omsitypes20__PhoneInformation *information,
                           omsitypes20__UpdateInformation *update, bool,
                           struct omsiclient20__getPhoneInfoResultResponse &) override
    {
        FuzzTransport::touch(information);
        FuzzTransport::touch(update);
        return SOAP_OK;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::serveOnce<Server>(data, size);
}
