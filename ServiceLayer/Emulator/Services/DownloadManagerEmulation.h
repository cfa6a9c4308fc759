#pragma once
// The download manager (dwn1): answers each request at once with its Result and delivers the real
// result as a download-manager event (dwe1) to the URL named at login (GetUserGroups names its
// own). A running download can be cancelled through its session.
#include "Services/ServiceEmulation.h"

#include "soapZerloServiceLayerDownloadManager1Service.h"

class DownloadManagerEmulation : public ZerloServiceLayerDownloadManager1Service, public ServiceEmulation
{
public:
    DownloadManagerEmulation(const struct soap &master, EmulatorCore &core);

    int Login(int Application, const std::string &UserName, const std::string &Password,
              const std::string &CallbackUrl, int Flags, int &Result) override;
    int Login2(int Application, const std::string &UserName, const std::string &Password,
               const std::string &CallbackUrl, const std::string &ZolUrl, const std::string &DorvaUrl, int Flags,
               int &Result) override;
    int Login3(int Application, const std::string &UserName, const std::string &Password,
               const std::string &CallbackUrl, int ActionId, const std::string &ZolUrl, const std::string &DorvaUrl,
               int Flags, int &Result) override;
    int Logout(const std::string &SessionID, int &Result) override;
    int GetUserGroups(const std::string &CallbackUrl, int Flags, int &Result) override;
    int CheckVersion(const std::string &SessionID, int InstallPacketType, const std::string &InstallPacketVersion,
                     int Flags, int &Result) override;
    int Download(const std::string &SessionID, int InstallPacketID, int Flags, int &Result) override;
    int Install(const std::string &SessionID, int InstallPacketID, int Flags, int &Result) override;
    int DownloadVariantPackage(const std::string &SessionID, const std::string &ProductCode,
                               const std::string &ProductType, const std::string &DownloadDir, int Options,
                               int &Result) override;
    int CancelDownload(const std::string &SessionID, int &Result) override;

    // Recorded and refused with a fault: the handler never sends them.
    int GetVariantId(const std::string &, const std::string &, const std::string &, int, int &) override;
    int ReportUpdateStatus3(const std::string &, const std::string &, const std::string &, int, const std::string &,
                            const std::string &, const std::string &, const std::string &, const std::string &,
                            const std::string &, const std::string &, const std::string &, const std::string &, int,
                            const std::string &, const std::string &, const std::string &, const std::string &, int,
                            const std::string &, const std::string &, const std::string &, const std::string &,
                            const std::string &, const std::string &, const std::string &, const std::string &,
                            const std::string &, const std::string &, const std::string &, int, int,
                            const std::string &, const std::string &, const std::string &, int, int &) override;
    int ReportUpdateStatus3Simple(const std::string &, const std::string &, const std::string &, const std::string &,
                                  const std::string &, int, const std::string &, const std::string &,
                                  const std::string &, int, const std::string &, const std::string &,
                                  const std::string &, const std::string &, const std::string &, const std::string &,
                                  const std::string &, const std::string &, const std::string &, int,
                                  const std::string &, const std::string &, const std::string &, const std::string &,
                                  int, const std::string &, const std::string &, const std::string &,
                                  const std::string &, const std::string &, const std::string &, const std::string &,
                                  const std::string &, const std::string &, const std::string &, const std::string &,
                                  int, int, const std::string &, const std::string &, const std::string &, int,
                                  int &) override;
    int CompareVersions(const std::string &, const std::string &, int &) override;
    int GetVariantPackagesInfo(const std::string &, const std::string &, const std::string &, const std::string &, int,
                               int, int, int &) override;
    int DownloadVariantPackage2(const std::string &, int, int, const std::string &, int, int &) override;
    int DownloadVariantPackage3(const std::string &, const std::string &, const std::string &, const std::string &,
                                const std::string &, int, int &) override;
    int GetListOfTplFiles(const std::string &, const std::string &, int, int &) override;
    int GetCandidateTplFiles(const std::string &, const std::string &, const std::string &, int, int &) override;
    int SetProxy(int, const std::string &, const std::string &, int &) override;

private:
    /// Where a request's callbacks go (the session's callback URL) and the session id they carry.
    struct CallbackTarget
    {
        QString url;
        QString sessionId;
    };
    /// Sends a request's result, or its progress (false to end the course early), to the target.
    using Send = std::function<void(class CallbackSender &, const CallbackTarget &)>;
    using Steps = std::function<bool(class CallbackSender &, const CallbackTarget &)>;
    using SessionWork = std::function<void(const EmulatorScenario::Behaviour &, const CallbackTarget &)>;

    int login(const char *operation, const QJsonObject &args, const std::string &callbackUrl, int actionId, int &Result);
    /// The prologue that every request within a session shares: the common beginning
    /// (credentials, call number, the scenario's behaviour, its delay and fault), then the
    /// session. A request of an unknown session is answered with Result -1 and goes no further;
    /// otherwise `Result` is the scenario's answer (default 0) and `work` goes on with the
    /// request's behaviour and where its callbacks go.
    int serveInSession(const char *operation, const QJsonObject &args, const std::string &sessionId, int &Result,
                       const SessionWork &work);
    /// Defers a request's callbacks: the scenario's pause, `before` (may be empty), then its
    /// failure as ActionFailed or `result`, each as often as the scenario repeats it.
    void deferCourse(const EmulatorScenario::Behaviour &behaviour, const CallbackTarget &target, Steps before,
                     Send result);
    /// Defers a download (or variant download) of session `sessionId`: progress, the wait for a
    /// cancel, then the result. The download is registered at once, so that a cancel that comes
    /// before its first callback finds it.
    void deferDownload(const EmulatorScenario::Behaviour &behaviour, const CallbackTarget &target,
                       const QString &sessionId, Send result);
};
