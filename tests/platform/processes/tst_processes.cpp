// The process-table stand-in lists the caller's processes by the exact base name of their
// executable and ends only the one asked for, and only when it belongs to the caller.
#include <QtTest>

#include "ProcessTable.h"
#include "ProcfsProcessTable.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <memory>

#include <grp.h>
#include <unistd.h>

using ZslPlatform::ProcessTable;

namespace {

// The name under test. The files started under it are copies of the sleep program, and the
// lookalikes used below differ from it only in letter case or by a trailing ".old".
const QString HostName = QStringLiteral("zsl_host_process.exe");

// Running, and not merely a zombie waiting to be reaped.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in parentheses in the stat line may itself hold spaces and parentheses, so the last
    // ")" marks its end. The state letter stands two characters further on: in "42 (a) b) S 1" the
    // last ")" is at index 8 and the S at index 10. An empty read gives -1 and counts as not
    // running.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

QString sleepProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("sleep"));
}

} // namespace

// Works on real child processes. start() launches them and keeps them in children_, ownChildren()
// narrows the table's listing to them, and cleanup() ends whatever a test leaves behind, so each
// test begins with no children.
class tst_Processes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void listShowsEachProcessUnderItsFullModuleName();
    void onlyTheProcessWithTheExactNameIsEnded();
    void terminateRefusesAnEntryWhoseNameNoLongerMatches();
    void entryNamesTheExecutableAndTerminateChecksIt();
    void removedExecutableKeepsItsModuleName();
    void argumentsAreThoseOfTheProcessTheEntryNames();
    void processesOfAnotherUserAreNeitherListedNorEnded();

private:
    // The returned pointer is not the caller's to delete: children_ owns the process, and the
    // pointer is good until cleanup() runs.
    QProcess *start(const QString &name, const std::function<void()> &childSetup = {});
    qint64 pidOf(const QProcess *process) const { return process->processId(); }
    QList<ProcessTable::Entry> ownChildren() const;

    // Shared by all tests of the run, so a copied program stays for later tests. Declared before
    // children_, hence destroyed after it.
    QTemporaryDir dir_;
    // Holding pointers keeps each QProcess at its address when the vector grows, so results of
    // earlier start() calls stay valid after later ones.
    std::vector<std::unique_ptr<QProcess>> children_;
};

void tst_Processes::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(!sleepProgram().isEmpty(), "the test needs the sleep program");
    // Other users must be able to run the copies (see the last test).
    QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                   | QFileDevice::ExeGroup));
}

// Qt Test calls this after every test function, also after a failed one. Waiting after kill()
// reaps the child, so no QProcess is destroyed while its program still runs.
void tst_Processes::cleanup()
{
    for (auto &child : children_) {
        child->kill();
        child->waitForFinished(5000);
    }
    children_.clear();
}

QProcess *tst_Processes::start(const QString &name, const std::function<void()> &childSetup)
{
    const QString program = dir_.filePath(name);
    // The copy gives the process an executable base name of the test's choosing. A copy left by an
    // earlier test is used again, since QFile::copy() does not overwrite; one that a test removed
    // is made anew.
    if (!QFile::exists(program) && !QFile::copy(sleepProgram(), program))
        qFatal("cannot copy the sleep program");
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    // Five minutes of sleep outlast every wait in these tests, so a child that ends early was
    // ended by someone. The argument test also expects this value back.
    process->setArguments({QStringLiteral("300")});
    // The modifier runs in the child between fork and exec, so it has to be set before start().
    if (childSetup)
        process->setChildProcessModifier(childSetup);
    process->start();
    if (!process->waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(program));
    children_.push_back(std::move(process));
    return children_.back().get();
}

// Opens a fresh table on each call and keeps the entries whose pid belongs to a child, in the
// table's order. A child the table leaves out is simply absent from the result, which the
// other-user test relies on.
QList<ProcessTable::Entry> tst_Processes::ownChildren() const
{
    QList<ProcessTable::Entry> result;
    const QList<ProcessTable::Entry> all = ProcessTable::open()->list();
    for (const ProcessTable::Entry &entry : all) {
        for (const auto &child : children_) {
            if (entry.pid == child->processId())
                result.append(entry);
        }
    }
    return result;
}

void tst_Processes::listShowsEachProcessUnderItsFullModuleName()
{
    const QStringList names = {HostName, QStringLiteral("ZSL_HOST_PROCESS.EXE"),
                               QStringLiteral("zsl_host_process.exe.old")};
    // Both maps are keyed by pid, so one comparison catches a missing child as well as a wrong
    // name, whatever order the table lists them in.
    QMap<qint64, QString> expected;
    for (const QString &name : names)
        expected.insert(pidOf(start(name)), name);

    QMap<qint64, QString> listed;
    for (const ProcessTable::Entry &entry : ownChildren())
        listed.insert(entry.pid, entry.moduleName);
    QCOMPARE(listed, expected);

    // The unfiltered list has to be in ascending pid order and has to include the test program
    // itself.
    const QList<ProcessTable::Entry> all = ProcessTable::open()->list();
    QVERIFY(std::is_sorted(all.begin(), all.end(),
                           [](const auto &a, const auto &b) { return a.pid < b.pid; }));
    QVERIFY(std::any_of(all.begin(), all.end(), [](const auto &e) { return e.pid == ::getpid(); }));
}

void tst_Processes::onlyTheProcessWithTheExactNameIsEnded()
{
    QProcess *lookalikeUpper = start(QStringLiteral("ZSL_HOST_PROCESS.EXE"));
    QProcess *host = start(HostName);
    QProcess *lookalikeLonger = start(QStringLiteral("zsl_host_process.exe.old"));

    std::unique_ptr<ProcessTable> table = ProcessTable::open();
    int ended = 0;
    for (const ProcessTable::Entry &entry : ownChildren()) {
        if (entry.moduleName == HostName) {
            QVERIFY(table->terminate(entry));
            ++ended;
        }
    }
    QCOMPARE(ended, 1);
    QVERIFY(host->waitForFinished(10000));
    // QProcess reports CrashExit for a program ended by a signal; a sleep that ran out would give
    // NormalExit.
    QCOMPARE(host->exitStatus(), QProcess::CrashExit);
    QVERIFY(isRunning(pidOf(lookalikeUpper)));
    QVERIFY(isRunning(pidOf(lookalikeLonger)));

    // The same entry again: the process is gone, so nothing is ended.
    QVERIFY(!table->terminate(ProcessTable::Entry{pidOf(host), HostName, {}}));
}

void tst_Processes::terminateRefusesAnEntryWhoseNameNoLongerMatches()
{
    QProcess *host = start(HostName);
    std::unique_ptr<ProcessTable> table = ProcessTable::open();
    QVERIFY(!table->terminate(ProcessTable::Entry{pidOf(host), QStringLiteral("other.exe"), {}}));
    // Here the pid and, where it can be read, the name are right, yet the table must refuse to end
    // the process that is asking. If it agreed, the test run itself would be ended.
    QVERIFY(!table->terminate(ProcessTable::Entry{::getpid(), ZslPlatform::ProcfsProcessTable::moduleNameOf(::getpid()).value_or(QString()), {}}));
    QVERIFY(isRunning(pidOf(host)));
}

void tst_Processes::entryNamesTheExecutableAndTerminateChecksIt()
{
    // Two programs of the same name in two folders.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("elsewhere")));
    QProcess *here = start(HostName);
    QProcess *elsewhere = start(QStringLiteral("elsewhere/") + HostName);
    // Canonical paths have symbolic links resolved, in case the temporary folder is reached
    // through one. They are taken after start() because canonicalFilePath() is empty for a file
    // that does not exist yet.
    const QString herePath = QFileInfo(dir_.filePath(HostName)).canonicalFilePath();
    const QString elsewherePath = QFileInfo(dir_.filePath(QStringLiteral("elsewhere/") + HostName)).canonicalFilePath();

    QMap<qint64, QString> paths;
    for (const ProcessTable::Entry &entry : ownChildren())
        paths.insert(entry.pid, entry.executablePath);
    QCOMPARE(paths.value(pidOf(here)), herePath);
    QCOMPARE(paths.value(pidOf(elsewhere)), elsewherePath);

    std::unique_ptr<ProcessTable> table = ProcessTable::open();
    // Pid and name are right and only the path belongs to the twin, so the refusal here and the
    // success two lines below differ in the path alone.
    QVERIFY(!table->terminate(ProcessTable::Entry{pidOf(here), HostName, elsewherePath}));
    QVERIFY(isRunning(pidOf(here)));
    QVERIFY(table->terminate(ProcessTable::Entry{pidOf(here), HostName, herePath}));
    QVERIFY(here->waitForFinished(10000));
    QVERIFY(isRunning(pidOf(elsewhere)));
}

void tst_Processes::argumentsAreThoseOfTheProcessTheEntryNames()
{
    QProcess *host = start(HostName);
    const QList<ProcessTable::Entry> entries = ownChildren();
    QCOMPARE(entries.size(), 1);
    std::unique_ptr<ProcessTable> table = ProcessTable::open();
    // The list begins with the program path as QProcess passed it, followed by the one real
    // argument.
    QCOMPARE(table->arguments(entries.first()), (QStringList{dir_.filePath(HostName), QStringLiteral("300")}));
    // An entry that does not name the process (another name, another executable) gets nothing.
    QCOMPARE(table->arguments(ProcessTable::Entry{pidOf(host), QStringLiteral("other.exe"), {}}), QStringList());
    QCOMPARE(table->arguments(ProcessTable::Entry{pidOf(host), HostName, QStringLiteral("/elsewhere/") + HostName}),
             QStringList());
    // The entry was listed while the process lived and still carries its pid. Waiting reaps the
    // process, so the last query asks about one that is gone.
    host->kill();
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(table->arguments(entries.first()), QStringList());
}

void tst_Processes::removedExecutableKeepsItsModuleName()
{
    // Linux appends " (deleted)" to the executable link of a running process whose file was
    // removed. With the same words inside the name, only the appended ones may be cut off.
    const QString name = QStringLiteral("zsl_host_process (deleted).exe");
    QProcess *host = start(name);
    // Removing the file does not stop the process already running from it, but the process has to
    // be started first.
    QVERIFY(QFile::remove(dir_.filePath(name)));
    const QList<ProcessTable::Entry> entries = ownChildren();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().pid, pidOf(host));
    QCOMPARE(entries.first().moduleName, name);
    QVERIFY(ProcessTable::open()->terminate(entries.first()));
    QVERIFY(host->waitForFinished(10000));
}

void tst_Processes::processesOfAnotherUserAreNeitherListedNorEnded()
{
    if (::geteuid() != 0)
        QSKIP("starting a process of another user needs root");
    static constexpr uid_t nobody = 65534;
    QProcess *foreign = start(HostName, [] {
        // The user id goes last, because without root the other two calls would fail. _exit()
        // leaves the forked child without running the parent's exit handlers.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(127);
    });
    // A child that left through _exit(127) is gone or a zombie, and isRunning() is false for both.
    // Without this check the refusals below could pass for want of a process.
    QVERIFY2(isRunning(pidOf(foreign)), "the process of the other user did not start");
    QVERIFY(ownChildren().isEmpty());
    // The entry is built by hand with the right pid and name. The test runs as root here, so the
    // kernel would allow the signal and the refusal must come from the table.
    QVERIFY(!ProcessTable::open()->terminate(ProcessTable::Entry{pidOf(foreign), HostName, {}}));
    QVERIFY(isRunning(pidOf(foreign)));
}

QTEST_GUILESS_MAIN(tst_Processes)
#include "tst_processes.moc"
