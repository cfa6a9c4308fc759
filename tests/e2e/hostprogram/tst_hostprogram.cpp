// The host program as its user sees it, against the stand-in service layer: the phone's
// information, an update with its progress and an answered question, answers outside the
// question's choices never sent, a failure printed as its stack with a non-zero exit, a download
// cancelled with Ctrl-C in its terminal while the service layer serves on for its other clients,
// each checked on the emulator's record as well; each command running its own operation; the
// handler's log in a file of its own, never on the terminal unless asked for or it cannot be
// written, no log and nothing started for help or a wrong command line (a wrong number of
// arguments for any command among them), and no line of the log, over a whole run, carrying the
// service-layer credentials, a callback token or the user's own text.
#include <QtTest>

#include "StandInInstallation.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <memory>

#include <csignal>

#include <unistd.h>

namespace {

const QString Imei = QStringLiteral("350000000000001");
const QString UserId = QStringLiteral("host-test-user");
// User and password go to two places that must agree: the scenario's credentials and, through
// init(), the environment the program inherits. Both are unusual strings because
// logOfAWholeRunCarriesNoSecret() searches the log for them, and a common word could turn up there
// for other reasons.
const QString Password = QStringLiteral("host-test-password-9f3c");
// Has spaces on purpose: it follows "1:" in --answer and "1 " when typed, and must arrive whole in
// textResult.
const QString FreeText = QStringLiteral("my own words 7b1e");

// The offered version differs from the installed one, so that informationIsPrinted() can tell the
// two printed lines apart: 10.0 is the firmware, 11.0 the update.
QJsonObject phone()
{
    return QJsonObject{{"connectionId", "USB1"},
                       {"imei", Imei},
                       {"model", "RM-100"},
                       {"firmware", QJsonObject{{"id", "fw-10"}, {"version", "10.0"}}},
                       {"offered", QJsonArray{QJsonObject{{"id", "fw-11"}, {"version", "11.0"}}}}};
}

QJsonObject scenario(const QJsonObject &operations = {})
{
    return QJsonObject{{"credentials", QJsonObject{{"user", UserId}, {"password", Password}}},
                       {"phones", QJsonArray{phone()}},
                       {"operations", operations}};
}

// An update of two steps with a question after step 0, the first one. The 50% report therefore
// comes before the question and the 100% report after it, which is the order
// updateShowsProgressAndSendsTheAnswer() checks. timeoutMs is how long the question stays open.
QJsonObject updateWithAQuestion(int timeoutMs = 30000)
{
    return QJsonObject{
        {"omsimodule20:updatePhone",
         QJsonObject{{"progress", QJsonArray{QJsonObject{{"activityCode", 1}, {"activityName", "Flashing"},
                                                          {"activityProgress", 50}, {"totalActionProgress", 50}},
                                              QJsonObject{{"activityCode", 1}, {"activityName", "Flashing"},
                                                          {"activityProgress", 100}, {"totalActionProgress", 100}}}},
                     {"userInteraction",
                      QJsonObject{{"afterStep", 0}, {"dialogCode", 3}, {"dialogType", 1}, {"title", "Battery"},
                                  {"message", "Is the battery charged?"}, {"texts", QJsonArray{"Yes", "No"}},
                                  {"choiceSet", 2}, {"expect", QJsonObject{{"choiceId", 1}, {"textResult", FreeText}}},
                                  {"timeoutMs", timeoutMs}}}}}};
}

// How the host program is started.
struct Start
{
    // Read anew for each Start, so one built after init() carries the variables that init() has
    // set with qputenv().
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray input;      // written to its standard input, which then closes
    bool ownGroup = false; // a process group of its own, as a shell runs a job
};

struct Run
{
    // Stays -1 when the program did not start, did not end in time or crashed. An exit code is 0
    // or more, so -1 cannot be mistaken for one.
    int status = -1;
    QString output;
};

} // namespace

class tst_HostProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void informationIsPrinted();
    void updateShowsProgressAndSendsTheAnswer();
    void typedChoiceThatIsNotOfferedIsAskedAgain_data();
    void typedChoiceThatIsNotOfferedIsAskedAgain();
    void givenAnswerThatIsNotOfferedEndsTheProgramUnsent();
    void failureIsPrintedAsItsStackWithANonZeroExit();
    void ctrlCInTheTerminalCancelsTheDownloadAndSparesTheServiceLayer_data();
    void ctrlCInTheTerminalCancelsTheDownloadAndSparesTheServiceLayer();
    void handlersLogGoesToAFileNotToTheTerminal_data();
    void handlersLogGoesToAFileNotToTheTerminal();
    void logThatCannotBeWrittenGoesToTheTerminalAfterOneNote();
    void helpAndWrongUsageLeaveNoLog_data();
    void helpAndWrongUsageLeaveNoLog();
    void eachCommandRunsItsOwnOperation_data();
    void eachCommandRunsItsOwnOperation();
    void logOfAWholeRunCarriesNoSecret();

private:
    QProcess *start(const QStringList &arguments, const Start &how = Start());
    Run run(const QStringList &arguments, const Start &how = Start(), int timeoutMs = 120000);

    std::unique_ptr<StandInInstallation> install_;
    // Owns the program started last. The pointer that start() returns is dangling once this is
    // reset or replaced.
    std::unique_ptr<QProcess> process_;
    QString logFile_;
};

// The variables are set in the test's own process and reach the program by inheritance, so this
// has to happen before a test builds its Start.
void tst_HostProgram::init()
{
    install_ = std::make_unique<StandInInstallation>();
    QVERIFY2(install_->isValid(), qPrintable(install_->error()));
    logFile_ = install_->scratch(QStringLiteral("handler.log"));
    qputenv("ZSL_LOG_FILE", logFile_.toLocal8Bit());
    qputenv("ZSL_SERVICE_LAYER_USER_ID", UserId.toUtf8());
    qputenv("ZSL_SERVICE_LAYER_PASSWORD", Password.toUtf8());
}

void tst_HostProgram::cleanup()
{
    // Still set when a failed check has left the test early, since run() clears it otherwise. The
    // program is killed and waited for before the installation it uses is taken away below.
    if (process_) {
        process_->kill();
        process_->waitForFinished(10000);
        process_.reset();
    }
    // The variables belong to the test process and would outlast this test if they were not
    // removed.
    for (const char *name : {"ZSL_LOG_FILE", "ZSL_SERVICE_LAYER_USER_ID", "ZSL_SERVICE_LAYER_PASSWORD"})
        qunsetenv(name);
    install_.reset();
}

// Starts the program and returns without waiting for it to end. A failed start gives just a
// warning here; run() then reports status -1, and a caller that uses the process directly has to
// look at its state. The returned process belongs to process_.
QProcess *tst_HostProgram::start(const QStringList &arguments, const Start &how)
{
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral(HOST_PROGRAM));
    process_->setArguments(arguments);
    // One channel for both streams keeps their lines in the order they were written, which the
    // checks on the order of lines rely on.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setProcessEnvironment(how.environment);
    // Runs in the child before the program itself does. With setpgid(0, 0) the child leads a new
    // group whose number is its own process id: process 4200 leads group 4200, and a signal to
    // -4200 reaches that group but not the test.
    if (how.ownGroup)
        process_->setChildProcessModifier([] { ::setpgid(0, 0); });
    process_->start();
    if (!process_->waitForStarted(20000))
        qWarning("cannot start the host program: %s", qPrintable(process_->errorString()));
    if (!how.input.isEmpty())
        process_->write(how.input);
    // What was written is still delivered, then the program sees the end of its input. Without
    // input it sees the end at once, so a program that asks for a line cannot hang on the test's
    // terminal.
    process_->closeWriteChannel();
    return process_.get();
}

// Runs the program to its end and collects its output. If timeoutMs passes first, the status stays
// -1, the output is what had come by then, and resetting process_ kills the program. A crash gives
// -1 too, because exitCode() is taken just for a normal exit.
Run tst_HostProgram::run(const QStringList &arguments, const Start &how, int timeoutMs)
{
    QProcess *process = start(arguments, how);
    Run result;
    if (process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit)
        result.status = process->exitCode();
    result.output = QString::fromLocal8Bit(process->readAll());
    process_.reset();
    return result;
}

void tst_HostProgram::informationIsPrinted()
{
    install_->useScenario(scenario());
    const Run result = run({QStringLiteral("info")});
    QVERIFY2(result.status == 0, qPrintable(result.output));
    // The " +" allows for the padding between label and value, and the newline makes the value end
    // its line, so that RM-1000 would not pass for RM-100.
    QVERIFY2(result.output.contains(QRegularExpression(QStringLiteral("Model: +RM-100\n"))), qPrintable(result.output));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Firmware: +10.0\n"))));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Update offered: +11.0\n"))));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Connected: +yes\n"))));
    QCOMPARE(install_->requests(QStringLiteral("omsimodule20:getPhoneInfo")).isEmpty(), false);
}

void tst_HostProgram::updateShowsProgressAndSendsTheAnswer()
{
    install_->useScenario(scenario(updateWithAQuestion()));
    // The choice stands before the colon and the text after it. The answer has to come this way
    // here, because the program's standard input is closed without a line in it.
    const Run result = run({QStringLiteral("--answer"), QStringLiteral("1:") + FreeText, QStringLiteral("update"), Imei});
    QVERIFY2(result.status == 0, qPrintable(result.output));
    // In this order: the question comes after the first step, the second step after the answer.
    const QStringList expected = {QStringLiteral("Installation started."),
                                  QStringLiteral("progress: 50% Flashing"),
                                  QStringLiteral("Question from the service layer: Battery"),
                                  QStringLiteral("  Is the battery charged?"), QStringLiteral("  1) Yes"),
                                  QStringLiteral("  2) No"), QStringLiteral("progress: 100% Flashing"),
                                  QStringLiteral("Firmware update finished.")};
    const QStringList lines = result.output.split(QLatin1Char('\n'));
    qsizetype at = -1;
    // Each search begins behind the previous match, so the lines must come in this order while
    // other lines may stand between them. A missing line gives -1, which is not greater than `at`
    // even in the first pass, where `at` is -1 too.
    for (const QString &line : expected) {
        const qsizetype found = lines.indexOf(line, at + 1);
        QVERIFY2(found > at, qPrintable(line + QStringLiteral(" missing or out of order in:\n") + result.output));
        at = found;
    }
    // The answer reached the service layer as given, for the question asked.
    const QList<QJsonObject> answers = install_->requests(QStringLiteral("omsimodule20:userInteractionResult"));
    QCOMPARE(answers.size(), 1);
    const QJsonObject args = answers.first().value("args").toObject();
    QCOMPARE(args.value("choiceID").toInt(), 1);
    QCOMPARE(args.value("textResult").toString(), FreeText);
    QVERIFY(answers.first().value("expected").toBool());
    const QList<QJsonObject> updates = install_->requests(QStringLiteral("omsimodule20:updatePhone"));
    QCOMPARE(updates.size(), 1);
    // The whole record entry is searched as text, so the check does not depend on which argument
    // carries the number.
    QVERIFY2(QJsonDocument(updates.first()).toJson().contains(Imei.toUtf8()), "the update names another phone");
}

void tst_HostProgram::typedChoiceThatIsNotOfferedIsAskedAgain_data()
{
    // Each refused line must end in a newline, because the test counts the newlines to know how
    // many refusals to expect.
    QTest::addColumn<QByteArray>("refused");
    QTest::newRow("a number beyond the choices") << QByteArray("7\n");
    QTest::newRow("zero") << QByteArray("0\n");
    QTest::newRow("a negative number") << QByteArray("-1\n");
    QTest::newRow("a word") << QByteArray("yes\n");
    QTest::newRow("an empty line") << QByteArray("\n");
    // The first line has a text behind a number that is not offered. The second begins with an
    // offered number, 2, but is not that number, so reading just the leading digits would accept
    // it wrongly.
    QTest::newRow("two in a row") << QByteArray("3 with a text\n2x\n");
}

void tst_HostProgram::typedChoiceThatIsNotOfferedIsAskedAgain()
{
    QFETCH(QByteArray, refused);
    install_->useScenario(scenario(updateWithAQuestion()));
    Start typed;
    // All lines are sent in advance, the refused ones first. For the row "zero" the program reads
    // "0", then "1 my own words 7b1e".
    typed.input = refused + "1 " + FreeText.toUtf8() + "\n";
    const Run result = run({QStringLiteral("update"), Imei}, typed);
    QVERIFY2(result.status == 0, qPrintable(result.output));
    const qsizetype refusals = refused.count('\n');
    // One refusal for each refused line and one prompt more, for the line that is accepted: "two
    // in a row" gives 2 refusals and 3 prompts.
    QVERIFY2(result.output.count(QLatin1String("Please choose 1 (Yes) or 2 (No).")) == refusals, qPrintable(result.output));
    QVERIFY2(result.output.count(QLatin1String("Your choice")) == refusals + 1, qPrintable(result.output));
    // Only the offered choice went out, once.
    const QList<QJsonObject> answers = install_->requests(QStringLiteral("omsimodule20:userInteractionResult"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().value("args").toObject().value("choiceID").toInt(), 1);
    QCOMPARE(answers.first().value("args").toObject().value("textResult").toString(), FreeText);
}

void tst_HostProgram::givenAnswerThatIsNotOfferedEndsTheProgramUnsent()
{
    // The question would wait far longer than the program may take to give up.
    install_->useScenario(scenario(updateWithAQuestion(600000)));
    // The limit of 60 seconds is a tenth of the question's 600, so a program that waited for the
    // question to expire would be cut off with status -1 and fail the check for 1.
    const Run result = run({QStringLiteral("--answer"), QStringLiteral("3:") + FreeText, QStringLiteral("update"), Imei},
                           Start(), 60000);
    QVERIFY2(result.status == 1, qPrintable(result.output));
    QVERIFY2(result.output.contains(QLatin1String("The answer 3 given with --answer is not offered: the question offers "
                                                  "1 (Yes) or 2 (No).")),
             qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("The handler's log is in ") + logFile_), qPrintable(result.output));
    // The update had gone out before the question came, so one update is on record, but no answer
    // to the question.
    QCOMPARE(install_->requests(QStringLiteral("omsimodule20:updatePhone")).size(), 1);
    QVERIFY(install_->requests(QStringLiteral("omsimodule20:userInteractionResult")).isEmpty());
}

void tst_HostProgram::failureIsPrintedAsItsStackWithANonZeroExit()
{
    QJsonObject operations = updateWithAQuestion();
    // insert() replaces the value under the same key, so nothing of the progress and the question
    // is left: the update just fails.
    operations.insert("omsimodule20:updatePhone",
                      QJsonObject{{"fail", QJsonObject{{"code", 21028}, {"description", "(21028)Battery too low|Charge it"}}}});
    install_->useScenario(scenario(operations));
    const Run result = run({QStringLiteral("update"), Imei});
    QCOMPARE(result.status, 1);
    // The last layer first, then each cause down to the service layer's own texts.
    const QStringList lines = result.output.split(QLatin1Char('\n'));
    qsizetype failed = -1;
    // There is no break, so the last "Failed: " line counts, and -1 remains if there is none.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(QLatin1String("Failed: ")))
            failed = i;
    QVERIFY2(failed >= 0, qPrintable(result.output));
    QVERIFY(lines.at(failed).contains(QRegularExpression(QStringLiteral("\\(\\d+\\)$"))));
    QStringList causes;
    // Takes the unbroken run of causes directly below the failure and stops at the first other
    // line, so the last entry is the deepest cause.
    for (qsizetype i = failed + 1; i < lines.size() && lines.at(i).startsWith(QLatin1String("  because: ")); ++i)
        causes.append(lines.at(i));
    QVERIFY2(!causes.isEmpty(), qPrintable(result.output));
    // The scenario's description holds two texts parted by "|". Either of them is accepted as the
    // deepest cause.
    QVERIFY2(causes.last().contains(QLatin1String("Battery too low")) || causes.last().contains(QLatin1String("Charge it")),
             qPrintable(result.output));
}

void tst_HostProgram::ctrlCInTheTerminalCancelsTheDownloadAndSparesTheServiceLayer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("operation"); // the download's
    QTest::newRow("the service layer") << QStringList{"download"} << "dwn1:Download";
    QTest::newRow("firmware") << QStringList{"firmware", "RM-100"} << "dwn1:DownloadVariantPackage";
}

void tst_HostProgram::ctrlCInTheTerminalCancelsTheDownloadAndSparesTheServiceLayer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, operation);
    install_->useScenario(scenario(QJsonObject{
        {operation, QJsonObject{{"waitForCancel", true}, {"onCancel", "fail"}}}}));
    // Run from a shell, it is a job of its own; Ctrl-C and the closing of its terminal signal
    // the job's process group. The program starts the service layer, so that a host started
    // in its group would get them too.
    Start job;
    job.ownGroup = true;
    QProcess *process = start(arguments, job);
    const pid_t group = pid_t(process->processId());
    QString output;
    QVERIFY(QTest::qWaitFor([&] {
        output += QString::fromLocal8Bit(process->readAll());
        return output.contains(QLatin1String("Download started.")) || process->state() != QProcess::Running;
    }, 60000));
    QVERIFY2(process->state() == QProcess::Running,
             qPrintable(QStringLiteral("ended with %1: %2").arg(process->exitCode()).arg(output)));
    // The download request is out once the service layer has it.
    QVERIFY(QTest::qWaitFor([&] { return !install_->requests(operation).isEmpty(); }, 20000));
    const QList<qint64> hosts = install_->hostProcesses();
    QCOMPARE(hosts.size(), 1);
    // Another client of the same service layer.
    const int rootPort = install_->startLoaderClient();
    QVERIFY(rootPort > 0);

    QCOMPARE(::kill(-group, SIGINT), 0);
    QVERIFY(process->waitForFinished(60000));
    output += QString::fromLocal8Bit(process->readAll());
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(process->exitCode() == 130, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("Cancelling the download")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("Download cancelled.")), qPrintable(output));
    QCOMPARE(install_->requests(QStringLiteral("dwn1:CancelDownload")).size(), 1);
    process_.reset();
    ::kill(-group, SIGHUP); // the terminal closes: whatever is left of the job gets the hang-up

    // The same host serves on for the other client, which it answers.
    QVERIFY(StandInInstallation::isRunning(hosts.first()));
    QCOMPARE(install_->hostProcesses(), hosts);
    QCOMPARE(install_->referenceCount(), 1);
    const QByteArray user = UserId.toUtf8();
    const QByteArray password = Password.toUtf8();
    TestClient<ZerloServiceLayerRoot1Proxy> root(QStringLiteral("http://127.0.0.1:%1/").arg(rootPort), user.constData(),
                                                 password.constData());
    std::string url;
    QCOMPARE(root.GetService(ZslServiceNames::DownloadManager, url), SOAP_OK);
    QVERIFY(!url.empty());
    root.destroy();
    // Its record line follows the answer.
    const auto asked = [&] {
        const QList<QJsonObject> lookups = install_->requests(QStringLiteral("root1:GetService"));
        return !lookups.isEmpty()
               && lookups.last().value("args").toObject().value("InterfaceName").toString()
                      == QLatin1String(ZslServiceNames::DownloadManager);
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 20000);
}

void tst_HostProgram::handlersLogGoesToAFileNotToTheTerminal_data()
{
    QTest::addColumn<QString>("chosenBy");
    QTest::addColumn<QString>("expected"); // under the test's folder; "-": the terminal
    QTest::newRow("--log") << "option" << "named.log";
    QTest::newRow("ZSL_LOG_FILE") << "environment" << "environment.log";
    QTest::newRow("XDG_STATE_HOME") << "state home" << "state/zsl/handler.log";
    QTest::newRow("the home folder") << "home" << "home/.local/state/zsl/handler.log";
    QTest::newRow("ZSL_LOG_FILE - for the terminal") << "environment" << "-";
}

void tst_HostProgram::handlersLogGoesToAFileNotToTheTerminal()
{
    QFETCH(QString, chosenBy);
    QFETCH(QString, expected);
    // No phone is connected: the handler logs its whole start, and the command fails.
    QJsonObject noPhone = scenario();
    noPhone.insert("phones", QJsonArray());
    install_->useScenario(noPhone);
    const bool terminal = expected == QLatin1String("-");
    const QString log = terminal ? expected : install_->scratch(expected);
    Start how;
    how.environment.remove(QStringLiteral("ZSL_LOG_FILE"));
    how.environment.remove(QStringLiteral("XDG_STATE_HOME"));
    how.environment.insert(QStringLiteral("HOME"), install_->scratch(QStringLiteral("home")));
    QStringList arguments = {QStringLiteral("info")};
    if (chosenBy == QLatin1String("option"))
        arguments = QStringList{QStringLiteral("--log"), log} + arguments;
    else if (chosenBy == QLatin1String("environment"))
        how.environment.insert(QStringLiteral("ZSL_LOG_FILE"), log);
    else if (chosenBy == QLatin1String("state home"))
        how.environment.insert(QStringLiteral("XDG_STATE_HOME"), install_->scratch(QStringLiteral("state")));
    QVERIFY(QDir().mkpath(install_->scratch(QStringLiteral("home"))));

    const Run result = run(arguments, how);
    QVERIFY2(result.status == 1, qPrintable(result.output));
    QVERIFY2(result.output.contains(QLatin1String("Failed: ")), qPrintable(result.output));
    QVERIFY(!install_->recorded(QStringLiteral("request")).isEmpty());
    if (terminal) {
        // Asked for: the handler's lines are there, and no file is named.
        QVERIFY2(result.output.contains(QLatin1String("\tZslHandler::requestInstance\t")), qPrintable(result.output));
        QVERIFY2(!result.output.contains(QLatin1String("The handler's log is in")), qPrintable(result.output));
        QVERIFY(QDir(install_->scratch(QStringLiteral("home"))).isEmpty());
        return;
    }
    QFile file(log);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
    QVERIFY(file.readAll().contains("ZslHandler::requestInstance"));
    // The terminal has the program's own lines only, and where the log is.
    QVERIFY2(result.output.contains(QStringLiteral("The handler's log is in ") + log), qPrintable(result.output));
    QVERIFY2(!result.output.contains(QLatin1String("ZslHandler::")), qPrintable(result.output));
    QVERIFY2(!result.output.contains(QLatin1Char('\t')), qPrintable(result.output));
}

void tst_HostProgram::logThatCannotBeWrittenGoesToTheTerminalAfterOneNote()
{
    install_->useScenario(scenario());
    const QString log = install_->scratch(QStringLiteral("no such folder/handler.log"));
    const Run result = run({QStringLiteral("--log"), log, QStringLiteral("info")});
    QVERIFY2(result.status == 0, qPrintable(result.output));
    // The note first and once, then the handler's lines among the program's own; no file named.
    QVERIFY2(result.output.startsWith(QStringLiteral("logging: cannot write the log to ") + log + QStringLiteral(": ")),
             qPrintable(result.output));
    QCOMPARE(result.output.count(QLatin1String("logging: cannot write")), 1);
    QVERIFY2(result.output.contains(QLatin1String("\tZslHandler::requestInstance\t")), qPrintable(result.output));
    QVERIFY2(result.output.contains(QRegularExpression(QStringLiteral("Model: +RM-100\n"))), qPrintable(result.output));
    QVERIFY2(!result.output.contains(QLatin1String("The handler's log is in")), qPrintable(result.output));
    QCOMPARE(install_->requests(QStringLiteral("omsimodule20:getPhoneInfo")).isEmpty(), false);
}

void tst_HostProgram::helpAndWrongUsageLeaveNoLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // before the usage
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("an unknown option") << QStringList{"--no-such-option", "info"} << 2 << "unknown option --no-such-option";
    QTest::newRow("an unknown command") << QStringList{"no-such-command"} << 2 << "unknown command no-such-command";
    // Each command's count of arguments, one too few or one too many.
    const QString wrongCount = QStringLiteral("wrong number of arguments for ");
    QTest::newRow("info with an argument") << QStringList{"info", Imei} << 2 << wrongCount + "info";
    QTest::newRow("update without an IMEI") << QStringList{"update"} << 2 << wrongCount + "update";
    QTest::newRow("update with two IMEIs") << QStringList{"update", Imei, Imei} << 2 << wrongCount + "update";
    QTest::newRow("keeps-data without an IMEI") << QStringList{"keeps-data"} << 2 << wrongCount + "keeps-data";
    QTest::newRow("check with an argument") << QStringList{"check", "now"} << 2 << wrongCount + "check";
    QTest::newRow("download with an argument") << QStringList{"download", "now"} << 2 << wrongCount + "download";
    QTest::newRow("install without a packet") << QStringList{"install"} << 2 << wrongCount + "install";
    QTest::newRow("install with two packets") << QStringList{"install", "1", "2"} << 2 << wrongCount + "install";
    QTest::newRow("firmware without a product") << QStringList{"firmware"} << 2 << wrongCount + "firmware";
    QTest::newRow("firmware with two products") << QStringList{"firmware", "a", "b"} << 2 << wrongCount + "firmware";
    QTest::newRow("addresses with an argument") << QStringList{"addresses", "all"} << 2 << wrongCount + "addresses";
}

void tst_HostProgram::helpAndWrongUsageLeaveNoLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    install_->useScenario(scenario());
    const QString home = install_->scratch(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    Start how;
    how.environment.remove(QStringLiteral("ZSL_LOG_FILE"));
    how.environment.remove(QStringLiteral("XDG_STATE_HOME"));
    how.environment.insert(QStringLiteral("HOME"), home);

    const Run result = run(arguments, how);
    QVERIFY2(result.status == status, qPrintable(result.output));
    QVERIFY2(result.output.startsWith(message.isEmpty() ? QStringLiteral("usage: ")
                                                        : QStringLiteral("zslcli: %1\n\nusage: ").arg(message)),
             qPrintable(result.output));
    // The usage says where the log would go, and nothing is made there or started.
    QVERIFY2(result.output.contains(QStringLiteral("\n  ") + home + QStringLiteral("/.local/state/zsl/handler.log\n")),
             qPrintable(result.output));
    QVERIFY2(!result.output.contains(QLatin1Char('\t')), qPrintable(result.output));
    QVERIFY2(QDir(home).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), qPrintable(result.output));
    QVERIFY(install_->recorded(QStringLiteral("request")).isEmpty());
}

void tst_HostProgram::eachCommandRunsItsOwnOperation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("operation"); // the one of the service layer's that is the command's own
    QTest::addColumn<QString>("said");      // what it says when it is done
    QTest::newRow("info") << QStringList{"info"} << "omsimodule20:getPhoneInfo" << "Connected:         yes";
    QTest::newRow("update") << QStringList{"update", Imei} << "omsimodule20:updatePhone" << "Firmware update finished.";
    QTest::newRow("keeps-data") << QStringList{"keeps-data", Imei} << "oex1:DoesPreserveUserDataOverFlash"
                                << Imei + QStringLiteral(": ");
    QTest::newRow("check") << QStringList{"check"} << "dwn1:CheckVersion" << "The service layer is up to date.";
    QTest::newRow("download") << QStringList{"download"} << "dwn1:Download" << "Service layer downloaded.";
    QTest::newRow("install") << QStringList{"install", "4711"} << "dwn1:Install" << "Installation finished.";
    QTest::newRow("firmware") << QStringList{"firmware", "RM-100"} << "dwn1:DownloadVariantPackage" << "Firmware downloaded.";
    QTest::newRow("addresses") << QStringList{"addresses"} << "dwn1:GetUserGroups" << "Zol address:";
}

void tst_HostProgram::eachCommandRunsItsOwnOperation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, operation);
    QFETCH(QString, said);
    install_->useScenario(scenario());
    const Run result = run(arguments);
    QVERIFY2(result.status == 0, qPrintable(result.output));
    QVERIFY2(result.output.contains(said), qPrintable(result.output));
    QStringList sent;
    for (const QJsonObject &request : install_->recorded(QStringLiteral("request")))
        sent.append(request.value("operation").toString());
    QVERIFY2(sent.contains(operation), qPrintable(sent.join(u' ')));
}

void tst_HostProgram::logOfAWholeRunCarriesNoSecret()
{
    install_->useScenario(scenario(updateWithAQuestion()));
    QCOMPARE(run({QStringLiteral("--answer"), QStringLiteral("1:") + FreeText, QStringLiteral("update"), Imei}).status, 0);
    QCOMPARE(run({QStringLiteral("keeps-data"), Imei}).status, 0);
    QCOMPARE(run({QStringLiteral("check")}).status, 0);
    QCOMPARE(run({QStringLiteral("download")}).status, 0);
    // The status is not checked: this run is here for what it makes the handler log.
    run({QStringLiteral("addresses")});

    // Every callback URL that the handler handed out carries a token; none may be in the log.
    QStringList tokens;
    for (const QJsonObject &entry : install_->recorded(QStringLiteral("callback"))) {
        // The token is the first part of the path. Section 0 is the empty text before the leading
        // slash, so "/abc/x" gives "abc" as section 1.
        const QString path = QUrl(entry.value("url").toString()).path();
        const QString token = path.section(QLatin1Char('/'), 1, 1);
        // Short path parts are left out, as they could occur in the log by chance. Each token is
        // kept once.
        if (token.size() >= 16 && !tokens.contains(token))
            tokens.append(token);
    }
    // Without tokens the search below would pass without having looked for any.
    QVERIFY2(tokens.size() >= 2, "the runs handed out no callback URLs");

    QFile log(logFile_);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Shows that the handler did write to this file. In an empty log the absence of secrets would
    // prove nothing.
    QVERIFY(text.contains(QLatin1String("ZslHandler::requestInstance")));
    QStringList secrets = tokens;
    // The last entry is user and password joined by a colon in Base64, the form HTTP basic
    // authentication sends. A logged request header would carry them this way, and a search for
    // the plain texts would miss it.
    secrets << UserId << Password << FreeText << QString::fromLatin1(QByteArray(UserId.toUtf8() + ":" + Password.toUtf8()).toBase64());
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("the log contains ") + secret));
}

QTEST_GUILESS_MAIN(tst_HostProgram)
#include "tst_hostprogram.moc"
