#include "DownloadTestSupport.h"

#include "PortManagerProxy.h"
#include "ZslServiceNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace DownloadTest {

namespace {
const char RegistryVariable[] = "ZSL_REGISTRY_FILE";
} // namespace

TestRegistry::TestRegistry()
{
    hadPrevious_ = qEnvironmentVariableIsSet(RegistryVariable);
    previous_ = qgetenv(RegistryVariable);
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    setDataFolder(defaultDataFolder());
}

TestRegistry::~TestRegistry()
{
    if (hadPrevious_)
        qputenv(RegistryVariable, previous_);
    else
        qunsetenv(RegistryVariable);
}

QString TestRegistry::defaultDataFolder() const
{
    return dir_.filePath(QStringLiteral("data"));
}

void TestRegistry::setDataFolder(const std::optional<QString> &folder)
{
    const QString path = dir_.filePath(QStringLiteral("registry.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test registry %s", qPrintable(path));
    file.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A]\n");
    file.write("InstPath=" + dir_.path().toUtf8() + "\n");
    if (folder)
        file.write("AppData=" + folder->toUtf8() + "\n");
    // The handler's credentials, as the installation configures them.
    file.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer Handler]\n"
               "UserId=" ZSL_STANDIN_USER_ID "\nPassword=" ZSL_STANDIN_PASSWORD "\n");
    file.close();
    qputenv(RegistryVariable, path.toUtf8());
}

namespace {
const char StateVariable[] = "XDG_STATE_HOME";
} // namespace

TestStateFolder::TestStateFolder()
{
    hadPrevious_ = qEnvironmentVariableIsSet(StateVariable);
    previous_ = qgetenv(StateVariable);
    qputenv(StateVariable, QFile::encodeName(dir_.filePath(QStringLiteral("state"))));
}

TestStateFolder::~TestStateFolder()
{
    if (hadPrevious_)
        qputenv(StateVariable, previous_);
    else
        qunsetenv(StateVariable);
}

QString TestStateFolder::folder() const
{
    return dir_.filePath(QStringLiteral("state/zsl"));
}

QString TestStateFolder::keyFile() const
{
    return folder() + QStringLiteral("/variant-folders.key");
}

QByteArray TestStateFolder::key() const
{
    QFile file(keyFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestStateFolder::plantKey(const QByteArray &bytes, int mode) const
{
    if (!QDir().mkpath(folder()) || !QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    QFile file(keyFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush()
           && ::fchmod(file.handle(), mode_t(mode)) == 0;
}

QByteArray TestStateFolder::randomKey()
{
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString TestStateFolder::keyedHash(const QString &url, const QByteArray &key)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(url.toUtf8(), key, QCryptographicHash::Sha256).toHex().left(16));
}

QString TestStateFolder::unkeyedHash(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool Emulator::start(const QByteArray &scenario)
{
    QString error;
    if (!emulator_.setScenario(scenario, &error) || !emulator_.start(&error)) {
        qWarning("emulator: %s", qPrintable(error));
        return false;
    }
    return true;
}

QString Emulator::downloadManagerUrl() const
{
    return emulator_.serviceUrl(QString::fromLatin1(ZslServiceNames::DownloadManager));
}

int Emulator::leasePort()
{
    try {
        PortManagerProxy portManager(emulator_.serviceUrl(QString::fromLatin1(ZslServiceNames::PortManager)));
        return portManager.getPort();
    } catch (...) {
        return 0;
    }
}

QList<QJsonObject> Emulator::args(const QString &operation) const
{
    QList<QJsonObject> list;
    for (const QJsonObject &request : emulator_.requests(operation))
        list.append(request.value(QLatin1String("args")).toObject());
    return list;
}

QStringList Emulator::requestOrder() const
{
    QStringList order;
    for (const QJsonObject &request : emulator_.requests())
        order.append(request.value(QLatin1String("operation")).toString());
    return order;
}

QList<QPair<int, QString>> pairs(const ZsuException &e)
{
    QList<QPair<int, QString>> list;
    for (const QPair<int, QString> &pair : e.stack())
        list.append(pair);
    return list;
}

QList<int> codes(const ZsuException &e)
{
    QList<int> list;
    for (const QPair<int, QString> &pair : e.stack())
        list.append(pair.first);
    return list;
}

QStringList Fixture::leaks(const QStringList &more)
{
    emulator->stop();
    QStringList secrets = QStringList{UserId, Password} + more;
    const QList<QJsonObject> named = emulator.args(QStringLiteral("dwn1:GetUserGroups"))
                                     + emulator.args(QStringLiteral("dwn1:Login2"));
    for (const QJsonObject &args : named) // "http://localhost:<port>/<token>/"
        secrets.append(args.value(QLatin1String("CallbackUrl")).toString().section(QLatin1Char('/'), 3, 3));
    return log.linesHolding(secrets);
}

} // namespace DownloadTest
