#pragma once
// The handler's link to the service layer's download manager: a client of its interface and, in
// a thread of its own, the server of the download manager's events on a leased port.
//
// A request only gets the status of its immediate answer; the download manager delivers the
// real result later as an event, which this object passes on as a signal (the download service
// pairs it with its outstanding request). Progress reports go straight to the host through the
// callback object. The object keeps no request state of its own.
//
//     DownloadManagerProxy proxy(url, callback);
//     proxy.startServer(port);        // events are served from here on
//     proxy.login(2100, zolUrl, dorvaUrl);
//     ... loginResultSignal(sessionId) arrives from the server thread ...
#include "AbstractProxy.h"
#include "Containers/DlCheckVersion.h"
#include "Containers/DlZslUserGroup.h"
#include "ZslCallback.h"
#include "ZslPointer.h"

#include "soapZerloServiceLayerDownloadManager1Proxy.h"
// The generated server's default handlers leave their parameters unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "soapZerloServiceLayerDownloadManagerEvents1Service.h"
#pragma GCC diagnostic pop

#include <QString>

#include <functional>
#include <string>

class DownloadManagerProxy final
    : public AbstractProxy<ZerloServiceLayerDownloadManager1Proxy, ZerloServiceLayerDownloadManagerEvents1Service>
{
    Q_OBJECT

public:
    DownloadManagerProxy(const QString &url, ZslCallback *callback);
    ~DownloadManagerProxy() override;

    // Requests. Each throws SoapCallException when its call fails (a URL off the loopback
    // interface counts as an unreachable peer), BadParamException when an argument cannot be
    // sent at all.
    void getUserGroups();
    void login(int productId, const QString &zolUrl, const QString &dorvaUrl);
    void logout(const QString &sessionId);
    void checkVersion(const QString &sessionId, int productId, const QString &version);
    void downloadPackage(const QString &sessionId, long installPacketId);
    void install(const QString &sessionId, long installPacketId);
    void downloadVariantPackage(const QString &sessionId, const QString &productCode, const QString &dorvaUrl);
    void cancelDownload(const QString &sessionId);

    /// The folder the download manager is told to store the variant packages of the user group
    /// with `dorvaUrl` in: <data folder>/zsl_service_module_00001/vpls/<name>, in this platform's
    /// form, where the name is the URL without what may carry a secret (its credentials, query,
    /// parameters after ";" and fragment, RedactedUrl), in lower case, without its scheme, "/"
    /// turned into "." and every other character but letters, digits, "-" and "_" into "_"
    /// ("https://Host/A/B" gives "host.a.b"). Where anything was left out, the name ends in "-"
    /// and 16 hex digits of the HMAC-SHA-256 of the whole URL, so that URLs that differ only there
    /// get folders of their own. Its key is the user's own, made once in the user's state folder
    /// (UserStateFolder, the file variant-folders.key); where it cannot be had, the reason is
    /// logged and a key of this run only is used. A name over 200 bytes is cut to 183 and ends in
    /// "-" and 16 hex digits of the SHA-256 of the whole name (of the HMAC of the whole URL where
    /// anything was left out).
    /// Throws BadParamException when the service layer's data folder is not set, or when the
    /// URL gives no usable name (empty, dots only, or containing "..").
    static QString variantPackageFolder(const QString &dorvaUrl);

    // Events of the download manager (the server thread calls them, one at a time).
    int ProgressReport(const std::string &SessionID, int ActivityCode, const std::string &ActivityName,
                       int ActivityProgress, int DownloadedSize, int &Result) override;
    int ProgressReport2(const std::string &SessionID, int ActivityCode, const std::string &ActivityName,
                        int ActivityProgress, int DownloadedSize, int TotalSize, int &Result) override;
    int ActionFailed(const std::string &SessionID, int Code, const std::string &Description, int &Result) override;
    int LoginResult(const std::string &SessionID, int &Result) override;
    int Login2Result(const std::string &SessionID, int &Result) override;
    int Login3Result(const std::string &SessionID, int ActionId, int &Result) override;
    int LogoutResult(const std::string &SessionID, int &Result) override;
    int GetUserGroupsResult(const std::string &SessionID, ZslArrayOfUserGroups *UserGroups, int &Result) override;
    int CheckVersionResult(const std::string &SessionID, int NewerVersionAvailable, int InstallPacketID,
                           const std::string &InstallPacketVersion, const std::string &InstallPacketDescription,
                           int InstallPacketSize, int &Result) override;
    int DownloadResult(const std::string &SessionID, int InstallPacketID, int &Result) override;
    int InstallResult(const std::string &SessionID, int InstallPacketID, int &Result) override;
    int GetVariantIdResult(const std::string &SessionID, int VariantID, int &Result) override;
    int DownloadVariantPackageResult(const std::string &SessionID, const std::string &VplFileName, int VariantId,
                                     int &Result) override;
    int ReportUpdateStatus3Result(const std::string &SessionID, int TransactionId, int Status, int &Result) override;
    int GetCandidateTplFilesResult(const std::string &SessionID, ZslArrayOfStrings *TplCandidateList,
                                   int &Result) override;
    int GetListOfTplFilesResult(const std::string &SessionID, ZslArrayOfStrings *TplList, int &Result) override;
    int DownloadVariantPackage2Result(const std::string &SessionID, const std::string &file, int &Result) override;
    int GetVariantPackagesInfoResult(const std::string &SessionID, ZslArrayOfVariantPackageInfo *VariantPackagesInfo,
                                     int ShowNewest, int &Result) override;

    /// Serves one incoming call; a call that cannot be read (say, a number too large for the
    /// wire's 32 bits) is answered with a fault by the generated server and logged here.
    int serve() override;

signals:
    void userGroupsReceivedSignal(const DlZslUserGroup &zslUserGroup);
    void loginResultSignal(const QString &sessionId);
    void logoutResultSignal(const QString &sessionId);
    void checkVersionResultSignal(const DlCheckVersion &version);
    void downloadResultSignal(const QString &sessionId, long installPacketId);
    void installResultSignal(const QString &sessionId, long installPacketId);
    void downloadVariantPackageResultSignal(const QString &sessionId);
    void actionFailedSignal(const QString &sessionId, long code, const QString &description);

protected:
    void run() override;

private:
    /// Sends one request: `soapCall` is the generated call; a failure becomes SoapCallException
    /// with `failure` (already translated).
    void send(const char *operation, const QString &failure,
              const std::function<int(ZerloServiceLayerDownloadManager1Proxy &, int &result)> &soapCall);
    /// Runs an event's work in the server thread; nothing it throws reaches the generated server.
    void handle(const char *event, const std::function<void()> &work);
    /// An install packet id as the wire's 32 bits carry it; BadParamException when it does not fit.
    static int wirePacketId(long installPacketId);

    ZslPointer<ZslCallback> callback_;
};
