#include "RootService.h"

#include "CaughtFailure.h"
#include "DebugTraceScope.h"
#include "DownloadService.h"
#include "Exceptions/BadParamException.h"
#include "Exceptions/LibraryLoadException.h"
#include "Exceptions/NotInitializedException.h"
#include "Exceptions/VersionInfoNotFoundException.h"
#include "Exceptions/ZslLoadException.h"
#include "OmsiService.h"
#include "PortManagerProxy.h"
#include "RootProxy.h"
#include "ZslCallback.h"

#include "FileVersionReader.h"
#include "ProcessTable.h"
#include "Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The loader's results this class tells apart.
constexpr int NothingLoaded = -11;
constexpr int AnotherLoaderRuns = -9;

const QString LoaderLibrary = QStringLiteral("zsl_loader");
// How a host process that the loader started names its first client on its command line.
const char HostClientOption[] = "--client";

} // namespace

RootService::RootService(const QString &language, ZslCallback *callback, QObject *parent)
    : AbstractService(parent)
    , callback_(callback)
    , language_(language)
{
    ZSL_TRACE(RootService);
    setFlag(Constructed);
    if (callback)
        connect(callback, &ZslCallback::cancelDownloadSignal, this, &RootService::cancelDownload,
                Qt::DirectConnection);
}

RootService::~RootService()
{
    ZSL_TRACE(RootService);
    // Each step on its own: one that fails leaves the others to run.
    releaseStep(zslTrace_, [this] { releaseDownloadService(); });
    releaseStep(zslTrace_, [this] { releaseOmsiService(); });
    releaseStep(zslTrace_, [this] {
        delete static_cast<PortManagerProxy *>(portManagerProxy_);
        portManagerProxy_ = nullptr;
    });
    releaseStep(zslTrace_, [this] {
        delete static_cast<RootProxy *>(rootProxy_);
        rootProxy_ = nullptr;
    });

    // Only what this handler's own load loaded, and only if nobody else uses it.
    bool serviceLayerStays = false;
    if (rootPort_ > 0) {
        serviceLayerStays = true;
        releaseStep(zslTrace_, [this, &serviceLayerStays] {
            if (zslGetReferenceCount() != 1)
                throw ZslLoadException(AnotherLoaderRuns, ZslLoadException::Unload);
            zslUnload();
            serviceLayerStays = false;
        });
    }
    // A service layer that still runs needs its libraries: they stay loaded.
    releaseLibraries(!serviceLayerStays);
}

void RootService::releaseStep(const DebugTraceScope &zslTrace_, const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        ZSL_LOG_CAUGHT();
    }
}

void RootService::releaseLibraries(bool unload)
{
    ZSL_TRACE(RootService);
    for (auto it = libraries_.begin(); it != libraries_.end(); ++it) {
        const QString name = it.key();
        QLibrary *library = it.value();
        releaseStep(zslTrace_, [&] {
            if (unload && library) {
                if (library->unload())
                    ZSL_LOG_INFO(QStringLiteral("Unloaded %1 library succesfully").arg(name));
                else
                    ZSL_LOG_WARNING(QStringLiteral("Failed to unload %1 library").arg(name));
            }
            // Without unload() the library stays loaded when its object goes.
            delete library;
        });
    }
    libraries_.clear();
}

QString RootService::getZslLoaderFilePathWithoutSuffix()
{
    ZSL_TRACE_STATIC(RootService);
    QString path = ZslPlatform::Registry::open()->stringValue(QString::fromLatin1(RegistryKey),
                                                              QStringLiteral("InstPath"));
    if (!path.isEmpty()) {
        path = QDir::fromNativeSeparators(path);
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    }
    ZSL_LOG_INFO(QStringLiteral("loader path:%1").arg(path));
    return path;
}

QString RootService::installationFolder() const
{
    ZSL_TRACE(RootService);
    if (installationFolder_.isEmpty())
        throw LibraryLoadException(tr("The service layer's installation folder is not set (value InstPath of %1)")
                                       .arg(QString::fromLatin1(RegistryKey)));
    // A relative folder would be taken from wherever the host happened to start.
    if (QDir::isRelativePath(installationFolder_))
        throw LibraryLoadException(
            tr("The service layer's installation folder must be an absolute path (value InstPath of %1): %2")
                .arg(QString::fromLatin1(RegistryKey), installationFolder_));
    return installationFolder_;
}

void RootService::initialize()
{
    ZSL_TRACE(RootService);
    if (hasFlag(Initialized))
        return;
    if (installationFolder_.isEmpty())
        installationFolder_ = getZslLoaderFilePathWithoutSuffix();
    installationFolder(); // none: nothing is loaded
    for (const char *name : {"iconv", "zlib1", "libxml2", "zsl_loader"})
        loadLibrary(QString::fromLatin1(name));

    if (rootPort_ <= 0) {
        killZSLHostProcess();
        zslLoad();
        if (zslGetReferenceCount() > 1) {
            // Another client holds this service layer, which the handler does not share. Its own
            // reference goes back first, so that it does not keep the service layer running.
            releaseStep(zslTrace_, [this] { zslUnload(); });
            throw ZslLoadException(AnotherLoaderRuns, ZslLoadException::Load);
        }
    }
    if (!rootProxy_)
        rootProxy_ = new RootProxy(rootPort_);
    if (!portManagerProxy_)
        portManagerProxy_ = new PortManagerProxy(rootProxy_->getIPPortManager());
    setFlag(Initialized);
}

void RootService::loadLibrary(const QString &name)
{
    ZSL_TRACE(RootService);
    const QString path = installationFolder() + name;
    auto *library = new QLibrary(path);
    if (!library->load()) {
        const QString error = library->errorString();
        delete library;
        ZSL_LOG_WARNING(QStringLiteral("Can't load %1 due to error %2").arg(path, error));
        throw LibraryLoadException(error);
    }
    delete static_cast<QLibrary *>(libraries_.value(name)); // an earlier load's object; the library stays
    libraries_.insert(name, library);
    ZSL_LOG_INFO(QStringLiteral("Library %1 loaded").arg(path));
}

void RootService::killZSLHostProcess()
{
    ZSL_TRACE(RootService);
    // A host process runs for its clients: one is stale only when the loader knows of none. A
    // count that the loader cannot give means that none is ended.
    const int clients = referenceCount();
    if (clients > 0) {
        ZSL_LOG_INFO(QStringLiteral("No host process ended: the service layer has %1 client(s)").arg(clients));
        return;
    }
    if (clients < 0 && clients != NothingLoaded) {
        ZSL_LOG_WARNING(QStringLiteral("No host process ended: the reference count cannot be read (%1)").arg(clients));
        return;
    }

    // Only one of this user's, started from this installation.
    const QString folder = QDir(installationFolder()).canonicalPath();
    const std::unique_ptr<ZslPlatform::ProcessTable> processes = ZslPlatform::ProcessTable::open();
    for (const ZslPlatform::ProcessTable::Entry &entry : processes->list()) {
        if (entry.pid == 0 || entry.moduleName != QLatin1String(HostProcessName))
            continue;
        if (folder.isEmpty() || QFileInfo(entry.executablePath).path() != folder)
            continue;
        // The loader's count above is that of one state folder, and another session of this
        // user may keep its state in another. The host itself says whether it serves clients of
        // the loader: one started for a client names it on its command line and ends by itself
        // once the last has gone, so it is never stale here, whatever this loader knows.
        if (processes->arguments(entry).contains(QLatin1String(HostClientOption))) {
            ZSL_LOG_INFO(QStringLiteral("Host process %1 not ended: it serves clients of the loader").arg(entry.pid));
            continue;
        }
        if (processes->terminate(entry))
            ZSL_LOG_INFO(QStringLiteral("Ended the stale host process %1").arg(entry.pid));
        else
            ZSL_LOG_WARNING(QStringLiteral("Could not end the stale host process %1").arg(entry.pid));
        return;
    }
}

QFunctionPointer RootService::loaderFunction(const char *name, const QString &missing) const
{
    ZSL_TRACE(RootService);
    QLibrary *loader = libraries_.value(LoaderLibrary);
    if (!loader)
        throw LibraryLoadException(tr("Error, libary %1 is not loaded").arg(LoaderLibrary));
    const QFunctionPointer function = loader->resolve(name);
    if (!function)
        throw LibraryLoadException(missing.arg(LoaderLibrary));
    return function;
}

void RootService::zslLoad()
{
    ZSL_TRACE(RootService);
    const auto load = reinterpret_cast<LoadFunction>(loaderFunction("ZslLoad", tr("Failed to load %1 library")));
    const int result = load(0, 0, 0);
    if (result <= 0)
        throw ZslLoadException(result, ZslLoadException::Load);
    rootPort_ = result;
}

int RootService::referenceCount() const
{
    ZSL_TRACE(RootService);
    const auto count = reinterpret_cast<CountFunction>(
        loaderFunction("ZslGetReferenceCount", tr("Failed to load %1 library")));
    return count(0, 0);
}

int RootService::zslGetReferenceCount()
{
    ZSL_TRACE(RootService);
    const int result = referenceCount();
    if (result < 0)
        throw ZslLoadException(result, ZslLoadException::GetReferenceCount);
    return result;
}

void RootService::zslUnload()
{
    ZSL_TRACE(RootService);
    const auto unload = reinterpret_cast<UnloadFunction>(loaderFunction("ZslUnload", tr("Failed to unload %1 library")));
    const int result = unload(rootPort_, 0);
    if (result < 0)
        throw ZslLoadException(result, ZslLoadException::Unload);
    rootPort_ = 0;
}

OmsiService *RootService::omsiService()
{
    ZSL_TRACE(RootService);
    if (!hasFlag(Initialized))
        throw NotInitializedException(tr("Root service is not yet initialized, can not get omsi service"));
    if (!callback_)
        throw BadParamException(tr("ZslCallback is NULL"));
    if (!omsiService_) {
        DlZslUserGroup group;
        getUserGroups(group);
        group.print();
        try {
            omsiPort_ = portManagerProxy_->getPort();
            omsiExPort_ = portManagerProxy_->getPort();
            const QString url = rootProxy_->getOmsiModule20();
            omsiService_ = new OmsiService(url, omsiPort_, omsiExPort_, callback_, group, language_);
        } catch (...) {
            // A service that failed to be made has stopped its servers already.
            freePort(omsiPort_);
            freePort(omsiExPort_);
            throw;
        }
        // Stored before it is initialized: one that fails stays, uninitialized, until the release.
        omsiService_->initialize();
    }
    return omsiService_;
}

DownloadService *RootService::downloadService()
{
    ZSL_TRACE(RootService);
    if (!hasFlag(Initialized))
        throw NotInitializedException(tr("Root service is not yet initialized, can not get download service"));
    // Only this (the facade's) thread makes and releases the service; the host's cancel reads it
    // under the lock.
    if (!downloadService_) {
        downloadPort_ = portManagerProxy_->getPort();
        QMutexLocker locker(&mutex_);
        try {
            const QString url = rootProxy_->getDownloadManager();
            downloadService_ = new DownloadService(url, downloadPort_, callback_);
        } catch (...) {
            locker.unlock();
            freePort(downloadPort_);
            throw;
        }
        downloadService_->initialize();
        if (cancelRequested_) {
            cancelRequested_ = false;
            downloadService_->cancelDownload();
        }
    }
    return downloadService_;
}

void RootService::releaseDownloadService()
{
    ZSL_TRACE(RootService);
    DownloadService *service = nullptr;
    {
        QMutexLocker locker(&mutex_);
        service = downloadService_;
        downloadService_ = nullptr;
    }
    // Its events server stops with it; only then does its port go back, so that whoever leases
    // the port next does not find it still bound.
    delete service;
    freePort(downloadPort_);
}

void RootService::releaseOmsiService()
{
    ZSL_TRACE(RootService);
    releaseDownloadService();
    delete static_cast<OmsiService *>(omsiService_); // logs out, then stops its callback servers
    omsiService_ = nullptr;
    freePort(omsiPort_);
    freePort(omsiExPort_);
}

void RootService::freePort(int &port)
{
    ZSL_TRACE(RootService);
    if (port != 0 && portManagerProxy_)
        portManagerProxy_->freePort(port);
    port = 0;
}

void RootService::getUserGroups(DlZslUserGroup &group)
{
    ZSL_TRACE(RootService);
    DownloadService *service = downloadService();
    try {
        service->getUserGroups(group);
    } catch (...) {
        ZSL_LOG_CAUGHT(); // the phone service is then made with the group as it was
    }
}

bool RootService::getNetworkAddresses(QString &zolUrl, QString &dorvaUrl)
{
    ZSL_TRACE(RootService);
    DlZslUserGroup group;
    getUserGroups(group);
    group.print();
    zolUrl = group.zolUrl_;
    dorvaUrl = group.dorvaUrl_;
    return !zolUrl.isEmpty() && !dorvaUrl.isEmpty();
}

QString RootService::getZslVersion()
{
    ZSL_TRACE(RootService);
    const QString path = installationFolder() + QStringLiteral("zsl_version.dll");
    ZSL_LOG_INFO(QStringLiteral("GetZslVersion, dll's path is %1").arg(path));
    ZslPlatform::FileVersionInfo info;
    switch (ZslPlatform::FileVersionReader::open()->read(path, info)) {
    case ZslPlatform::FileVersionReader::Status::FileNotFound:
        ZSL_LOG_WARNING(QStringLiteral("Can't find %1").arg(path));
        throw LibraryLoadException(tr("Failed to find %1 library").arg(path));
    case ZslPlatform::FileVersionReader::Status::NoVersionData:
        ZSL_LOG_INFO(QStringLiteral("GetZslVersion, size is %1").arg(0));
        ZSL_LOG_WARNING(QStringLiteral("GetZslVersion, dwFileVersionInfoSize was not larger than zero"));
        throw VersionInfoNotFoundException(tr("Can't read version information from file %1").arg(path));
    case ZslPlatform::FileVersionReader::Status::Unreadable:
        throw VersionInfoNotFoundException(tr("Can't read version information from file %1").arg(path));
    case ZslPlatform::FileVersionReader::Status::Ok:
        break;
    }
    ZSL_LOG_INFO(QStringLiteral("GetZslVersion, size is %1").arg(info.dataSize()));
    const QString version = ZslPlatform::FileVersionInfo::toString(info.productVersion());
    ZSL_LOG_INFO(QStringLiteral("ZSL's version is %1").arg(version));
    return version;
}

void RootService::cancelDownload()
{
    ZSL_TRACE(RootService);
    QMutexLocker locker(&mutex_);
    if (!downloadRunning_) {
        // Kept, it would fail a later download, maybe hours later.
        ZSL_LOG_WARNING(QStringLiteral("Cancel ignored: no download is running"));
        return;
    }
    if (downloadService_)
        downloadService_->cancelDownload();
    else
        cancelRequested_ = true; // for the download service that this download is making
}

RootService::DownloadOperation::DownloadOperation(RootService &rootService)
    : rootService_(rootService)
{
    ZSL_TRACE(RootService::DownloadOperation);
    QMutexLocker locker(&rootService_.mutex_);
    rootService_.downloadRunning_ = true;
    rootService_.cancelRequested_ = false;
}

RootService::DownloadOperation::~DownloadOperation()
{
    ZSL_TRACE(RootService::DownloadOperation);
    QMutexLocker locker(&rootService_.mutex_);
    rootService_.downloadRunning_ = false;
    rootService_.cancelRequested_ = false;
    // A cancel that reached the download service after its download had ended (but before this
    // operation did) would otherwise wait there for the next download.
    if (rootService_.downloadService_)
        rootService_.downloadService_->forgetCancel();
}
