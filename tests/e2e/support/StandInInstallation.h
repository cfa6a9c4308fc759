#pragma once
// A stand-in installation of the service layer that belongs to one test: a copy of the built
// stand-in folder (loader, companions, host program, version file) in a temporary folder, a
// registry file that names it, a loader state folder of its own and a record file for the
// emulator. While the object lives, ZSL_REGISTRY_FILE, ZSL_LOADER_STATE_DIR and
// ZSL_EMULATOR_RECORD (and ZSL_EMULATOR_SCENARIO, with useScenario()) point at them, so the
// handler in the test's process starts its service layer from here, shared with nobody else's.
//
// It also plays the other processes of the machine: a host process started by hand (a stale one,
// or one of another installation), and another client of the service layer. The destructor ends
// whatever it started and gives back the references that the test's own process still holds.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QLibrary;

class StandInInstallation
{
public:
    StandInInstallation();
    ~StandInInstallation();
    StandInInstallation(const StandInInstallation &) = delete;
    StandInInstallation &operator=(const StandInInstallation &) = delete;

    /// False when the copy could not be made; error() says why.
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    /// The installation folder (absolute, no "/" at the end).
    QString folder() const;
    /// A folder of the test's own, for scenarios, records and logs.
    QString scratch(const QString &name) const;

    /// The service layer started from here runs `scenario`.
    void useScenario(const QJsonObject &scenario);
    /// What it recorded so far, of one kind ("request", "callback") and operation ("dwn1:Download",
    /// any when empty).
    QList<QJsonObject> recorded(const QString &kind, const QString &operation = QString()) const;
    QList<QJsonObject> requests(const QString &operation) const
    {
        return recorded(QStringLiteral("request"), operation);
    }
    QString recordFile() const;

    /// Rewrites the registry file: "InstPath" names `installationFolder` (none at all when null).
    void setRegistryInstallationFolder(const QString &installationFolder);

    /// Another copy of the whole installation, under `name` in the test's folder.
    QString copyInstallation(const QString &name);

    /// The loader's reference count in this test's state folder (-11: nothing loaded).
    int referenceCount() const;
    /// Undoes one ZslLoad of the test's own process; the loader's result.
    int unload(int rootPort) const;

    /// A host process started by hand from `program` (serving until it is ended); its pid.
    qint64 startHostProcess(const QString &program);
    /// Another process that loads the service layer through this installation's loader; the
    /// root port it got (0 if it failed). It keeps its reference until endLoaderClients().
    int startLoaderClient();
    /// Ends the other clients (they unload first).
    void endLoaderClients();

    /// The host processes (any name) running from `folder` (default: this installation).
    QList<qint64> hostProcesses(const QString &folder = QString()) const;
    static bool isRunning(qint64 pid);

private:
    QString error_;
    QTemporaryDir dir_;
    QList<QPair<const char *, QByteArray>> savedEnvironment_;
    std::unique_ptr<QLibrary> loader_; // the build's own loader: same state folder, not the copy
    std::vector<std::unique_ptr<QProcess>> processes_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};
