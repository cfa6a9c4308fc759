#pragma once
// The handler's side of the service layer's life. initialize() loads the service layer's
// libraries from its installation folder, ends a stale host process, starts (or joins) the
// service layer through its loader, refuses to share it with another client, and makes the
// clients of the root service and the port manager. Afterwards it hands out the phone service
// and the download service, each made on first use with callback ports leased from the port
// manager, and passes the host's cancel on to the download service. The destructor releases
// everything and unloads the service layer if this handler loaded it and nobody else uses it.
//
// A service's ports go back to the port manager only after the service, and with it the
// callback servers that listened on them, is gone.
//
// The installation folder comes from the registry ("InstPath"); it is read once per object, so
// that the libraries, the version file and the host process are all looked for in one place.
#include "AbstractService.h"
#include "DebugTraceScope.h"
#include "ZslPointer.h"

#include "Containers/DlZslUserGroup.h"

#include <QLibrary>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>

class DownloadService;
class OmsiService;
class PortManagerProxy;
class RootProxy;
class ZslCallback;

class RootService : public AbstractService
{
    Q_OBJECT

public:
    /// The registry key of the service layer's folders.
    static constexpr const char *RegistryKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A";
    /// The service layer's host process, as its module is named.
    static constexpr const char *HostProcessName = "zsl_host_process.exe";

    RootService(const QString &language, ZslCallback *callback, QObject *parent = nullptr);
    ~RootService() override;

    /// Starts the service layer (see above); does nothing once it has succeeded.
    void initialize() override;

    /// The phone service, made, logged in and announced on first use (a service whose
    /// initialization failed stays, uninitialized, until this object goes).
    OmsiService *omsiService();
    /// Releases the download service, then the phone service.
    void releaseOmsiService();
    /// The download service, made on first use.
    DownloadService *downloadService();
    void releaseDownloadService();
    /// The user group, through the download service; a failure of the download service's read
    /// is logged and leaves `group` as it was.
    void getUserGroups(DlZslUserGroup &group);
    /// The user group's two addresses; true only when both are there.
    bool getNetworkAddresses(QString &zolUrl, QString &dorvaUrl);

    /// The service layer's product version ("1.2.0.13"), from its version file.
    QString getZslVersion();

    /// The installation folder as the registry names it, with "/" separators and one at the end;
    /// empty when the registry names none.
    static QString getZslLoaderFilePathWithoutSuffix();

    /// While an object of this class lives, a download operation of the facade runs: a cancel of
    /// the host counts only then (also while the download service is still being made). A cancel
    /// at any other time is logged and dropped, so that it cannot fail a later download.
    class DownloadOperation
    {
    public:
        explicit DownloadOperation(RootService &rootService);
        ~DownloadOperation();
        DownloadOperation(const DownloadOperation &) = delete;
        DownloadOperation &operator=(const DownloadOperation &) = delete;

    private:
        RootService &rootService_;
    };

private slots:
    /// The host's cancel (ZslCallback::sendCancelDownload), in the host's calling thread.
    void cancelDownload();

private:
    using LoadFunction = int (*)(int, int, int);
    using CountFunction = int (*)(int, int);
    using UnloadFunction = int (*)(int, int);

    /// The installation folder read at initialize(); LibraryLoadException when there is none or
    /// it is not an absolute path.
    QString installationFolder() const;
    void loadLibrary(const QString &name);
    void killZSLHostProcess();
    void zslLoad();
    int zslGetReferenceCount();
    /// The loader's reference count as it answers, error codes and all.
    int referenceCount() const;
    void zslUnload();
    /// The loader's function `name`; `missing` (with %1 the library's name) when it is not there.
    QFunctionPointer loaderFunction(const char *name, const QString &missing) const;
    /// Gives a leased port back (nothing for 0) and sets it to 0.
    void freePort(int &port);
    /// Unloads the libraries and forgets them; `unload` false only forgets them (they stay
    /// loaded, as a service layer still running from them needs).
    void releaseLibraries(bool unload);
    /// Runs one step of a release; a failure is logged (as `trace`'s) and ends only that step.
    static void releaseStep(const DebugTraceScope &trace, const std::function<void()> &step);

    int rootPort_ = 0; // the root port of this handler's own successful ZslLoad; 0 when it holds none
    ZslPointer<RootProxy> rootProxy_;
    ZslPointer<PortManagerProxy> portManagerProxy_;
    ZslPointer<OmsiService> omsiService_;       // deleted explicitly
    ZslPointer<DownloadService> downloadService_; // under mutex_; deleted explicitly
    ZslPointer<ZslCallback> callback_;
    int downloadPort_ = 0; // leased for the download service's events server; 0 when none
    int omsiPort_ = 0;     // for the OMSI client server
    int omsiExPort_ = 0;   // for the OMSI-extension events server
    QString language_;
    QMutex mutex_;                  // guards downloadService_ and the bookkeeping below against the host's cancel
    bool downloadRunning_ = false;  // a download operation of the facade runs (DownloadOperation)
    bool cancelRequested_ = false;  // a cancel of that operation came before its download service
    QMap<QString, ZslPointer<QLibrary>> libraries_; // loaded libraries by name; deleted explicitly
    QString installationFolder_;
};
