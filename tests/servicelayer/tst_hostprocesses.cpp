// The tests' helpers that end what a test left running (HostProcesses, PrivateHome) end only
// the test's own processes: a host found and ended in between whose pid another process has
// taken, and a namespace made after the private home's holder ended, which has the number the
// home's had, cost their processes nothing. The tests run as root, where a signal to the wrong
// pid may end anything on the machine.
#include <QtTest>

#include "HostProcesses.h"
#include "PinnedProcess.h"
#include "PrivateHome.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <sched.h>
#include <unistd.h>

namespace {

// The kernel's last pid handed out, which root may set so that the next process gets the pid
// after it.
const char *const LastPid = "/proc/sys/kernel/ns_last_pid";

// Starts `process` as `pid`, which must be free; other processes of the machine may take it
// first, so it tries again a while.
bool startAt(QProcess &process, pid_t pid, const QString &program, const QStringList &arguments)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        QFile last(QString::fromLatin1(LastPid));
        if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(pid - 1)) <= 0)
            return false;
        last.close();
        process.start(program, arguments);
        if (!process.waitForStarted(10000))
            return false;
        if (pid_t(process.processId()) == pid)
            return true;
        process.kill();
        process.waitForFinished(10000);
    }
    return false;
}

// The process that holds the private home's namespace: the test's child that sleeps as long as
// it lives.
pid_t privateHomeHolder()
{
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const PinnedProcess process(pid_t(name.toInt()));
        if (process.isValid() && process.parent() == ::getpid() && process.link("exe").endsWith("/sleep")
            && process.arguments().value(1) == "100000")
            return process.pid();
    }
    return 0;
}

} // namespace

class tst_HostProcesses : public QObject
{
    Q_OBJECT

private slots:
    void processThatTookAFoundHostsPidIsLeftAlone();
    void privateHomeEndsTheProcessesOfItsNamespace();
    void namespaceMadeAfterThePrivateHomesHolderEndedIsLeftAlone();
};

void tst_HostProcesses::processThatTookAFoundHostsPidIsLeftAlone()
{
    if (!QFileInfo(QString::fromLatin1(LastPid)).isWritable())
        QSKIP("placing a process at a pid of the test's choice needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A host of the test's state folder: a shell under the host's name, waiting for a line.
    const QString program = dir.filePath(QString::fromLatin1(HostProcesses::ProgramName));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), program));
    QProcess host;
    host.start(program, {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("host"),
                         QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("state"))});
    QVERIFY(host.waitForStarted(10000));
    const pid_t pid = pid_t(host.processId());
    QCOMPARE(HostProcesses::leftBy(::getpid(), dir.path()), QList<pid_t>{pid});

    // It ends of itself before it is ended, and another process gets its pid.
    host.kill();
    QVERIFY(host.waitForFinished(10000));
    QProcess other;
    QVERIFY2(startAt(other, pid, QStringLiteral("/bin/sleep"), {QStringLiteral("100000")}),
             "no process could be started at the host's pid");

    QVERIFY(HostProcesses::end(pid));
    // end() returns once what it signalled has ended, so the other would be a zombie by now.
    const PinnedProcess took(pid);
    QVERIFY2(took.isValid() && !took.ended(), "the process that took the host's pid was ended");
    other.kill();
    QVERIFY(other.waitForFinished(10000));
}

void tst_HostProcesses::privateHomeEndsTheProcessesOfItsNamespace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    std::unique_ptr<PinnedProcess> member;
    {
        PrivateHome privateHome;
        QString error;
        if (!privateHome.start(dir.filePath(QStringLiteral("home")), &error))
            QSKIP(qPrintable(error));
        // A process that leaves one behind in the namespace, which is no child of the test's.
        QProcess starter;
        privateHome.enter(starter);
        starter.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 100001 & echo $!")});
        QVERIFY(starter.waitForFinished(10000));
        QCOMPARE(starter.exitCode(), 0);
        member = std::make_unique<PinnedProcess>(pid_t(starter.readAllStandardOutput().trimmed().toInt()));
        QVERIFY(member->isValid() && !member->ended());
    }
    const bool ended = member->ended();
    if (!ended)
        member->end(10000);
    QVERIFY2(ended, "a process of the private home's namespace runs on");
}

void tst_HostProcesses::namespaceMadeAfterThePrivateHomesHolderEndedIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    std::vector<std::unique_ptr<QProcess>> outsiders;
    std::vector<std::unique_ptr<PinnedProcess>> pinned;
    {
        PrivateHome privateHome;
        QString error;
        if (!privateHome.start(dir.filePath(QStringLiteral("home")), &error))
            QSKIP(qPrintable(error));
        // The holder ends early, with nothing else in its namespace (once it sleeps: it says
        // it is ready just before).
        pid_t holder = 0;
        QVERIFY(QTest::qWaitFor([&holder] { return (holder = privateHomeHolder()) > 0; }, 10000));
        {
            const PinnedProcess pinnedHolder(holder);
            QVERIFY(::kill(holder, SIGKILL) == 0); // a child not reaped yet: its pid is its own
            QVERIFY(QTest::qWaitFor([&] { return pinnedHolder.ended(); }, 10000));
        }
        // Namespaces made now: the kernel gives a new one the lowest number free, which may be
        // the one the home's had.
        for (int i = 0; i < 3; ++i) {
            auto outsider = std::make_unique<QProcess>();
            outsider->setChildProcessModifier([] {
                if (::unshare(CLONE_NEWNS) != 0)
                    ::_exit(79);
            });
            outsider->start(QStringLiteral("/bin/sleep"), {QStringLiteral("100002")});
            QVERIFY(outsider->waitForStarted(10000));
            pinned.push_back(std::make_unique<PinnedProcess>(pid_t(outsider->processId())));
            outsiders.push_back(std::move(outsider));
        }
    }
    for (const std::unique_ptr<PinnedProcess> &outsider : pinned)
        QVERIFY2(outsider->isValid() && !outsider->ended(), "a process of another namespace was ended");
    for (const std::unique_ptr<QProcess> &outsider : outsiders) {
        outsider->kill();
        QVERIFY(outsider->waitForFinished(10000));
    }
}

QTEST_GUILESS_MAIN(tst_HostProcesses)
#include "tst_hostprocesses.moc"
