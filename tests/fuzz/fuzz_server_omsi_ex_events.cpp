// The OMSI-extension events server (oee1) serving one request: a phone model's information (a
// structure with an array and base64 data), a user interaction (an array of strings) and a
// progress report (numbers read by name).
#include "FuzzTargets.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

namespace {

class Server : public ZerloServiceLayerOmsiExEvents1Service
{
public:
    Server() : ZerloServiceLayerOmsiExEvents1Service(ZslSoap::ContextMode) {}

    int GetPhoneModelInfoAsyncResult(const std::string &, omsitypes20__PhoneModelInformation *model,
                                     const std::string &, int &Result) override
    {
        FuzzTransport::touch(model);
        Result = 0;
        return SOAP_OK;
    }
    int userInteraction(const std::string &, int, int, const std::string &, const std::string &,
                        ArrayOfStrings *texts, int, struct oee1__userInteractionResponse &) override
    {
        FuzzTransport::touch(texts);
        return SOAP_OK;
    }
    int ProgressReport(const std::string &, int, const std::string &, int, int, int &Result) override
    {
        Result = 0;
        return SOAP_OK;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FuzzTargets::serveOnce<Server>(data, size);
}
