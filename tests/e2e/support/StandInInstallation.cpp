#include "StandInInstallation.h"

#include "ProcessTable.h"
#include "ServiceLayerEmulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>
#include <QTest>

namespace {

using CountFunction = int (*)(int, int);
using UnloadFunction = int (*)(int, int);

// Copies the files directly inside `from`; subfolders are left out. Returns a null string on
// success, otherwise the reason. QFile::copy does not overwrite, so a file of the same name
// already in `to` is a failure.
QString copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return QStringLiteral("cannot make %1").arg(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (!QFile::copy(entry.filePath(), target))
            return QStringLiteral("cannot copy %1 to %2").arg(entry.filePath(), target);
    }
    return entries.isEmpty() ? QStringLiteral("%1 is empty: build the zsl_standin target").arg(from) : QString();
}

} // namespace

StandInInstallation::StandInInstallation()
{
    // Saved ahead of the early returns below, because the destructor restores them in every case.
    // An unset variable is saved as a null value and unset again there.
    for (const char *name : {"ZSL_REGISTRY_FILE", "ZSL_LOADER_STATE_DIR", "ZSL_EMULATOR_RECORD", "ZSL_EMULATOR_SCENARIO"})
        savedEnvironment_.append({name, qgetenv(name)});
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    error_ = copyFolder(QStringLiteral(ZSL_STANDIN_DIR), folder());
    if (!error_.isEmpty())
        return;
    setRegistryInstallationFolder(folder());
    qputenv("ZSL_REGISTRY_FILE", dir_.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
    qputenv("ZSL_LOADER_STATE_DIR", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("ZSL_EMULATOR_RECORD", recordFile().toLocal8Bit());
    qunsetenv("ZSL_EMULATOR_SCENARIO");
    loader_ = std::make_unique<QLibrary>(QStringLiteral(ZSL_STANDIN_DIR "/zsl_loader"));
    if (!loader_->load())
        error_ = loader_->errorString();
}

StandInInstallation::~StandInInstallation()
{
    endLoaderClients();
    for (auto &process : processes_) {
        process->kill();
        process->waitForFinished(5000);
    }
    // References the test's own process still holds (a handler that left its service layer
    // loaded): given back, so that the host ends.
    if (loader_ && loader_->isLoaded()) {
        for (int attempt = 0; attempt < 8 && referenceCount() > 0; ++attempt) {
            const QList<qint64> hosts = hostProcesses();
            if (hosts.isEmpty())
                break;
            // The loader checks the port; the host's own record of it is the state file.
            QFile state(dir_.filePath(QStringLiteral("state/state")));
            int port = 0;
            if (state.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : state.readAll().split('\n')) {
                    if (line.startsWith("host "))
                        port = line.split(' ').value(2).toInt();
                }
            }
            if (port <= 0 || unload(port) < 0)
                break;
        }
    }
    // Whatever still runs from the copies now is left over (a test that failed before it
    // released, a host that did not stop): it is ended at once, so that nothing of this test
    // outlives it and no later test waits for it.
    const std::unique_ptr<ZslPlatform::ProcessTable> table = ZslPlatform::ProcessTable::open();
    const QString mine = QDir(dir_.path()).canonicalPath() + QLatin1Char('/');
    for (const ZslPlatform::ProcessTable::Entry &entry : table->list()) {
        if (entry.executablePath.startsWith(mine))
            table->terminate(entry);
    }
    for (const auto &[name, value] : savedEnvironment_) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

QString StandInInstallation::folder() const
{
    return dir_.filePath(QStringLiteral("installation"));
}

QString StandInInstallation::scratch(const QString &name) const
{
    return dir_.filePath(name);
}

QString StandInInstallation::recordFile() const
{
    return dir_.filePath(QStringLiteral("record.jsonl"));
}

// Replaces the whole scenario file. A process that is already running keeps the environment it was
// started with, so the first call has to come before the service layer starts.
void StandInInstallation::useScenario(const QJsonObject &scenario)
{
    QFile file(dir_.filePath(QStringLiteral("scenario.json")));
    const QByteArray text = QJsonDocument(scenario).toJson();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        error_ = QStringLiteral("cannot write the scenario");
    qputenv("ZSL_EMULATOR_SCENARIO", file.fileName().toLocal8Bit());
}

// Reads the whole file anew on each call, so entries added since the last call are seen. No file
// yet means nothing recorded and gives an empty list.
QList<QJsonObject> StandInInstallation::recorded(const QString &kind, const QString &operation) const
{
    QList<QJsonObject> all;
    if (QFile::exists(recordFile()))
        ServiceLayerEmulator::readRecordFile(recordFile(), &all);
    QList<QJsonObject> found;
    for (const QJsonObject &entry : all)
        if (entry.value("kind").toString() == kind && (operation.isEmpty() || entry.value("operation").toString() == operation))
            found.append(entry);
    return found;
}

void StandInInstallation::setRegistryInstallationFolder(const QString &installationFolder)
{
    QByteArray text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A]\n";
    if (!installationFolder.isNull())
        text += "InstPath=" + installationFolder.toUtf8() + "\n";
    text += "AppData=" + dir_.filePath(QStringLiteral("data")).toUtf8() + "\n";
    // The handler's credentials, as the installation configures them.
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer Handler]\n"
            "UserId=" ZSL_STANDIN_USER_ID "\nPassword=" ZSL_STANDIN_PASSWORD "\n";
    QFile file(dir_.filePath(QStringLiteral("registry.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        error_ = QStringLiteral("cannot write the registry file");
}

// Copies this test's installation, not the build's. The path comes back even when copying failed,
// so check isValid() afterwards.
QString StandInInstallation::copyInstallation(const QString &name)
{
    const QString to = dir_.filePath(name);
    const QString failure = copyFolder(folder(), to);
    if (!failure.isEmpty())
        error_ = failure;
    return to;
}

// Needs the loader_ that the constructor makes. -100 means that the function could not be
// resolved, which keeps it apart from the loader's -11.
int StandInInstallation::referenceCount() const
{
    const auto count = reinterpret_cast<CountFunction>(loader_->resolve("ZslGetReferenceCount"));
    return count ? count(0, 0) : -100;
}

int StandInInstallation::unload(int rootPort) const
{
    const auto unloadFunction = reinterpret_cast<UnloadFunction>(loader_->resolve("ZslUnload"));
    return unloadFunction ? unloadFunction(rootPort, 0) : -100;
}

// On the failure returns the local QProcess is destroyed, which kills the program; only a process
// that got going moves to processes_, for the destructor to end.
qint64 StandInInstallation::startHostProcess(const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start();
    if (!process->waitForStarted(10000))
        return 0;
    // Serving once it says where.
    if (!QTest::qWaitFor([&process] { return process->canReadLine() || process->state() != QProcess::Running; }, 20000)
        || process->state() != QProcess::Running)
        return 0;
    const qint64 pid = process->processId();
    processes_.push_back(std::move(process));
    return pid;
}

// "PORT 4711" gives 4711; any other first line gives 0, though the client is then still kept and
// ended with the others.
int StandInInstallation::startLoaderClient()
{
    auto client = std::make_unique<QProcess>();
    client->setProgram(QStringLiteral(LOADER_CLIENT));
    client->setArguments({folder() + QStringLiteral("/libzsl_loader.so"), QStringLiteral("unload")});
    client->start();
    if (!client->waitForStarted(10000) || !client->waitForReadyRead(30000))
        return 0;
    const QByteArray line = client->readLine().trimmed();
    clients_.push_back(std::move(client));
    return line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
}

// Closing a client's input asks it to end; one still running after 20 seconds is killed, and the
// second wait collects it. The list is emptied, so a further call, from the destructor for
// instance, does nothing.
void StandInInstallation::endLoaderClients()
{
    for (auto &client : clients_) {
        client->closeWriteChannel();
        if (!client->waitForFinished(20000))
            client->kill();
        client->waitForFinished(5000);
    }
    clients_.clear();
}

// The slash after the folder matters: files of a copy named "installation2" must not count for
// "installation".
QList<qint64> StandInInstallation::hostProcesses(const QString &folder) const
{
    const QString where = QDir(folder.isEmpty() ? this->folder() : folder).canonicalPath();
    QList<qint64> pids;
    for (const ZslPlatform::ProcessTable::Entry &entry : ZslPlatform::ProcessTable::open()->list()) {
        if (entry.executablePath.startsWith(where + QLatin1Char('/')) && isRunning(entry.pid)
            && entry.moduleName.endsWith(QLatin1String(".exe")))
            pids.append(entry.pid);
    }
    return pids;
}

// The stat file reads like "12 (a.exe) Z 1". The name may itself contain brackets, so the last
// closing one counts: here it is at index 9 and the state at 11. Z is a process that has ended but
// was not collected yet, and counts as not running.
bool StandInInstallation::isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}
