// The request and response messages of all eight interfaces on the wire: each is written under
// its element name with its members in declaration order and exactly as spelled, read by name in
// any order, or, for the messages read by position, child by child whatever the children's names.
#include <QtTest>

#include "SoapTestContext.h"
#include "TypeIo.h"
#include "WireShape.h"
#include "ZslServiceNames.h"
#include "soapH.h"

#include <vector>

namespace {

// One row of the table that drives the tests below: how to read and write a message, what children
// it has, and which of the two reading rules applies to it. It is an aggregate filled by the two
// macros after it, so the order of its fields must stay the order of their initialisers.
struct MessageShape
{
    // Carries the C++ type name and the function that reads a message and writes it again. The
    // name serves as the test row's tag, as the key for message() and as the source of the element
    // name.
    TypeIo io;
    // A list separated by spaces, in declaration order, each entry being name:kind. The kinds A
    // and P take a third part that names the array or structure type, as in "SessionID:S
    // TplList:A:ZslArrayOfStrings". An empty text stands for a message without children.
    const char *members;
    // Decides what is expected when children arrive under foreign names: with true their values
    // are still taken, with false they are skipped. With false the children are also tried in
    // reverse order.
    bool byPosition;
    // Turns the C++ name into the name on the wire: prt1__FreePort becomes prt1:FreePort. The
    // prefix is the one the namespace table uses, so the result is also what the writer puts out.
    std::string element() const { return WireShape::qualifiedName(io.name); }
};

// T must be the type itself, not a string. A long member list may be split into adjacent literals,
// which the compiler joins without adding anything between them. So each continued piece begins
// with a space; without it "A:S" and "B:L" would run together as "A:SB:L".
#define BY_NAME(T, members) MessageShape{ZSL_MESSAGE_IO(T), members, false}
// For messages whose children are taken by their place alone. Here the order of the member list is
// part of the reading rule: two entries exchanged would change which child is expected to reach
// which member.
#define BY_POSITION(T, members) MessageShape{ZSL_MESSAGE_IO(T), members, true}

// Shared by dwn1__ReportUpdateStatus3 and its Simple form, which puts six members of its own in
// front. It is a macro so that it can be joined with a neighbouring literal at compile time. It
// starts without a space, which is why the literal in front of it in the Simple row ends with one.
#define REPORT_UPDATE_STATUS3                                                                                 \
    "SessionId:S OmsiModuleSessionId:S UserSiteLanguageId:S TimeStamp:L IP:S ApplicationName:S"              \
    " ApplicationVersion:S ApplicationVendorName:S ProductType:S ProductCode:S Imei:S ActionDescription:S"     \
    " FlashDevice:S Duration:L FirmwareVersionOld:S FirmwareVersionNew:S LanguagePackageOld:S"                 \
    " LanguagePackageNew:S Uri:L UriDescription:S ApiError:S ApiErrorText:S DebugField:S BasicProductCode:S"   \
    " Hwid:S Imsi:S FwGrading:S RdInfo:S CurrentMode:S TargetMode:S DownloadDuration:L UpdateDuration:L"       \
    " Ext1:S Ext2:S Ext3:S SendLogFiles:L"

// Every message of every interface, in declaration order, with its members as the wire has them.
const std::vector<MessageShape> &messages()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. Rows stand in pairs, a request and directly after it its response;
    // everyOperationHasItsTwoMessages walks the table two by two. A new operation therefore needs
    // both rows side by side, and the expected count there raised by one operation.
    static const std::vector<MessageShape> all = {
        // Download-manager events: read by name, each answered with a long Result.
        BY_NAME(dwe1__ProgressReport, "SessionID:S ActivityCode:L ActivityName:S ActivityProgress:L DownloadedSize:L"),
        BY_NAME(dwe1__ProgressReportResponse, "Result:L"),
        BY_NAME(dwe1__ProgressReport2,
                "SessionID:S ActivityCode:L ActivityName:S ActivityProgress:L DownloadedSize:L TotalSize:L"),
        BY_NAME(dwe1__ProgressReport2Response, "Result:L"),
        BY_NAME(dwe1__ActionFailed, "SessionID:S Code:L Description:S"),
        BY_NAME(dwe1__ActionFailedResponse, "Result:L"),
        BY_NAME(dwe1__LoginResult, "SessionID:S"),
        BY_NAME(dwe1__LoginResultResponse, "Result:L"),
        BY_NAME(dwe1__Login2Result, "SessionID:S"),
        BY_NAME(dwe1__Login2ResultResponse, "Result:L"),
        BY_NAME(dwe1__Login3Result, "SessionID:S ActionId:L"),
        BY_NAME(dwe1__Login3ResultResponse, "Result:L"),
        BY_NAME(dwe1__LogoutResult, "SessionID:S"),
        BY_NAME(dwe1__LogoutResultResponse, "Result:L"),
        BY_NAME(dwe1__GetUserGroupsResult, "SessionID:S UserGroups:A:ZslArrayOfUserGroups"),
        BY_NAME(dwe1__GetUserGroupsResultResponse, "Result:L"),
        BY_NAME(dwe1__CheckVersionResult, "SessionID:S NewerVersionAvailable:L InstallPacketID:L InstallPacketVersion:S"
                                          " InstallPacketDescription:S InstallPacketSize:L"),
        BY_NAME(dwe1__CheckVersionResultResponse, "Result:L"),
        BY_NAME(dwe1__DownloadResult, "SessionID:S InstallPacketID:L"),
        BY_NAME(dwe1__DownloadResultResponse, "Result:L"),
        BY_NAME(dwe1__InstallResult, "SessionID:S InstallPacketID:L"),
        BY_NAME(dwe1__InstallResultResponse, "Result:L"),
        BY_NAME(dwe1__GetVariantIdResult, "SessionID:S VariantID:L"),
        BY_NAME(dwe1__GetVariantIdResultResponse, "Result:L"),
        BY_NAME(dwe1__DownloadVariantPackageResult, "SessionID:S VplFileName:S VariantId:L"),
        BY_NAME(dwe1__DownloadVariantPackageResultResponse, "Result:L"),
        BY_NAME(dwe1__ReportUpdateStatus3Result, "SessionID:S TransactionId:L Status:L"),
        BY_NAME(dwe1__ReportUpdateStatus3ResultResponse, "Result:L"),
        BY_NAME(dwe1__GetCandidateTplFilesResult, "SessionID:S TplCandidateList:A:ZslArrayOfStrings"),
        BY_NAME(dwe1__GetCandidateTplFilesResultResponse, "Result:L"),
        BY_NAME(dwe1__GetListOfTplFilesResult, "SessionID:S TplList:A:ZslArrayOfStrings"),
        BY_NAME(dwe1__GetListOfTplFilesResultResponse, "Result:L"),
        BY_NAME(dwe1__DownloadVariantPackage2Result, "SessionID:S file:S"),
        BY_NAME(dwe1__DownloadVariantPackage2ResultResponse, "Result:L"),
        BY_NAME(dwe1__GetVariantPackagesInfoResult,
                "SessionID:S VariantPackagesInfo:A:ZslArrayOfVariantPackageInfo ShowNewest:L"),
        BY_NAME(dwe1__GetVariantPackagesInfoResultResponse, "Result:L"),

        // Download manager.
        BY_NAME(dwn1__Login, "Application:L UserName:S Password:S CallbackUrl:S Flags:L"),
        BY_NAME(dwn1__LoginResponse, "Result:L"),
        BY_NAME(dwn1__Login2, "Application:L UserName:S Password:S CallbackUrl:S ZolUrl:S DorvaUrl:S Flags:L"),
        BY_NAME(dwn1__Login2Response, "Result:L"),
        BY_NAME(dwn1__Login3,
                "Application:L UserName:S Password:S CallbackUrl:S ActionId:L ZolUrl:S DorvaUrl:S Flags:L"),
        BY_NAME(dwn1__Login3Response, "Result:L"),
        BY_NAME(dwn1__Logout, "SessionID:S"),
        BY_NAME(dwn1__LogoutResponse, "Result:L"),
        BY_NAME(dwn1__GetUserGroups, "CallbackUrl:S Flags:L"),
        BY_NAME(dwn1__GetUserGroupsResponse, "Result:L"),
        BY_NAME(dwn1__CheckVersion, "SessionID:S InstallPacketType:L InstallPacketVersion:S Flags:L"),
        BY_NAME(dwn1__CheckVersionResponse, "Result:L"),
        BY_NAME(dwn1__Download, "SessionID:S InstallPacketID:L Flags:L"),
        BY_NAME(dwn1__DownloadResponse, "Result:L"),
        BY_NAME(dwn1__Install, "SessionID:S InstallPacketID:L Flags:L"),
        BY_NAME(dwn1__InstallResponse, "Result:L"),
        BY_NAME(dwn1__GetVariantId, "SessionID:S ProductCode:S ProductType:S Flags:L"),
        BY_NAME(dwn1__GetVariantIdResponse, "Result:L"),
        BY_NAME(dwn1__DownloadVariantPackage, "SessionID:S ProductCode:S ProductType:S DownloadDir:S Options:L"),
        BY_NAME(dwn1__DownloadVariantPackageResponse, "Result:L"),
        BY_NAME(dwn1__ReportUpdateStatus3, REPORT_UPDATE_STATUS3),
        BY_NAME(dwn1__ReportUpdateStatus3Response, "Result:L"),
        BY_NAME(dwn1__ReportUpdateStatus3Simple,
                "UserName:S Password:S CallbackUrl:S ZolUrl:S DorvaUrl:S Flags:L " REPORT_UPDATE_STATUS3),
        BY_NAME(dwn1__ReportUpdateStatus3SimpleResponse, "Result:L"),
        BY_NAME(dwn1__CancelDownload, "SessionID:S"),
        BY_NAME(dwn1__CancelDownloadResponse, "Result:L"),
        BY_NAME(dwn1__CompareVersions, "Version1:S Version2:S"),
        BY_NAME(dwn1__CompareVersionsResponse, "Result:L"),
        BY_NAME(dwn1__GetVariantPackagesInfo, "SessionID:S TypeId:S ProductCode:S MinimumSoftwareVersion:S Options:L"
                                              " DowngradeEnabled:L ShowNewest:L"),
        BY_NAME(dwn1__GetVariantPackagesInfoResponse, "Result:L"),
        BY_NAME(dwn1__DownloadVariantPackage2,
                "SessionID:S DorvaReleaseId:L DorvaVariantPackageId:L DownloadDir:S Options:L"),
        BY_NAME(dwn1__DownloadVariantPackage2Response, "Result:L"),
        BY_NAME(dwn1__DownloadVariantPackage3,
                "SessionID:S ProductCode:S ProductType:S SwVersion:S DownloadDir:S Options:L"),
        BY_NAME(dwn1__DownloadVariantPackage3Response, "Result:L"),
        BY_NAME(dwn1__GetListOfTplFiles, "SessionID:S DownloadDir:S Options:L"),
        BY_NAME(dwn1__GetListOfTplFilesResponse, "Result:L"),
        BY_NAME(dwn1__GetCandidateTplFiles, "SessionID:S TypeId:S DownloadDir:S Options:L"),
        BY_NAME(dwn1__GetCandidateTplFilesResponse, "Result:L"),
        BY_NAME(dwn1__SetProxy, "AccessType:L ProxyURL:S ProxyBypass:S"),
        BY_NAME(dwn1__SetProxyResponse, "Result:L"),

        // OMSI-extension events.
        BY_NAME(oee1__ActionFailed, "ActionId:S ResultCode:I Description:S"),
        BY_NAME(oee1__ActionFailedResponse, "Result:I"),
        BY_NAME(oee1__ProgressReport,
                "ActionId:S ActivityCode:I ActivityName:S ActivityProgress:I TotalActionProgress:I"),
        BY_NAME(oee1__ProgressReportResponse, "Result:I"),
        BY_NAME(oee1__GetPhoneModelInfoAsyncResult,
                "ActionId:S PhoneModelInformation:P:omsitypes20__PhoneModelInformation SalesName:S"),
        BY_NAME(oee1__GetPhoneModelInfoAsyncResultResponse, "Result:I"),
        BY_NAME(oee1__WriteQueuedSettingsFilesToPhoneAsyncResult, "ActionId:S"),
        BY_NAME(oee1__WriteQueuedSettingsFilesToPhoneAsyncResultResponse, "Result:I"),
        BY_NAME(oee1__getPhoneTestDefinitionsResult, "actionID:S testDefinitions:X"),
        BY_NAME(oee1__getPhoneTestDefinitionsResultResponse, ""),
        BY_NAME(oee1__phoneManualTestResult, "actionID:S fullResult:X"),
        BY_NAME(oee1__phoneManualTestResultResponse, ""),
        BY_POSITION(oee1__userInteraction, "actionID:S dialogCode:I dialogType:I dialogTitle:S dialogMessage:S"
                                           " texts:A:ArrayOfStrings choiceSet:I"),
        BY_NAME(oee1__userInteractionResponse, ""),

        // OMSI extension.
        BY_NAME(oex1__SetUserGroup, "ZolUrl:S ZolUsername:S ZolPassword:S DorvaUrl:S SessionId:S"),
        BY_NAME(oex1__SetUserGroupResponse, "Result:I"),
        BY_NAME(oex1__SetUsbPortCount, "NumberOfUsbPorts:I SessionId:S"),
        BY_NAME(oex1__SetUsbPortCountResponse, "Result:I"),
        BY_NAME(oex1__SetDeadPhoneRecovery, "RecoveryEnabled:I SessionId:S"),
        BY_NAME(oex1__SetDeadPhoneRecoveryResponse, "Result:I"),
        BY_NAME(oex1__SetSimCardCheck, "CheckEnabled:I SessionId:S"),
        BY_NAME(oex1__SetSimCardCheckResponse, "Result:I"),
        BY_NAME(oex1__SetProductBlocking, "BlockingEnabled:I SessionId:S"),
        BY_NAME(oex1__SetProductBlockingResponse, "Result:I"),
        BY_NAME(oex1__SetFirmwareVersionFilter, "FirmwareVersionFilter:I DowngradeEnabled:I SessionId:S"),
        BY_NAME(oex1__SetFirmwareVersionFilterResponse, "Result:I"),
        BY_NAME(oex1__GetModuleResponseTimeout, ""),
        BY_NAME(oex1__GetModuleResponseTimeoutResponse, "Seconds:I"),
        BY_NAME(oex1__SetModuleResponseTimeout, "Seconds:I"),
        BY_NAME(oex1__SetModuleResponseTimeoutResponse, "Result:I"),
        BY_NAME(oex1__DoesPreserveUserDataOverFlash, "ConnectionId:S ModelIdentifier:S SessionId:S"),
        BY_NAME(oex1__DoesPreserveUserDataOverFlashResponse, "PreservesUserData:I"),
        BY_NAME(oex1__GetTerminalPsn, "ConnectionId:S SessionId:S"),
        BY_NAME(oex1__GetTerminalPsnResponse, "Psn:S"),
        BY_NAME(oex1__GetExtendedPhoneInfo, "ConnectionId:S SessionId:S"),
        BY_NAME(oex1__GetExtendedPhoneInfoResponse, "ExtendedPhoneInfo:P:ct1__ZslExtendedPhoneInfo"),
        BY_NAME(oex1__LoadSettingsFromFile, "ConnectionId:S SettingsFile:P:ct1__ZslSettingsFile SessionId:S"),
        BY_NAME(oex1__LoadSettingsFromFileResponse, "Settings:S"),
        BY_NAME(oex1__SaveSettingsToFile,
                "ConnectionId:S SettingsFile:P:ct1__ZslSettingsFile Settings:S SessionId:S"),
        BY_NAME(oex1__SaveSettingsToFileResponse, "Result:I"),
        BY_NAME(oex1__QueueSettingsFile, "ConnectionId:S SettingsFile:P:ct1__ZslSettingsFile SessionId:S"),
        BY_NAME(oex1__QueueSettingsFileResponse, "Result:I"),
        BY_NAME(oex1__WriteQueuedSettingsFilesToPhoneAsync, "ConnectionId:S SessionId:S ActionId:S"),
        BY_NAME(oex1__WriteQueuedSettingsFilesToPhoneAsyncResponse, "Result:I"),
        BY_NAME(oex1__CancelOmsiAsyncCall, "SessionId:S ActionId:S"),
        BY_NAME(oex1__CancelOmsiAsyncCallResponse, "Result:I"),
        BY_NAME(oex1__CancelAsyncCall, "SessionId:S ActionId:S"),
        BY_NAME(oex1__CancelAsyncCallResponse, "Result:I"),
        BY_NAME(oex1__SetApplicationInfo, "ApplicationVendor:S ApplicationName:S ApplicationVersion:S SessionId:S"),
        BY_NAME(oex1__SetApplicationInfoResponse, "Result:I"),
        BY_NAME(oex1__GetPhoneModelInfoAsync, "ConnectionId:S ProductType:S SessionId:S ActionId:S"),
        BY_NAME(oex1__GetPhoneModelInfoAsyncResponse, "Result:I"),
        BY_NAME(oex1__SetClientWebServiceUrl, "ClientWebServiceUrl:S SessionId:S"),
        BY_NAME(oex1__SetClientWebServiceUrlResponse, "Result:I"),
        BY_NAME(oex1__CompareVersions, "ConnectionId:S Version1:S Version2:S SessionId:S"),
        BY_NAME(oex1__CompareVersionsResponse, "Result:L"),
        BY_NAME(oex1__ManualRecoveryValidation, "ConnectionId:S SessionId:S ProductType:S ProductCode:S"),
        BY_NAME(oex1__ManualRecoveryValidationResponse, "Result:I"),
        BY_NAME(oex1__getPhoneTestDefinitions, "deviceConnectionID:S phoneModelName:S sessionID:S actionID:S"),
        BY_NAME(oex1__getPhoneTestDefinitionsResponse, ""),
        BY_NAME(oex1__phoneManualTest, "deviceConnectionID:S testSet:X sessionID:S actionID:S"),
        BY_NAME(oex1__phoneManualTestResponse, ""),
        BY_POSITION(oex1__userInteractionResult, "sessionID:S choiceID:I textResult:S actionID:S"),
        BY_NAME(oex1__userInteractionResultResponse, ""),

        // OMSI 2.0 client callbacks: every request read by position, every answer empty.
        BY_POSITION(omsiclient20__progressReport,
                    "actionID:S activityCode:I activityName:S activityProgress:I totalActionProgress:I"),
        BY_NAME(omsiclient20__progressReportResponse, ""),
        BY_POSITION(omsiclient20__phoneConnected, "sessionID:S connection:P:omsitypes20__DeviceConnection"),
        BY_NAME(omsiclient20__phoneConnectedResponse, ""),
        BY_POSITION(omsiclient20__userInteraction, "actionID:S dialogCode:I dialogType:I dialogTitle:S"
                                                   " dialogMessage:S texts:A:ArrayOfStrings choiceSet:I"),
        BY_NAME(omsiclient20__userInteractionResponse, ""),
        BY_POSITION(omsiclient20__loginResult, "actionID:S sessionID:S"),
        BY_NAME(omsiclient20__loginResultResponse, ""),
        BY_POSITION(omsiclient20__logoutResult, "actionID:S"),
        BY_NAME(omsiclient20__logoutResultResponse, ""),
        BY_POSITION(omsiclient20__getAllPhoneModelsResult, "actionID:S result:A:ArrayOfPhoneModelInformation"),
        BY_NAME(omsiclient20__getAllPhoneModelsResultResponse, ""),
        BY_POSITION(omsiclient20__getAllConnectionsResult, "actionID:S connections:A:ArrayOfDeviceConnections"),
        BY_NAME(omsiclient20__getAllConnectionsResultResponse, ""),
        BY_POSITION(omsiclient20__getPhoneInfoResult,
                    "actionID:S phoneInformation:P:omsitypes20__PhoneInformation"
                    " updateInformation:P:omsitypes20__UpdateInformation updateInformationIncluded:B"),
        BY_NAME(omsiclient20__getPhoneInfoResultResponse, ""),
        BY_POSITION(omsiclient20__getUsageInfoResult, "actionID:S talkTime:I operationTime:I"),
        BY_NAME(omsiclient20__getUsageInfoResultResponse, ""),
        BY_POSITION(omsiclient20__getRecoveryUpdateInformationResult,
                    "actionID:S updateInformation:P:omsitypes20__UpdateInformation"),
        BY_NAME(omsiclient20__getRecoveryUpdateInformationResultResponse, ""),
        BY_POSITION(omsiclient20__phoneSelfTestResult, "actionID:S testResult:I fullResult:X"),
        BY_NAME(omsiclient20__phoneSelfTestResultResponse, ""),
        BY_POSITION(omsiclient20__backUpUserDataResult, "actionID:S failedSettings:A:ArrayOfStrings backupID:S"),
        BY_NAME(omsiclient20__backUpUserDataResultResponse, ""),
        BY_POSITION(omsiclient20__restoreUserDataResult, "actionID:S failedSettings:A:ArrayOfStrings"),
        BY_NAME(omsiclient20__restoreUserDataResultResponse, ""),
        BY_POSITION(omsiclient20__updatePhoneResult, "actionID:S"),
        BY_NAME(omsiclient20__updatePhoneResultResponse, ""),
        BY_POSITION(omsiclient20__getSupportedSettingsResult, "actionID:S settingsDefinition:X defaultSettings:X"),
        BY_NAME(omsiclient20__getSupportedSettingsResultResponse, ""),
        BY_POSITION(omsiclient20__getSettingsResult, "actionID:S settingsValues:X"),
        BY_NAME(omsiclient20__getSettingsResultResponse, ""),
        BY_POSITION(omsiclient20__setSettingsResult, "actionID:S"),
        BY_NAME(omsiclient20__setSettingsResultResponse, ""),
        BY_POSITION(omsiclient20__actionFailed, "actionID:S resultCode:I description:S"),
        BY_NAME(omsiclient20__actionFailedResponse, ""),

        // OMSI 2.0 module: every request read by position, every answer empty.
        BY_POSITION(omsimodule20__login,
                    "userName:S password:S sessionParameters:P:omsitypes20__SessionParameters actionID:S"),
        BY_NAME(omsimodule20__loginResponse, ""),
        BY_POSITION(omsimodule20__logout, "sessionID:S actionID:S"),
        BY_NAME(omsimodule20__logoutResponse, ""),
        BY_POSITION(omsimodule20__getAllPhoneModels, "sessionID:S actionID:S"),
        BY_NAME(omsimodule20__getAllPhoneModelsResponse, ""),
        BY_POSITION(omsimodule20__getAllConnections, "sessionID:S actionID:S"),
        BY_NAME(omsimodule20__getAllConnectionsResponse, ""),
        BY_POSITION(omsimodule20__getPhoneInfo,
                    "sessionID:S deviceConnectionID:S actionID:S includeUpdateInformation:B"),
        BY_NAME(omsimodule20__getPhoneInfoResponse, ""),
        BY_POSITION(omsimodule20__getUsageInfo,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S"),
        BY_NAME(omsimodule20__getUsageInfoResponse, ""),
        BY_POSITION(omsimodule20__getRecoveryUpdateInformation,
                    "sessionID:S deviceConnectionID:S modelName:S actionID:S"),
        BY_NAME(omsimodule20__getRecoveryUpdateInformationResponse, ""),
        BY_POSITION(omsimodule20__phoneSelfTest, "deviceConnectionID:S sessionID:S actionID:S"),
        BY_NAME(omsimodule20__phoneSelfTestResponse, ""),
        BY_POSITION(omsimodule20__backupUserData,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S fullBackup:B"
                    " partialBackupOptions:A:ArrayOfStrings"),
        BY_NAME(omsimodule20__backupUserDataResponse, ""),
        BY_POSITION(omsimodule20__restoreUserData,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S backupID:S"
                    " keepBackup:I"),
        BY_NAME(omsimodule20__restoreUserDataResponse, ""),
        BY_POSITION(omsimodule20__updatePhone,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S modelName:S"
                    " ignorePhone:B updateFirmware:I refurbish:B firmwareVersionID:S backupID:S"),
        BY_NAME(omsimodule20__updatePhoneResponse, ""),
        BY_POSITION(omsimodule20__getSupportedSettings,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S"
                    " includeDefaultSettings:B"),
        BY_NAME(omsimodule20__getSupportedSettingsResponse, ""),
        BY_POSITION(omsimodule20__getSettings,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S"
                    " settingCategories:A:ArrayOfStrings"),
        BY_NAME(omsimodule20__getSettingsResponse, ""),
        BY_POSITION(omsimodule20__setSettings,
                    "sessionID:S deviceConnectionID:S phoneID:P:omsitypes20__PhoneIdentifier actionID:S settings:X"),
        BY_NAME(omsimodule20__setSettingsResponse, ""),
        BY_POSITION(omsimodule20__userInteractionResult, "sessionID:S choiceID:I textResult:S actionID:S"),
        BY_NAME(omsimodule20__userInteractionResultResponse, ""),
        BY_POSITION(omsimodule20__shutDownModule, "sessionID:S actionID:S"),
        BY_NAME(omsimodule20__shutDownModuleResponse, ""),

        // Port manager.
        BY_NAME(prt1__GetPort, ""),
        BY_NAME(prt1__GetPortResponse, "Result:L"),
        BY_NAME(prt1__FreePort, "Port:L"),
        BY_NAME(prt1__FreePortResponse, "Result:L"),
        BY_NAME(prt1__RegisterPort, "Port:L"),
        BY_NAME(prt1__RegisterPortResponse, "Result:L"),
        BY_NAME(prt1__GetService, "InterfaceName:S"),
        BY_NAME(prt1__GetServiceResponse, "ServerURL:S"),
        BY_NAME(prt1__GetAllServices, "InterfaceName:S"),
        BY_NAME(prt1__GetAllServicesResponse, "ServerURLs:A:ZslArrayOfStrings"),

        // Root service.
        BY_NAME(root1__GetService, "InterfaceName:S"),
        BY_NAME(root1__GetServiceResponse, "ServerURL:S"),
        BY_POSITION(root1__GetPath, "PathName:S"),
        BY_POSITION(root1__GetPathResponse, "Path:S"),
    };
    return all;
}

// Finds a row by its C++ name, such as "prt1__FreePort", not by its element name. The reference
// points into the static table, so callers may keep it. The search is linear and gives the first
// row with that name, so a second row of the same name would not be reached from here.
const MessageShape &message(const QString &name)
{
    // The comparison is between a QString and a C string, hence by content and with regard to
    // case.
    for (const MessageShape &m : messages())
        if (name == m.io.name)
            return m;
    // qFatal does not return, which is why no return statement follows. A name mistyped in a data
    // row thus ends the whole test program and not just that row.
    qFatal("no message %s", qPrintable(name));
}

// Gives the _data slots that call it one row for each message, tagged with its C++ name, so a
// failure names the message and the remaining messages are still tested. The row holds just the
// name; the test looks the shape up again with message().
void addMessageRows()
{
    // QtTest needs the columns declared before the first row is added.
    QTest::addColumn<QString>("message");
    for (const MessageShape &m : messages())
        QTest::newRow(m.io.name) << QString(m.io.name);
}

// Reads a message from XML text and returns it written out again; how the read ended comes back
// through error. In spite of its name, bodyContent is the whole message element with its own tags,
// not just the children. That lets a test send an element other than the one the message expects.
std::string rewrite(const MessageShape &m, const std::string &bodyContent, int *error)
{
    // The element name handed over is the expected one, taken from the table, whatever element
    // bodyContent holds. The namespace test relies on this difference.
    return m.io.rewrite(m.element(), bodyContent, error);
}

/// The message as written, with member `name` as the defaults write it.
std::string writtenWithDefault(const MessageShape &m, const std::string &name)
{
    // For dwe1__Login3Result and the name ActionId this gives SessionID with its written value and
    // then ActionId as 0. A name that is no member of the message changes nothing, and the result
    // is then the plain written form.
    std::string s;
    // The members are joined one by one because WireShape::element, as the other tests use it,
    // applies a single form to all of them, while here one member differs from the rest.
    for (const WireShape::Member &member : WireShape::parse(m.members))
        s += WireShape::member(member, member.name == name ? WireShape::Form::Default : WireShape::Form::Written);
    return "<" + m.element() + ">" + s + "</" + m.element() + ">";
}

} // namespace

// The tests share no state but the constant message table, so they can run in any order or one at
// a time. Each feeds XML text through rewrite() and compares the text that comes back, so reading
// and writing are checked together and no socket is involved.
class tst_SoapMessages : public QObject
{
    Q_OBJECT
private slots:
    // Checks the table itself, on which the tests below depend: a message left out of it would go
    // untested without a sign elsewhere.
    void everyOperationHasItsTwoMessages();
    // QtTest pairs a test with its rows by name: the slot with _data added runs first and fills
    // the table that QFETCH reads from. Renaming one of the two without the other breaks the pair.
    void messageIsWrittenInDeclarationOrderAndReadBack_data() { addMessageRows(); }
    void messageIsWrittenInDeclarationOrderAndReadBack();
    void messageIsReadByNameOrByPosition_data() { addMessageRows(); }
    void messageIsReadByNameOrByPosition();
    void selfClosedMessageGivesDefaults_data() { addMessageRows(); }
    void selfClosedMessageGivesDefaults();
    void memberNamesAreMatchedExactly_data();
    void memberNamesAreMatchedExactly();
    void positionalMessageTakesChildrenInOrder_data();
    void positionalMessageTakesChildrenInOrder();
    // Has no _data slot, since it is a single case that allows two outcomes and so does not fit
    // the columns of the positional table.
    void missingPointerMovesLaterChildrenForward();
    void messageElementIsMatchedByNamespace_data();
    void messageElementIsMatchedByNamespace();
};

// The total guards against a row lost or added by accident, the loop against a row in the wrong
// place. The counts by interface add up to 111 operations, so the table must hold 222 rows.
void tst_SoapMessages::everyOperationHasItsTwoMessages()
{
    // dwe1 18, dwn1 20, oee1 7, oex1 25, omsiclient20 18, omsimodule20 16, prt1 5, root1 2.
    QCOMPARE(int(messages().size()), 2 * 111);
    // The access to i + 1 stays in range because the count was compared first: QCOMPARE leaves the
    // function on a mismatch, so the loop runs with an even number of rows. A pair in the wrong
    // order fails here too, as prt1:GetPort is not prt1:GetPortResponse with "Response" added.
    for (std::size_t i = 0; i < messages().size(); i += 2)
        QCOMPARE(messages()[i + 1].element(), messages()[i].element() + "Response");
}

// A round trip in which the same text is both input and expectation. Any member that is lost,
// reordered, respelt or given another value on the way makes the two texts differ.
void tst_SoapMessages::messageIsWrittenInDeclarationOrderAndReadBack()
{
    QFETCH(QString, message);
    // QFETCH has just declared a local variable called message, which hides the function of that
    // name. The leading colons reach the function; without them this line would not compile. The
    // other tests with a message column do the same.
    const MessageShape &m = ::message(message);
    const std::string written = WireShape::element(m.element(), m.members, WireShape::Form::Written);
    int error = SOAP_OK;
    // The text is compared before the error, so a failed read shows first as a difference in the
    // text.
    QCOMPARE(QString::fromStdString(rewrite(m, written, &error)), QString::fromStdString(written));
    // Checked separately, since matching text alone would not show that the read had ended with an
    // error.
    QCOMPARE(error, SOAP_OK);
}

// Tells the two reading rules apart by sending the children under wrong names. A row with the
// wrong macro fails here, because a message with members then gives the defaults where the values
// are expected, or the other way round.
void tst_SoapMessages::messageIsReadByNameOrByPosition()
{
    QFETCH(QString, message);
    const MessageShape &m = ::message(message);
    // The two possible results are prepared once. For a message without members both are the
    // element with no children, so such a message passes under either rule.
    const std::string written = WireShape::element(m.element(), m.members, WireShape::Form::Written);
    const std::string defaults = WireShape::element(m.element(), m.members, WireShape::Form::Default);
    // The bindings compare no xsi:type on the message element.
    const std::string typed = " xsi:type=\"xsd:string\"";
    int error = SOAP_OK;

    // Each child renamed: a message read by position takes them all the same; one read by name
    // takes none of them.
    const std::string renamed =
        WireShape::element(m.element(), m.members, WireShape::Form::Sent, WireShape::Order::Positional, typed);
    // As an example, root1__GetPathResponse still gets its Path from a child of another name,
    // whereas prt1__FreePort skips the renamed child and writes Port as 0. In both cases the read
    // must end without an error: a name nobody knows is no failure.
    QCOMPARE(QString::fromStdString(rewrite(m, renamed, &error)), QString::fromStdString(m.byPosition ? written : defaults));
    QCOMPARE(error, SOAP_OK);

    // In reverse order a message read by name is still read completely.
    if (!m.byPosition) {
        // The input is reversed but the expected text is not, since the writer follows the
        // declaration. dwn1__SetProxy gets ProxyBypass, ProxyURL, AccessType and writes
        // AccessType, ProxyURL, ProxyBypass. Messages read by position are left out, because a
        // reversed child would land in another member: the session of omsiclient20__loginResult
        // would become its action ID.
        const std::string reversed =
            WireShape::element(m.element(), m.members, WireShape::Form::Sent, WireShape::Order::Reversed, typed);
        QCOMPARE(QString::fromStdString(rewrite(m, reversed, &error)), QString::fromStdString(written));
        QCOMPARE(error, SOAP_OK);
    }
}

// An element closed in its own start tag has no content at all, which the reader has to accept as
// a message with each member missing. dwn1__SetProxy, for instance, comes back with AccessType 0
// and with ProxyURL and ProxyBypass as empty elements.
void tst_SoapMessages::selfClosedMessageGivesDefaults()
{
    // Null pointers write nothing, empty strings an empty element, numbers 0, booleans false.
    QFETCH(QString, message);
    const MessageShape &m = ::message(message);
    int error = SOAP_OK;
    // The expected text still lists the members that have a default to write, so the output is not
    // simply the input again.
    QCOMPARE(QString::fromStdString(rewrite(m, "<" + m.element() + "/>", &error)),
             QString::fromStdString(WireShape::element(m.element(), m.members, WireShape::Form::Default)));
    // Missing members are no error, for messages read by position just as for those read by name.
    QCOMPARE(error, SOAP_OK);
}

// The rows must use messages read by name, since one read by position would take the misspelt
// child all the same. The member column has to match the table's spelling exactly: both the input
// and the expectation look the member up by it.
void tst_SoapMessages::memberNamesAreMatchedExactly_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("sentAs");

    // This row and the next mirror each other: two messages of one interface use the two
    // spellings, and each must refuse the other's. Making the spelling uniform would break one of
    // them.
    QTest::newRow("VariantID, not VariantId") << "dwe1__GetVariantIdResult" << "VariantID" << "VariantId";
    QTest::newRow("VariantId, not VariantID") << "dwe1__DownloadVariantPackageResult" << "VariantId" << "VariantID";
    // The status reports spell SessionId, while other dwn1 messages such as Logout, two rows
    // further down, spell SessionID. The spelling belongs to the message and not to the interface.
    QTest::newRow("status report SessionId") << "dwn1__ReportUpdateStatus3" << "SessionId" << "SessionID";
    QTest::newRow("simple status report SessionId") << "dwn1__ReportUpdateStatus3Simple" << "SessionId" << "SessionID";
    QTest::newRow("logout SessionID") << "dwn1__Logout" << "SessionID" << "SessionId";
    QTest::newRow("event SessionID") << "dwe1__LoginResult" << "SessionID" << "SessionId";
    QTest::newRow("Login3Result ActionId") << "dwe1__Login3Result" << "ActionId" << "actionID";
    // Within oee1 both spellings occur: ActionFailed has ActionId and phoneManualTestResult, in
    // the next row, has actionID.
    QTest::newRow("oee1 ActionFailed ActionId") << "oee1__ActionFailed" << "ActionId" << "actionID";
    QTest::newRow("oee1 phoneManualTestResult actionID") << "oee1__phoneManualTestResult" << "actionID" << "ActionId";
    // oex1 is mixed in the same way: the operations that begin with a small letter use sessionID,
    // and GetTerminalPsn in the next row uses SessionId.
    QTest::newRow("oex1 getPhoneTestDefinitions sessionID") << "oex1__getPhoneTestDefinitions" << "sessionID" << "SessionId";
    QTest::newRow("oex1 GetTerminalPsn SessionId") << "oex1__GetTerminalPsn" << "SessionId" << "sessionID";
    // Differs in the case of one letter, which is enough for the element to be skipped.
    QTest::newRow("lower-case file") << "dwe1__DownloadVariantPackage2Result" << "file" << "File";
    QTest::newRow("ServerURL") << "prt1__GetServiceResponse" << "ServerURL" << "ServerUrl";
    QTest::newRow("root ServerURL") << "root1__GetServiceResponse" << "ServerURL" << "serverURL";
    QTest::newRow("ProxyURL") << "dwn1__SetProxy" << "ProxyURL" << "ProxyUrl";
    QTest::newRow("CallbackUrl") << "dwn1__Login2" << "CallbackUrl" << "CallbackURL";
    QTest::newRow("InstallPacketID") << "dwn1__Download" << "InstallPacketID" << "InstallPacketId";
    // With result in place of Result the reader reports no error and the answer's value is 0, so a
    // misspelt answer is not noticed as a failed read.
    QTest::newRow("Result") << "dwn1__LoginResponse" << "Result" << "result";
}

// Sends one member under another spelling and leaves the others as they are. This shows both that
// the misspelt child is not taken and that skipping it does not disturb its neighbours.
void tst_SoapMessages::memberNamesAreMatchedExactly()
{
    // An element spelt like another message's member is skipped: the member keeps its default.
    QFETCH(QString, message);
    QFETCH(QString, member);
    QFETCH(QString, sentAs);
    const MessageShape &m = ::message(message);
    std::string input;
    // A replacement name is passed for the chosen member alone. For dwe1__GetVariantIdResult the
    // input holds SessionID and VariantId, and what comes back is SessionID with its value and
    // VariantID as 0. The loop variable is called mm because m is the message.
    for (const WireShape::Member &mm : WireShape::parse(m.members))
        input += WireShape::member(mm, WireShape::Form::Written, mm.name == member.toStdString() ? sentAs.toStdString() : "");
    int error = SOAP_OK;
    QCOMPARE(QString::fromStdString(rewrite(m, "<" + m.element() + ">" + input + "</" + m.element() + ">", &error)),
             QString::fromStdString(writtenWithDefault(m, member.toStdString())));
    // The unknown element must be passed over quietly; a reader that rejected it would fail here
    // even with the right text.
    QCOMPARE(error, SOAP_OK);
}

// Each row gives the children without the message element, which the test adds. Where an error is
// expected the written column stays empty, because the test does not look at the output then.
void tst_SoapMessages::positionalMessageTakesChildrenInOrder_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("written"); // the message's children as written back
    QTest::addColumn<int>("error");

    // Path is the sole member, so the first child fills it and the second finds no member left.
    QTest::newRow("path under any name, second child skipped")
        << "root1__GetPathResponse" << "<whatever>/p</whatever><second>x</second>" << "<Path>/p</Path>" << SOAP_OK;
    // A child's namespace counts as little as its name.
    QTest::newRow("path name under any name") << "root1__GetPath" << "<x:n xmlns:x=\"urn:x\">a</x:n>"
                                              << "<PathName>a</PathName>" << SOAP_OK;
    // The reader cannot see that a child is missing. The children a, b and d fill the first three
    // members in turn, so "act", meant as the action ID, ends up in textResult and actionID stays
    // empty, all without an error. A sender must therefore send each place.
    QTest::newRow("missing middle element shifts the later ones")
        << "oex1__userInteractionResult" << "<a>s</a><b>3</b><d>act</d>"
        << "<sessionID>s</sessionID><choiceID>3</choiceID><textResult>act</textResult><actionID/>" << SOAP_OK;
    // The second place is choiceID, an integer. Since the place alone decides the member, a child
    // that does not fit its type is an error and is not offered to the next member.
    QTest::newRow("text where a number stands fails")
        << "oex1__userInteractionResult" << "<a>s</a><b>three</b>" << "" << SOAP_TYPE;
    QTest::newRow("two children of four")
        << "omsimodule20__userInteractionResult" << "<sessionID>s</sessionID><choiceID>2</choiceID>"
        << "<sessionID>s</sessionID><choiceID>2</choiceID><textResult/><actionID/>" << SOAP_OK;
    // The four members without a child get their defaults. The title and the message are written
    // empty and choiceSet as 0, while texts is a null pointer and leaves no element at all.
    QTest::newRow("three children of seven")
        << "oee1__userInteraction" << "<a>x</a><b>1</b><c>2</c>"
        << "<actionID>x</actionID><dialogCode>1</dialogCode><dialogType>2</dialogType><dialogTitle/><dialogMessage/>"
           "<choiceSet>0</choiceSet>"
        << SOAP_OK;
    // The nil child uses up the turn of texts, so the seventh child reaches choiceSet and gives 5.
    // This is how a sender leaves out an array or a structure without moving what follows.
    QTest::newRow("nil texts keep the position of choiceSet")
        << "omsiclient20__userInteraction"
        << "<a>x</a><b>1</b><c>2</c><d>t</d><e>m</e><f xsi:nil=\"true\"/><g>5</g>"
        << "<actionID>x</actionID><dialogCode>1</dialogCode><dialogType>2</dialogType><dialogTitle>t</dialogTitle>"
           "<dialogMessage>m</dialogMessage><choiceSet>5</choiceSet>"
        << SOAP_OK;
    // Two nil children in a row hold the places of the phone information and the update
    // information. Both stay null and are not written back, and the fourth child still reaches the
    // flag.
    QTest::newRow("nil update information keeps the flag in place")
        << "omsiclient20__getPhoneInfoResult" << "<a>x</a><b xsi:nil=\"true\"/><c xsi:nil=\"true\"/><d>true</d>"
        << "<actionID>x</actionID><updateInformationIncluded>true</updateInformationIncluded>" << SOAP_OK;
    QTest::newRow("action failed with only its action id")
        << "omsiclient20__actionFailed" << "<actionID>x</actionID>"
        << "<actionID>x</actionID><resultCode>0</resultCode><description/>" << SOAP_OK;
    // The extra children are skipped whole, including the element nested in the last one.
    QTest::newRow("children past the last member skipped")
        << "omsiclient20__loginResult" << "<a>x</a><b>s</b><c>extra</c><d><e>nested</e></d>"
        << "<actionID>x</actionID><sessionID>s</sessionID>" << SOAP_OK;
    // In SOAP this mark obliges the receiver to process the element or to fail, so a child that no
    // member takes may not be skipped when it carries the mark.
    QTest::newRow("extra child with mustUnderstand fails")
        << "omsiclient20__loginResult" << "<a>x</a><b>s</b><c SOAP-ENV:mustUnderstand=\"1\">extra</c>" << ""
        << SOAP_MUSTUNDERSTAND;
    // Being surplus is not enough to be skipped: an element from the envelope's own namespace at
    // this place ends the read with a tag mismatch.
    QTest::newRow("extra child in the envelope namespace fails")
        << "omsiclient20__loginResult" << "<a>x</a><b>s</b><SOAP-ENV:c>extra</SOAP-ENV:c>" << "" << SOAP_TAG_MISMATCH;
    // Here the contrast is a message read by name. The SessionID inside Unknown goes with its
    // parent and does not count as the member, which therefore stays empty. The child after the
    // skipped one is read as usual and gives 4.
    QTest::newRow("a by-name message skips what no member takes")
        << "dwe1__CheckVersionResult" << "<Unknown><SessionID>inner</SessionID></Unknown><InstallPacketID>4</InstallPacketID>"
        << "<SessionID/><NewerVersionAvailable>0</NewerVersionAvailable><InstallPacketID>4</InstallPacketID>"
           "<InstallPacketVersion/><InstallPacketDescription/><InstallPacketSize>0</InstallPacketSize>"
        << SOAP_OK;
}

// Runs one row of children through the message and compares first the error and then, for a read
// that should succeed, the complete output.
void tst_SoapMessages::positionalMessageTakesChildrenInOrder()
{
    QFETCH(QString, message);
    QFETCH(QString, children);
    QFETCH(QString, written);
    QFETCH(int, error);
    const MessageShape &m = ::message(message);
    const std::string tag = m.element();
    int readError = SOAP_OK;
    // The row's children are put into the right message element, so a failure comes from the
    // children and not from the element. Rows may use the prefixes xsi and SOAP-ENV without
    // declaring them; other prefixes, like x in the second row, are declared in the row itself.
    const std::string out = rewrite(m, "<" + tag + ">" + children.toStdString() + "</" + tag + ">", &readError);
    QCOMPARE(readError, error);
    // After an expected failure there is no promise about what rewrite returns, so the text is
    // left unchecked.
    if (error == SOAP_OK)
        QCOMPARE(QString::fromStdString(out), QString::fromStdString("<" + tag + ">" + written.toStdString() + "</" + tag + ">"));
}

void tst_SoapMessages::missingPointerMovesLaterChildrenForward()
{
    // Without its update information the flag's element is offered to the update information:
    // the flag never takes it, so the message either fails or arrives with the flag false.
    const MessageShape &m = message("omsiclient20__getPhoneInfoResult");
    // No local variable is called message in this test, so the function was reached above without
    // the leading colons.
    const std::string tag = m.element();
    int error = SOAP_OK;
    // The first child goes to the action ID and the second, with its modelName, to the phone
    // information. The third was meant as the flag but stands in the place of the update
    // information, and no child is left for the flag.
    const std::string out =
        rewrite(m, "<" + tag + "><a>x</a><b><modelName>m</modelName></b><c>true</c></" + tag + ">", &error);
    // If the read succeeds, the flag must be written with its default. If it fails, the test does
    // not ask for a particular error.
    if (error == SOAP_OK)
        QVERIFY2(out.find("<updateInformationIncluded>false</updateInformationIncluded>") != std::string::npos, out.c_str());
    // Holds for both outcomes: the value true from the third child must not turn up in the flag,
    // not even in what a failed read returns.
    QVERIFY(out.find("<updateInformationIncluded>true") == std::string::npos);
}

// Each row is offered to prt1__FreePort, so just the namespace and the local name of the outer
// element decide the result.
void tst_SoapMessages::messageElementIsMatchedByNamespace_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("error");
    // The namespace comes from the program's own constant, so the rows that should match follow it
    // if it changes.
    const QString uri = ZslServiceNames::PortManager;
    // The row declares no namespace: the prefix prt1 is already known to the reader.
    QTest::newRow("table prefix") << "<prt1:FreePort><Port>1</Port></prt1:FreePort>" << SOAP_OK;
    // The prefix is only a local abbreviation. A sender may choose another one as long as it is
    // bound to the same URI.
    QTest::newRow("other prefix, same URI")
        << "<p:FreePort xmlns:p=\"" + uri + "\"><Port>1</Port></p:FreePort>" << SOAP_OK;
    // The default namespace also covers the child, so Port is here in the port manager's
    // namespace, while in the rows above it has none. It is taken in both cases.
    QTest::newRow("default namespace") << "<FreePort xmlns=\"" + uri + "\"><Port>1</Port></FreePort>" << SOAP_OK;
    // The local name is right and the prefix is known, but it belongs to the root service. That
    // service has a GetService of its own just as the port manager does, so local names alone
    // would not keep the interfaces apart.
    QTest::newRow("prefix of another interface") << "<root1:FreePort><Port>1</Port></root1:FreePort>" << SOAP_TAG_MISMATCH;
    QTest::newRow("unknown URI") << "<p:FreePort xmlns:p=\"urn:other\"><Port>1</Port></p:FreePort>" << SOAP_TAG_MISMATCH;
    // The URI is compared in full, host included; a matching path at its end is not enough.
    QTest::newRow("URI with another host")
        << "<p:FreePort xmlns:p=\"http://other.example/servicelayer/portmanager1/\"><Port>1</Port></p:FreePort>"
        << SOAP_TAG_MISMATCH;
    // An element without a namespace is refused, although the child elements inside a message are
    // accepted without one.
    QTest::newRow("no namespace") << "<FreePort><Port>1</Port></FreePort>" << SOAP_TAG_MISMATCH;
    // Namespace and beginning of the name are right, which shows that the local name is compared
    // to its end.
    QTest::newRow("the response") << "<prt1:FreePortResponse><Result>1</Result></prt1:FreePortResponse>"
                                  << SOAP_TAG_MISMATCH;
}

// A wrong outer element must be reported as a mismatch and not read as an empty message with Port
// 0, which would look like a valid call.
void tst_SoapMessages::messageElementIsMatchedByNamespace()
{
    QFETCH(QString, element);
    QFETCH(int, error);
    int readError = SOAP_OK;
    const std::string out = rewrite(message("prt1__FreePort"), element.toStdString(), &readError);
    QCOMPARE(readError, error);
    // The expected text is the same for each row that succeeds: whatever prefix the sender chose,
    // the writer uses the one from its own table.
    if (error == SOAP_OK)
        QCOMPARE(QString::fromStdString(out), QString("<prt1:FreePort><Port>1</Port></prt1:FreePort>"));
}

// Provides main() without creating an application object, which these tests do not need as they
// work on text in memory. The moc file has to be included after it, because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_SoapMessages)
#include "tst_soap_messages.moc"
