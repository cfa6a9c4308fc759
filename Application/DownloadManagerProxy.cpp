#include "DownloadManagerProxy.h"

#include "Exceptions/BadParamException.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/ZsuException.h"
#include "RedactedUrl.h"
#include "Registry.h"
#include "UserStateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMessageAuthenticationCode>
#include <QMetaType>
#include <QRandomGenerator>

#include <climits>
#include <exception>
#include <functional>

namespace {

// The service layer's own registry key and the value that names its data folder.
const char ServiceLayerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A";
const char DataFolderValue[] = "AppData";
// Below the data folder: where the service layer's module keeps its variant packages.
const char VariantPackagesFolder[] = "zsl_service_module_00001/vpls";

// The variant-package folder's name, in bytes (it holds ASCII only), and the hash that ends a cut one.
constexpr qsizetype MaxFolderNameLength = 200;
constexpr qsizetype FolderNameHashLength = 16;
// The key of the hashes of what a folder name leaves out, kept beside the log for the user alone:
// anyone who can list the data folder sees the names, and must not be able to try guessed
// passwords against them.
const char FolderKeyFile[] = "variant-folders.key";
constexpr int FolderKeySize = 32;

// Install is the one request that asks for more than the default.
constexpr int DefaultFlags = 0;
constexpr int InstallFlags = 1;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

std::string wire(const QString &value)
{
    return value.toStdString();
}

// A key for this run of the program alone, for when the user's own cannot be had: names made
// with it still keep groups apart and hold nothing to try passwords against, but the next run
// names the same group's folder anew.
const QByteArray &runKey()
{
    static const QByteArray key = [] {
        QByteArray bytes(FolderKeySize, '\0');
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes;
    }();
    return key;
}

// The name of a group's variant-package folder, from its DORVA URL; empty when there is none.
// `folderKey` is asked only when a secret may have been left out.
QString variantFolderName(const QString &dorvaUrl, const std::function<QByteArray()> &folderKey)
{
    // Secrets, however the URL holds them, stay out of a folder name that anyone may read.
    const QString shown = RedactedUrl::of(dorvaUrl);
    QString name = shown.toLower();
    name.remove(QStringLiteral("https://"));
    name.remove(QStringLiteral("http://"));
    name.replace(QLatin1Char('/'), QLatin1Char('.'));
    // Nothing that could leave the folder, name a drive or a stream, or mean something to a
    // shell or to the service layer's own path handling.
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_';
        if (!kept)
            c = QLatin1Char('_');
    }
    const bool onlyDots = name.count(QLatin1Char('.')) == name.size();
    if (onlyDots || name.contains(QStringLiteral("..")))
        return QString();
    // Two groups whose URLs differ only in what was left out still get folders of their own: the
    // name then ends in a keyed hash of the whole URL. A name longer than every file system takes
    // for one is cut, and a hash of the whole name, which holds no secret, keeps two that begin
    // alike apart. A URL with nothing left out and a name short enough keeps the plain name that
    // existing folders have.
    const bool leftOut = shown != dorvaUrl;
    if (leftOut || name.size() > MaxFolderNameLength) {
        const QByteArray hash =
            (leftOut ? QMessageAuthenticationCode::hash(dorvaUrl.toUtf8(), folderKey(), QCryptographicHash::Sha256)
                     : QCryptographicHash::hash(name.toLatin1(), QCryptographicHash::Sha256))
                .toHex();
        name = name.left(MaxFolderNameLength - 1 - FolderNameHashLength) + QLatin1Char('-')
               + QString::fromLatin1(hash.left(FolderNameHashLength));
    }
    return name;
}

} // namespace

DownloadManagerProxy::DownloadManagerProxy(const QString &url, ZslCallback *callback)
    : AbstractProxy(url)
    , callback_(callback)
{
    ZSL_TRACE(DownloadManagerProxy);
    // Progress reports cross to the host as queued signals too.
    qRegisterMetaType<DlProgressReport>("DlProgressReport");
}

DownloadManagerProxy::~DownloadManagerProxy()
{
    ZSL_TRACE(DownloadManagerProxy);
    try {
        // The handlers use callback_ and emit this object's signals: no call may still be
        // served once either goes.
        stopServer();
    } catch (const ZsuException &e) {
        ZSL_LOG_WARNING(QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage()));
    } catch (...) {
        ZSL_LOG_WARNING(QStringLiteral("### Unknown Exception caught! ###"));
    }
}

void DownloadManagerProxy::run()
{
    ZSL_TRACE(DownloadManagerProxy);
    serveCallbacks(QStringLiteral("## ZSL DownloadManager proxy ##"), zslTrace_);
}

int DownloadManagerProxy::serve()
{
    const int status = ZerloServiceLayerDownloadManagerEvents1Service::serve();
    // SOAP_FAULT: a call refused before its handler ran, logged where it was refused.
    if (status != SOAP_OK && status != SOAP_FAULT) {
        ZSL_TRACE(DownloadManagerProxy);
        ZSL_LOG_WARNING(QStringLiteral("Download manager event not taken, answered with a fault (SOAP error %1)")
                            .arg(status));
    }
    return status;
}

// ---- Requests ----

void DownloadManagerProxy::send(const char *operation, const QString &failure,
                                const std::function<int(ZerloServiceLayerDownloadManager1Proxy &, int &)> &soapCall)
{
    ZSL_TRACE(DownloadManagerProxy);
    int status = LoopbackUrl::RefusedStatus;
    if (endpointIsLoopback()) {
        status = call([&](ZerloServiceLayerDownloadManager1Proxy &proxy) {
            int result = 0; // the download manager's own status; its real answer comes as an event
            return soapCall(proxy, result);
        });
    } else {
        // The credentials go with every request: never to anything but this machine.
        ZSL_LOG_WARNING(QStringLiteral("%1 not sent: the download manager's URL is not plain http on the "
                                       "loopback interface").arg(QString::fromLatin1(operation)));
    }
    if (status != SOAP_OK) {
        ZSL_LOG_WARNING(QStringLiteral("%1 (SOAP error %2)").arg(failure).arg(status));
        throw SoapCallException(failure, status);
    }
}

int DownloadManagerProxy::wirePacketId(long installPacketId)
{
    ZSL_TRACE_STATIC(DownloadManagerProxy);
    if (installPacketId < INT_MIN || installPacketId > INT_MAX)
        throw BadParamException(tr("Install packet id out of range: %1").arg(installPacketId));
    return int(installPacketId);
}

void DownloadManagerProxy::getUserGroups()
{
    ZSL_TRACE(DownloadManagerProxy);
    const std::string callbackUrl = wire(getServerEndPoint());
    send("GetUserGroups", tr("Failed when tried to get user groups"), [&](auto &proxy, int &result) {
        return proxy.GetUserGroups(callbackUrl, DefaultFlags, result);
    });
}

void DownloadManagerProxy::login(int productId, const QString &zolUrl, const QString &dorvaUrl)
{
    ZSL_TRACE(DownloadManagerProxy);
    const std::string callbackUrl = wire(getServerEndPoint());
    send("Login2", tr("Failed when tried to login download manager"), [&](auto &proxy, int &result) {
        return proxy.Login2(productId, std::string(), std::string(), callbackUrl, wire(zolUrl), wire(dorvaUrl),
                            DefaultFlags, result);
    });
}

void DownloadManagerProxy::logout(const QString &sessionId)
{
    ZSL_TRACE(DownloadManagerProxy);
    send("Logout", tr("Failed when tried to logout download manager"), [&](auto &proxy, int &result) {
        return proxy.Logout(wire(sessionId), result);
    });
}

void DownloadManagerProxy::checkVersion(const QString &sessionId, int productId, const QString &version)
{
    ZSL_TRACE(DownloadManagerProxy);
    send("CheckVersion", tr("Failed when tried to check version from download manager"),
         [&](auto &proxy, int &result) {
             return proxy.CheckVersion(wire(sessionId), productId, wire(version), DefaultFlags, result);
         });
}

void DownloadManagerProxy::downloadPackage(const QString &sessionId, long installPacketId)
{
    ZSL_TRACE(DownloadManagerProxy);
    const int packet = wirePacketId(installPacketId);
    send("Download", tr("Failed when tried to download from download manager"), [&](auto &proxy, int &result) {
        return proxy.Download(wire(sessionId), packet, DefaultFlags, result);
    });
}

void DownloadManagerProxy::install(const QString &sessionId, long installPacketId)
{
    ZSL_TRACE(DownloadManagerProxy);
    const int packet = wirePacketId(installPacketId);
    send("Install", tr("Failed when tried to download from download manager"), [&](auto &proxy, int &result) {
        return proxy.Install(wire(sessionId), packet, InstallFlags, result);
    });
}

void DownloadManagerProxy::downloadVariantPackage(const QString &sessionId, const QString &productCode,
                                                  const QString &dorvaUrl)
{
    ZSL_TRACE(DownloadManagerProxy);
    const std::string folder = wire(variantPackageFolder(dorvaUrl));
    send("DownloadVariantPackage", tr("Failed when tried to download firmware from download manager"),
         [&](auto &proxy, int &result) {
             return proxy.DownloadVariantPackage(wire(sessionId), wire(productCode), std::string(), folder,
                                                 DefaultFlags, result);
         });
}

void DownloadManagerProxy::cancelDownload(const QString &sessionId)
{
    ZSL_TRACE(DownloadManagerProxy);
    send("CancelDownload", tr("Failed when tried to cancel download firmware from download manager"),
         [&](auto &proxy, int &result) { return proxy.CancelDownload(wire(sessionId), result); });
}

QString DownloadManagerProxy::variantPackageFolder(const QString &dorvaUrl)
{
    ZSL_TRACE_STATIC(DownloadManagerProxy);
    const std::unique_ptr<ZslPlatform::Registry> registry = ZslPlatform::Registry::open();
    QString dataFolder = QDir::fromNativeSeparators(
        registry->stringValue(QString::fromLatin1(ServiceLayerKey), QString::fromLatin1(DataFolderValue)).trimmed());
    if (dataFolder.isEmpty()) {
        // Without it the folder would be one at the top of the drive.
        throw BadParamException(tr("The service layer's data folder is not set (registry value \"%1\")")
                                    .arg(QString::fromLatin1(DataFolderValue)));
    }
    const QString name = variantFolderName(dorvaUrl, [&] {
        QByteArray why;
        const QByteArray key = UserStateFolder::open().secret(FolderKeyFile, FolderKeySize, &why);
        if (!key.isEmpty())
            return key;
        ZSL_LOG_WARNING(QStringLiteral("The key of the variant-package folder names cannot be had (%1): the folder "
                                       "of a user group whose URL may carry a secret is named for this run only")
                            .arg(QString::fromLocal8Bit(why)));
        return runKey();
    });
    if (name.isEmpty())
        throw BadParamException(tr("No folder for variant packages can be made from the user group's DORVA URL"));
    while (dataFolder.endsWith(QLatin1Char('/')))
        dataFolder.chop(1);
    return QDir::toNativeSeparators(
        QStringLiteral("%1/%2/%3").arg(dataFolder, QString::fromLatin1(VariantPackagesFolder), name));
}

// ---- Events ----

void DownloadManagerProxy::handle(const char *event, const std::function<void()> &work)
{
    ZSL_TRACE(DownloadManagerProxy);
    // Whatever a receiver throws stays here: the generated server and the download manager
    // only ever see a successful reply.
    try {
        work();
    } catch (const ZsuException &e) {
        ZSL_LOG_WARNING(QStringLiteral("%1: ### Exception caught! ###\n%2").arg(QString::fromLatin1(event), e.fullMessage()));
    } catch (const std::exception &e) {
        ZSL_LOG_WARNING(QStringLiteral("%1: ### Exception caught! ###\n%2")
                            .arg(QString::fromLatin1(event), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ZSL_LOG_WARNING(QStringLiteral("%1: ### Unknown Exception caught! ###").arg(QString::fromLatin1(event)));
    }
}

int DownloadManagerProxy::ProgressReport(const std::string &SessionID, int ActivityCode,
                                         const std::string &ActivityName, int ActivityProgress, int DownloadedSize,
                                         int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("ProgressReport", [&] {
        // This form of the report does not know the total.
        const DlProgressReport report(SessionID, ActivityCode, ActivityName, ActivityProgress, DownloadedSize, -1);
        callback_->sendUpdateDlProgress(report);
    });
    return SOAP_OK;
}

int DownloadManagerProxy::ProgressReport2(const std::string &SessionID, int ActivityCode,
                                          const std::string &ActivityName, int ActivityProgress, int DownloadedSize,
                                          int TotalSize, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("ProgressReport2", [&] {
        const DlProgressReport report(SessionID, ActivityCode, ActivityName, ActivityProgress, DownloadedSize,
                                      TotalSize);
        callback_->sendUpdateDlProgress(report);
    });
    return SOAP_OK;
}

int DownloadManagerProxy::ActionFailed(const std::string &SessionID, int Code, const std::string &Description, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("ActionFailed", [&] {
        ZSL_LOG_INFO(QStringLiteral("actionFailed SessionID:%1 Code:%2 Description:%3")
                         .arg(text(SessionID))
                         .arg(Code)
                         .arg(text(Description)));
        emit actionFailedSignal(text(SessionID), Code, text(Description));
    });
    return SOAP_OK;
}

int DownloadManagerProxy::LoginResult(const std::string &SessionID, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("LoginResult", [&] { emit loginResultSignal(text(SessionID)); });
    return SOAP_OK;
}

int DownloadManagerProxy::Login2Result(const std::string &SessionID, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("Login2Result", [&] { emit loginResultSignal(text(SessionID)); });
    return SOAP_OK;
}

int DownloadManagerProxy::Login3Result(const std::string &SessionID, int, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("Login3Result", [&] { emit loginResultSignal(text(SessionID)); });
    return SOAP_OK;
}

int DownloadManagerProxy::LogoutResult(const std::string &SessionID, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("LogoutResult", [&] { emit logoutResultSignal(text(SessionID)); });
    return SOAP_OK;
}

int DownloadManagerProxy::GetUserGroupsResult(const std::string &, ZslArrayOfUserGroups *UserGroups, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("GetUserGroupsResult", [&] {
        // The handler works with the first group only; none gives an empty one.
        const bool any = UserGroups && UserGroups->__ptr && UserGroups->__size > 0;
        const DlZslUserGroup group(any ? UserGroups->__ptr[0] : nullptr);
        emit userGroupsReceivedSignal(group);
    });
    return SOAP_OK;
}

int DownloadManagerProxy::CheckVersionResult(const std::string &SessionID, int NewerVersionAvailable,
                                             int InstallPacketID, const std::string &InstallPacketVersion,
                                             const std::string &InstallPacketDescription, int InstallPacketSize, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("CheckVersionResult", [&] {
        const DlCheckVersion version(SessionID, NewerVersionAvailable, InstallPacketID, InstallPacketVersion,
                                     InstallPacketDescription, InstallPacketSize);
        emit checkVersionResultSignal(version);
    });
    return SOAP_OK;
}

int DownloadManagerProxy::DownloadResult(const std::string &SessionID, int InstallPacketID, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("DownloadResult", [&] { emit downloadResultSignal(text(SessionID), InstallPacketID); });
    return SOAP_OK;
}

int DownloadManagerProxy::InstallResult(const std::string &SessionID, int InstallPacketID, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("InstallResult", [&] { emit installResultSignal(text(SessionID), InstallPacketID); });
    return SOAP_OK;
}

int DownloadManagerProxy::GetVariantIdResult(const std::string &, int, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}

int DownloadManagerProxy::DownloadVariantPackageResult(const std::string &SessionID, const std::string &, int, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    handle("DownloadVariantPackageResult", [&] { emit downloadVariantPackageResultSignal(text(SessionID)); });
    return SOAP_OK;
}

int DownloadManagerProxy::ReportUpdateStatus3Result(const std::string &, int, int, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}

int DownloadManagerProxy::GetCandidateTplFilesResult(const std::string &, ZslArrayOfStrings *, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}

int DownloadManagerProxy::GetListOfTplFilesResult(const std::string &, ZslArrayOfStrings *, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}

int DownloadManagerProxy::DownloadVariantPackage2Result(const std::string &, const std::string &, int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}

int DownloadManagerProxy::GetVariantPackagesInfoResult(const std::string &, ZslArrayOfVariantPackageInfo *, int,
                                                       int &)
{
    ZSL_TRACE(DownloadManagerProxy);
    return SOAP_OK;
}
