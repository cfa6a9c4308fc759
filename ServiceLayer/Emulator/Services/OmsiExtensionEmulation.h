#pragma once
// The OMSI extension (oex1), served at the OMSI module's URL: the service layer's own settings
// and questions for an OMSI session. Its answers are immediate; only GetPhoneModelInfoAsync
// answers later, as OMSI-extension events (oee1) to the URL set with SetClientWebServiceUrl.
#include "Services/ServiceEmulation.h"

#include "soapZerloServiceLayerOmsiEx1Service.h"

class OmsiExtensionEmulation : public ZerloServiceLayerOmsiEx1Service, public ServiceEmulation
{
public:
    /// Shares the stream of the OMSI module's connection (see OmsiConnection).
    OmsiExtensionEmulation(const struct soap &master, EmulatorCore &core);

    int SetUserGroup(const std::string &ZolUrl, const std::string &ZolUsername, const std::string &ZolPassword,
                     const std::string &DorvaUrl, const std::string &SessionId, int &Result) override;
    int SetUsbPortCount(int NumberOfUsbPorts, const std::string &SessionId, int &Result) override;
    int SetDeadPhoneRecovery(int RecoveryEnabled, const std::string &SessionId, int &Result) override;
    int SetSimCardCheck(int CheckEnabled, const std::string &SessionId, int &Result) override;
    int SetProductBlocking(int BlockingEnabled, const std::string &SessionId, int &Result) override;
    int SetFirmwareVersionFilter(int FirmwareVersionFilter, int DowngradeEnabled, const std::string &SessionId,
                                 int &Result) override;
    int GetModuleResponseTimeout(int &Seconds) override;
    int SetModuleResponseTimeout(int Seconds, int &Result) override;
    int DoesPreserveUserDataOverFlash(const std::string &ConnectionId, const std::string &ModelIdentifier,
                                      const std::string &SessionId, int &PreservesUserData) override;
    int GetTerminalPsn(const std::string &ConnectionId, const std::string &SessionId, std::string &Psn) override;
    int CancelOmsiAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result) override;
    int CancelAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result) override;
    int SetApplicationInfo(const std::string &ApplicationVendor, const std::string &ApplicationName,
                           const std::string &ApplicationVersion, const std::string &SessionId, int &Result) override;
    int GetPhoneModelInfoAsync(const std::string &ConnectionId, const std::string &ProductType,
                               const std::string &SessionId, const std::string &ActionId, int &Result) override;
    int SetClientWebServiceUrl(const std::string &ClientWebServiceUrl, const std::string &SessionId,
                               int &Result) override;

    // Recorded and refused with a fault: the handler never sends them.
    int GetExtendedPhoneInfo(const std::string &, const std::string &, struct oex1__GetExtendedPhoneInfoResponse &) override;
    int LoadSettingsFromFile(const std::string &, ct1__ZslSettingsFile *, const std::string &, std::string &) override;
    int SaveSettingsToFile(const std::string &, ct1__ZslSettingsFile *, const std::string &, const std::string &,
                           int &) override;
    int QueueSettingsFile(const std::string &, ct1__ZslSettingsFile *, const std::string &, int &) override;
    int WriteQueuedSettingsFilesToPhoneAsync(const std::string &, const std::string &, const std::string &, int &) override;
    int CompareVersions(const std::string &, const std::string &, const std::string &, const std::string &, int &) override;
    int ManualRecoveryValidation(const std::string &, const std::string &, const std::string &, const std::string &,
                                 int &) override;
    int getPhoneTestDefinitions(const std::string &, const std::string &, const std::string &, const std::string &,
                                struct oex1__getPhoneTestDefinitionsResponse &) override;
    int phoneManualTest(const std::string &, const xsd__base64Binary &, const std::string &, const std::string &,
                        struct oex1__phoneManualTestResponse &) override;
    int userInteractionResult(const std::string &, int, const std::string &, const std::string &,
                              struct oex1__userInteractionResultResponse &) override;

private:
    /// A setting of a session: recorded, answered with the scenario's Result, else 0 for a
    /// known session and -1 for an unknown one.
    int setting(const char *operation, QJsonObject args, const std::string &sessionId, int &Result);
};
