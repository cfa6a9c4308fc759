// The host program as its user sees it, against the stand-in service layer: the phone's
// information, an update with its progress and an answered question, a failure printed as its
// stack with a non-zero exit, a download cancelled with Ctrl-C, each checked on the emulator's
// record as well; and no line of the handler's log of a whole run carries the service-layer
// credentials, a callback token or the user's own text.
#include <QtTest>

#include "StandInInstallation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <memory>

#include <csignal>

namespace {

const QString Imei = QStringLiteral("350000000000001");
const QString UserId = QStringLiteral("host-test-user");
const QString Password = QStringLiteral("host-test-password-9f3c");
const QString FreeText = QStringLiteral("my own words 7b1e");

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

QJsonObject updateWithAQuestion()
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
                                  {"timeoutMs", 30000}}}}}};
}

struct Run
{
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
    void failureIsPrintedAsItsStackWithANonZeroExit();
    void downloadIsCancelledWithCtrlC();
    void logOfAWholeRunCarriesNoSecret();

private:
    QProcess *start(const QStringList &arguments);
    Run run(const QStringList &arguments);

    std::unique_ptr<StandInInstallation> install_;
    std::unique_ptr<QProcess> process_;
    QString logFile_;
};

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
    if (process_) {
        process_->kill();
        process_->waitForFinished(10000);
        process_.reset();
    }
    for (const char *name : {"ZSL_LOG_FILE", "ZSL_SERVICE_LAYER_USER_ID", "ZSL_SERVICE_LAYER_PASSWORD"})
        qunsetenv(name);
    install_.reset();
}

QProcess *tst_HostProgram::start(const QStringList &arguments)
{
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral(HOST_PROGRAM));
    process_->setArguments(arguments);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start();
    if (!process_->waitForStarted(20000))
        qWarning("cannot start the host program: %s", qPrintable(process_->errorString()));
    return process_.get();
}

Run tst_HostProgram::run(const QStringList &arguments)
{
    QProcess *process = start(arguments);
    Run result;
    if (process->waitForFinished(120000) && process->exitStatus() == QProcess::NormalExit)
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
    QVERIFY2(result.output.contains(QRegularExpression(QStringLiteral("Model: +RM-100\n"))), qPrintable(result.output));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Firmware: +10.0\n"))));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Update offered: +11.0\n"))));
    QVERIFY(result.output.contains(QRegularExpression(QStringLiteral("Connected: +yes\n"))));
    QCOMPARE(install_->requests(QStringLiteral("omsimodule20:getPhoneInfo")).isEmpty(), false);
}

void tst_HostProgram::updateShowsProgressAndSendsTheAnswer()
{
    install_->useScenario(scenario(updateWithAQuestion()));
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
    QVERIFY2(QJsonDocument(updates.first()).toJson().contains(Imei.toUtf8()), "the update names another phone");
}

void tst_HostProgram::failureIsPrintedAsItsStackWithANonZeroExit()
{
    QJsonObject operations = updateWithAQuestion();
    operations.insert("omsimodule20:updatePhone",
                      QJsonObject{{"fail", QJsonObject{{"code", 21028}, {"description", "(21028)Battery too low|Charge it"}}}});
    install_->useScenario(scenario(operations));
    const Run result = run({QStringLiteral("update"), Imei});
    QCOMPARE(result.status, 1);
    // The last layer first, then each cause down to the service layer's own texts.
    const QStringList lines = result.output.split(QLatin1Char('\n'));
    qsizetype failed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(QLatin1String("Failed: ")))
            failed = i;
    QVERIFY2(failed >= 0, qPrintable(result.output));
    QVERIFY(lines.at(failed).contains(QRegularExpression(QStringLiteral("\\(\\d+\\)$"))));
    QStringList causes;
    for (qsizetype i = failed + 1; i < lines.size() && lines.at(i).startsWith(QLatin1String("  because: ")); ++i)
        causes.append(lines.at(i));
    QVERIFY2(!causes.isEmpty(), qPrintable(result.output));
    QVERIFY2(causes.last().contains(QLatin1String("Battery too low")) || causes.last().contains(QLatin1String("Charge it")),
             qPrintable(result.output));
}

void tst_HostProgram::downloadIsCancelledWithCtrlC()
{
    install_->useScenario(scenario(QJsonObject{
        {"dwn1:Download", QJsonObject{{"waitForCancel", true}, {"onCancel", "fail"}}}}));
    QProcess *process = start({QStringLiteral("download")});
    QString output;
    QVERIFY(QTest::qWaitFor([&] {
        output += QString::fromLocal8Bit(process->readAll());
        return output.contains(QLatin1String("Download started.")) || process->state() != QProcess::Running;
    }, 60000));
    QVERIFY2(process->state() == QProcess::Running,
             qPrintable(QStringLiteral("ended with %1: %2").arg(process->exitCode()).arg(output)));
    // The download request is out once the service layer has it.
    QVERIFY(QTest::qWaitFor([&] { return !install_->requests(QStringLiteral("dwn1:Download")).isEmpty(); }, 20000));
    ::kill(pid_t(process->processId()), SIGINT);
    QVERIFY(process->waitForFinished(60000));
    output += QString::fromLocal8Bit(process->readAll());
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(process->exitCode() == 130, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("Cancelling the download")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("Download cancelled.")), qPrintable(output));
    QCOMPARE(install_->requests(QStringLiteral("dwn1:CancelDownload")).size(), 1);
}

void tst_HostProgram::logOfAWholeRunCarriesNoSecret()
{
    install_->useScenario(scenario(updateWithAQuestion()));
    QCOMPARE(run({QStringLiteral("--answer"), QStringLiteral("1:") + FreeText, QStringLiteral("update"), Imei}).status, 0);
    QCOMPARE(run({QStringLiteral("keeps-data"), Imei}).status, 0);
    QCOMPARE(run({QStringLiteral("check")}).status, 0);
    QCOMPARE(run({QStringLiteral("download")}).status, 0);
    run({QStringLiteral("addresses")});

    // Every callback URL that the handler handed out carries a token; none may be in the log.
    QStringList tokens;
    for (const QJsonObject &entry : install_->recorded(QStringLiteral("callback"))) {
        const QString path = QUrl(entry.value("url").toString()).path();
        const QString token = path.section(QLatin1Char('/'), 1, 1);
        if (token.size() >= 16 && !tokens.contains(token))
            tokens.append(token);
    }
    QVERIFY2(tokens.size() >= 2, "the runs handed out no callback URLs");

    QFile log(logFile_);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QLatin1String("ZslHandler::requestInstance")));
    QStringList secrets = tokens;
    secrets << UserId << Password << FreeText << QString::fromLatin1(QByteArray(UserId.toUtf8() + ":" + Password.toUtf8()).toBase64());
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("the log contains ") + secret));
}

QTEST_GUILESS_MAIN(tst_HostProgram)
#include "tst_hostprogram.moc"
