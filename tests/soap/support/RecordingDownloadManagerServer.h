#pragma once
// Stands in for the download manager (dwn1) in tests of the handler's client proxy: records every
// call that reaches it (CallRecorder) and answers each with the fixed values of CallRecorder.
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerDownloadManager1Service.h"

class RecordingDownloadManagerServer : public ZerloServiceLayerDownloadManager1Service, public CallRecorder
{
public:
    RecordingDownloadManagerServer()
        : ZerloServiceLayerDownloadManager1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    int Login(int Application, const std::string &UserName, const std::string &Password, const std::string &CallbackUrl,
              int Flags, int &Result) override
    {
        return ZSL_ANSWER("Login", Result, Application, UserName, Password, CallbackUrl, Flags);
    }

    int Login2(int Application, const std::string &UserName, const std::string &Password,
               const std::string &CallbackUrl, const std::string &ZolUrl, const std::string &DorvaUrl, int Flags,
               int &Result) override
    {
        return ZSL_ANSWER("Login2", Result, Application, UserName, Password, CallbackUrl, ZolUrl, DorvaUrl, Flags);
    }

    int Login3(int Application, const std::string &UserName, const std::string &Password,
               const std::string &CallbackUrl, int ActionId, const std::string &ZolUrl, const std::string &DorvaUrl,
               int Flags, int &Result) override
    {
        return ZSL_ANSWER("Login3", Result, Application, UserName, Password, CallbackUrl, ActionId, ZolUrl, DorvaUrl,
                      Flags);
    }

    int Logout(const std::string &SessionID, int &Result) override { return ZSL_ANSWER("Logout", Result, SessionID); }

    int GetUserGroups(const std::string &CallbackUrl, int Flags, int &Result) override
    {
        return ZSL_ANSWER("GetUserGroups", Result, CallbackUrl, Flags);
    }

    int CheckVersion(const std::string &SessionID, int InstallPacketType, const std::string &InstallPacketVersion,
                     int Flags, int &Result) override
    {
        return ZSL_ANSWER("CheckVersion", Result, SessionID, InstallPacketType, InstallPacketVersion, Flags);
    }

    int Download(const std::string &SessionID, int InstallPacketID, int Flags, int &Result) override
    {
        return ZSL_ANSWER("Download", Result, SessionID, InstallPacketID, Flags);
    }

    int Install(const std::string &SessionID, int InstallPacketID, int Flags, int &Result) override
    {
        return ZSL_ANSWER("Install", Result, SessionID, InstallPacketID, Flags);
    }

    int GetVariantId(const std::string &SessionID, const std::string &ProductCode, const std::string &ProductType,
                     int Flags, int &Result) override
    {
        return ZSL_ANSWER("GetVariantId", Result, SessionID, ProductCode, ProductType, Flags);
    }

    int DownloadVariantPackage(const std::string &SessionID, const std::string &ProductCode,
                               const std::string &ProductType, const std::string &DownloadDir, int Options,
                               int &Result) override
    {
        return ZSL_ANSWER("DownloadVariantPackage", Result, SessionID, ProductCode, ProductType, DownloadDir, Options);
    }

    int ReportUpdateStatus3(const std::string &SessionId, const std::string &OmsiModuleSessionId,
                            const std::string &UserSiteLanguageId, int TimeStamp, const std::string &IP,
                            const std::string &ApplicationName, const std::string &ApplicationVersion,
                            const std::string &ApplicationVendorName, const std::string &ProductType,
                            const std::string &ProductCode, const std::string &Imei,
                            const std::string &ActionDescription, const std::string &FlashDevice, int Duration,
                            const std::string &FirmwareVersionOld, const std::string &FirmwareVersionNew,
                            const std::string &LanguagePackageOld, const std::string &LanguagePackageNew, int Uri,
                            const std::string &UriDescription, const std::string &ApiError,
                            const std::string &ApiErrorText, const std::string &DebugField,
                            const std::string &BasicProductCode, const std::string &Hwid, const std::string &Imsi,
                            const std::string &FwGrading, const std::string &RdInfo, const std::string &CurrentMode,
                            const std::string &TargetMode, int DownloadDuration, int UpdateDuration,
                            const std::string &Ext1, const std::string &Ext2, const std::string &Ext3, int SendLogFiles,
                            int &Result) override
    {
        return ZSL_ANSWER("ReportUpdateStatus3", Result, SessionId, OmsiModuleSessionId, UserSiteLanguageId, TimeStamp, IP,
                      ApplicationName, ApplicationVersion, ApplicationVendorName, ProductType, ProductCode, Imei,
                      ActionDescription, FlashDevice, Duration, FirmwareVersionOld, FirmwareVersionNew,
                      LanguagePackageOld, LanguagePackageNew, Uri, UriDescription, ApiError, ApiErrorText, DebugField,
                      BasicProductCode, Hwid, Imsi, FwGrading, RdInfo, CurrentMode, TargetMode, DownloadDuration,
                      UpdateDuration, Ext1, Ext2, Ext3, SendLogFiles);
    }

    int ReportUpdateStatus3Simple(
        const std::string &UserName, const std::string &Password, const std::string &CallbackUrl,
        const std::string &ZolUrl, const std::string &DorvaUrl, int Flags, const std::string &SessionId,
        const std::string &OmsiModuleSessionId, const std::string &UserSiteLanguageId, int TimeStamp,
        const std::string &IP, const std::string &ApplicationName, const std::string &ApplicationVersion,
        const std::string &ApplicationVendorName, const std::string &ProductType, const std::string &ProductCode,
        const std::string &Imei, const std::string &ActionDescription, const std::string &FlashDevice, int Duration,
        const std::string &FirmwareVersionOld, const std::string &FirmwareVersionNew,
        const std::string &LanguagePackageOld, const std::string &LanguagePackageNew, int Uri,
        const std::string &UriDescription, const std::string &ApiError, const std::string &ApiErrorText,
        const std::string &DebugField, const std::string &BasicProductCode, const std::string &Hwid,
        const std::string &Imsi, const std::string &FwGrading, const std::string &RdInfo,
        const std::string &CurrentMode, const std::string &TargetMode, int DownloadDuration, int UpdateDuration,
        const std::string &Ext1, const std::string &Ext2, const std::string &Ext3, int SendLogFiles,
        int &Result) override
    {
        return ZSL_ANSWER("ReportUpdateStatus3Simple", Result, UserName, Password, CallbackUrl, ZolUrl, DorvaUrl, Flags,
                      SessionId, OmsiModuleSessionId, UserSiteLanguageId, TimeStamp, IP, ApplicationName,
                      ApplicationVersion, ApplicationVendorName, ProductType, ProductCode, Imei, ActionDescription,
                      FlashDevice, Duration, FirmwareVersionOld, FirmwareVersionNew, LanguagePackageOld,
                      LanguagePackageNew, Uri, UriDescription, ApiError, ApiErrorText, DebugField, BasicProductCode,
                      Hwid, Imsi, FwGrading, RdInfo, CurrentMode, TargetMode, DownloadDuration, UpdateDuration, Ext1,
                      Ext2, Ext3, SendLogFiles);
    }

    int CancelDownload(const std::string &SessionID, int &Result) override
    {
        return ZSL_ANSWER("CancelDownload", Result, SessionID);
    }

    int CompareVersions(const std::string &Version1, const std::string &Version2, int &Result) override
    {
        return ZSL_ANSWER("CompareVersions", Result, Version1, Version2);
    }

    int GetVariantPackagesInfo(const std::string &SessionID, const std::string &TypeId, const std::string &ProductCode,
                               const std::string &MinimumSoftwareVersion, int Options, int DowngradeEnabled,
                               int ShowNewest, int &Result) override
    {
        return ZSL_ANSWER("GetVariantPackagesInfo", Result, SessionID, TypeId, ProductCode, MinimumSoftwareVersion, Options,
                      DowngradeEnabled, ShowNewest);
    }

    int DownloadVariantPackage2(const std::string &SessionID, int DorvaReleaseId, int DorvaVariantPackageId,
                                const std::string &DownloadDir, int Options, int &Result) override
    {
        return ZSL_ANSWER("DownloadVariantPackage2", Result, SessionID, DorvaReleaseId, DorvaVariantPackageId, DownloadDir,
                      Options);
    }

    int DownloadVariantPackage3(const std::string &SessionID, const std::string &ProductCode,
                                const std::string &ProductType, const std::string &SwVersion,
                                const std::string &DownloadDir, int Options, int &Result) override
    {
        return ZSL_ANSWER("DownloadVariantPackage3", Result, SessionID, ProductCode, ProductType, SwVersion, DownloadDir,
                      Options);
    }

    int GetListOfTplFiles(const std::string &SessionID, const std::string &DownloadDir, int Options,
                          int &Result) override
    {
        return ZSL_ANSWER("GetListOfTplFiles", Result, SessionID, DownloadDir, Options);
    }

    int GetCandidateTplFiles(const std::string &SessionID, const std::string &TypeId, const std::string &DownloadDir,
                             int Options, int &Result) override
    {
        return ZSL_ANSWER("GetCandidateTplFiles", Result, SessionID, TypeId, DownloadDir, Options);
    }

    int SetProxy(int AccessType, const std::string &ProxyURL, const std::string &ProxyBypass, int &Result) override
    {
        return ZSL_ANSWER("SetProxy", Result, AccessType, ProxyURL, ProxyBypass);
    }
};
