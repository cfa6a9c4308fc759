#pragma once
// Stands in for the handler's server of the download-manager events (dwe1): records every callback
// that reaches a handler and, like the handler's own overrides, returns 0 without touching the
// reply, so the caller receives the reply the generated code prepared (a Result of 0, or the empty
// response).
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Service.h"

class RecordingDownloadEventsServer : public ZerloServiceLayerDownloadManagerEvents1Service, public CallRecorder
{
public:
    RecordingDownloadEventsServer()
        : ZerloServiceLayerDownloadManagerEvents1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    int ProgressReport(const std::string &SessionID, int ActivityCode, const std::string &ActivityName,
                       int ActivityProgress, int DownloadedSize, int & /*Result*/) override
    {
        return ZSL_RECORD("ProgressReport", SessionID, ActivityCode, ActivityName, ActivityProgress, DownloadedSize);
    }

    int ProgressReport2(const std::string &SessionID, int ActivityCode, const std::string &ActivityName,
                        int ActivityProgress, int DownloadedSize, int TotalSize, int & /*Result*/) override
    {
        return ZSL_RECORD("ProgressReport2", SessionID, ActivityCode, ActivityName, ActivityProgress, DownloadedSize,
                      TotalSize);
    }

    int ActionFailed(const std::string &SessionID, int Code, const std::string &Description, int & /*Result*/) override
    {
        return ZSL_RECORD("ActionFailed", SessionID, Code, Description);
    }

    int LoginResult(const std::string &SessionID, int & /*Result*/) override
    {
        return ZSL_RECORD("LoginResult", SessionID);
    }

    int Login2Result(const std::string &SessionID, int & /*Result*/) override
    {
        return ZSL_RECORD("Login2Result", SessionID);
    }

    int Login3Result(const std::string &SessionID, int ActionId, int & /*Result*/) override
    {
        return ZSL_RECORD("Login3Result", SessionID, ActionId);
    }

    int LogoutResult(const std::string &SessionID, int & /*Result*/) override
    {
        return ZSL_RECORD("LogoutResult", SessionID);
    }

    int GetUserGroupsResult(const std::string &SessionID, ZslArrayOfUserGroups *UserGroups, int & /*Result*/) override
    {
        return ZSL_RECORD("GetUserGroupsResult", SessionID, UserGroups);
    }

    int CheckVersionResult(const std::string &SessionID, int NewerVersionAvailable, int InstallPacketID,
                           const std::string &InstallPacketVersion, const std::string &InstallPacketDescription,
                           int InstallPacketSize, int & /*Result*/) override
    {
        return ZSL_RECORD("CheckVersionResult", SessionID, NewerVersionAvailable, InstallPacketID, InstallPacketVersion,
                      InstallPacketDescription, InstallPacketSize);
    }

    int DownloadResult(const std::string &SessionID, int InstallPacketID, int & /*Result*/) override
    {
        return ZSL_RECORD("DownloadResult", SessionID, InstallPacketID);
    }

    int InstallResult(const std::string &SessionID, int InstallPacketID, int & /*Result*/) override
    {
        return ZSL_RECORD("InstallResult", SessionID, InstallPacketID);
    }

    int GetVariantIdResult(const std::string &SessionID, int VariantID, int & /*Result*/) override
    {
        return ZSL_RECORD("GetVariantIdResult", SessionID, VariantID);
    }

    int DownloadVariantPackageResult(const std::string &SessionID, const std::string &VplFileName, int VariantId,
                                     int & /*Result*/) override
    {
        return ZSL_RECORD("DownloadVariantPackageResult", SessionID, VplFileName, VariantId);
    }

    int ReportUpdateStatus3Result(const std::string &SessionID, int TransactionId, int Status,
                                  int & /*Result*/) override
    {
        return ZSL_RECORD("ReportUpdateStatus3Result", SessionID, TransactionId, Status);
    }

    int GetCandidateTplFilesResult(const std::string &SessionID, ZslArrayOfStrings *TplCandidateList,
                                   int & /*Result*/) override
    {
        return ZSL_RECORD("GetCandidateTplFilesResult", SessionID, TplCandidateList);
    }

    int GetListOfTplFilesResult(const std::string &SessionID, ZslArrayOfStrings *TplList, int & /*Result*/) override
    {
        return ZSL_RECORD("GetListOfTplFilesResult", SessionID, TplList);
    }

    int DownloadVariantPackage2Result(const std::string &SessionID, const std::string &file, int & /*Result*/) override
    {
        return ZSL_RECORD("DownloadVariantPackage2Result", SessionID, file);
    }

    int GetVariantPackagesInfoResult(const std::string &SessionID, ZslArrayOfVariantPackageInfo *VariantPackagesInfo,
                                     int ShowNewest, int & /*Result*/) override
    {
        return ZSL_RECORD("GetVariantPackagesInfoResult", SessionID, VariantPackagesInfo, ShowNewest);
    }
};
