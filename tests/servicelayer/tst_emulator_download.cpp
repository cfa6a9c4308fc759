// The emulated download manager, driven like the handler drives it: each request is answered at
// once with its Result, and its real result comes as a download-manager event to the URL named
// at login (or with GetUserGroups); a running download can be cancelled through its session.
#include <QtTest>

#include "EmulatorFixture.h"
#include "RecordingDownloadEventsServer.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerDownloadManager1Proxy.h"

#include <memory>

using DownloadManager = TestClient<ZerloServiceLayerDownloadManager1Proxy>;

// Drives an emulator object through generated clients and checks two channels apart from each
// other: the Result that a call returns, and the events that a recording server receives at its
// own URL. A test first hands a scenario to start(), then mostly calls login(), whose session id
// the later requests carry. Events come asynchronously, so a test waits for one by name or count
// before it reads the recorded calls. Emulator and recorder belong to one fixture, which is built
// before and destroyed after every test function and data row.
class tst_EmulatorDownload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void userGroupsGoToTheNamedUrl_data();
    void userGroupsGoToTheNamedUrl();
    void loginIsAnsweredByItsResultEvent_data();
    void loginIsAnsweredByItsResultEvent();
    void versionCheckAnswersFromTheScenario();
    void downloadReportsProgressThenItsResult();
    void installAndVariantDownloadReportTheirResults();
    void cancelledDownloadEndsAsTheScenarioSays_data();
    void cancelledDownloadEndsAsTheScenarioSays();
    void cancelWithoutARunningDownloadOnlyAnswers();
    void heldDownloadWaitsForTheGivenNumberOfCancels();
    void straysComeBeforeTheRequestsOwnEvents();
    void failureIsReportedInsteadOfTheResult();
    void requestsOfAnUnknownSessionAreAnsweredWithMinusOne();
    void logoutEndsTheSession();
    void missingResultLeavesTheCallerWaiting();
    void stopEndsAHeldDownload();

private:
    // Without an argument the scenario is an empty JSON object, which leaves the emulator at its
    // defaults.
    bool start(const QByteArray &json = "{}") { return fixture_->start(json); }
    QString login();
    // The tests ask for the address after start(), when they construct their client.
    QString url() const { return emulator_->serviceUrl(QString::fromLatin1(ZslServiceNames::DownloadManager)); }

    // Owns both the emulator and the recording server; the two raw pointers below point into it.
    std::unique_ptr<EmulatorFixture<RecordingDownloadEventsServer>> fixture_;
    // Borrowed from fixture_, so valid from init() until cleanup().
    ServiceLayerEmulator *emulator_ = nullptr;
    Served<RecordingDownloadEventsServer> *events_ = nullptr;
};

void tst_EmulatorDownload::init()
{
    // A new fixture for each data row keeps records and session numbers from carrying over. The
    // login rows depend on it: several of them expect "dl-session-1", which a second login at the
    // same emulator would not get.
    fixture_ = std::make_unique<EmulatorFixture<RecordingDownloadEventsServer>>();
    emulator_ = &fixture_->emulator;
    events_ = &fixture_->callbacks;
    // A failure here makes Qt Test skip the test function, which could otherwise only time out
    // while waiting for events.
    QVERIFY(events_->loop.isListening());
}

void tst_EmulatorDownload::cleanup()
{
    // Destroys emulator and recorder together. emulator_ and events_ keep their old values and
    // must not be used again before the next init().
    fixture_.reset();
}

// Takes the session id from the Login2Result event, as the call itself returns nothing but the
// Result. An empty string stands for a transport error, a Result other than 0 or an event that did
// not come. QVERIFY cannot be used here, because it returns without a value.
QString tst_EmulatorDownload::login()
{
    DownloadManager manager(url());
    // 42 is neither 0 nor -1, the two results these tests expect, so an answer that left the
    // variable untouched would be noticed.
    int result = 42;
    // The order of the conditions matters: the wait for the event begins only after the call went
    // through with Result 0, so a refused login fails without waiting.
    if (manager.Login2(2100, "", "", events_->callbackUrl().toStdString(), "https://zol.example/", "https://dorva.example/", 0,
                       result)
            != SOAP_OK
        || result != 0 || !events_->waitFor(QStringLiteral("Login2Result")))
        return QString();
    // The newest event belongs to this login even if earlier logins were recorded as well.
    return events_->calls(QStringLiteral("Login2Result")).last().args.value("SessionID").toString();
}

void tst_EmulatorDownload::userGroupsGoToTheNamedUrl_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("groups");
    // The second group leaves out authenticationNeeded, which has to arrive as 0. The first one
    // sets it to 1, so the two values can be told apart.
    QTest::newRow("two groups") << QByteArray(R"({"userGroups": [
        {"name": "Retail", "zolUrl": "https://zol.example/retail", "dorvaUrl": "https://dorva.example/retail", "authenticationNeeded": 1},
        {"name": "Care", "zolUrl": "https://zol.example/care", "dorvaUrl": "https://dorva.example/care"}]})") << 2;
    // An empty list must still bring an event, with an empty array in it, and not silence.
    QTest::newRow("none") << QByteArray(R"({"userGroups": []})") << 0;
}

void tst_EmulatorDownload::userGroupsGoToTheNamedUrl()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, groups);
    QVERIFY(start(scenario));
    DownloadManager manager(url());
    int result = 42;
    // No login comes before this: the request itself names the URL for its event. The extra path
    // element makes that URL different from the one login() uses.
    QCOMPARE(manager.GetUserGroups(events_->callbackUrl(QStringLiteral("abc123")).toStdString(), 0, result), SOAP_OK);
    QCOMPARE(result, 0);
    QVERIFY(events_->waitFor(QStringLiteral("GetUserGroupsResult")));
    const CallRecorder::Call call = events_->calls(QStringLiteral("GetUserGroupsResult")).first();
    // The event has to go to the full URL from the request, path included, and not merely to the
    // right host and port.
    QCOMPARE(call.path, QStringLiteral("/abc123/"));
    const QJsonArray received = call.args.value("UserGroups").toArray();
    QCOMPARE(received.size(), groups);
    // The row with no groups has nothing to index. The other row has two, so both at(0) and at(1)
    // exist once the size has been compared.
    if (groups > 0) {
        QCOMPARE(received.at(0).toObject().value("Name").toString(), QStringLiteral("Retail"));
        QCOMPARE(received.at(0).toObject().value("DorvaUrl").toString(), QStringLiteral("https://dorva.example/retail"));
        QCOMPARE(received.at(0).toObject().value("AuthenticationNeeded").toInt(), 1);
        QCOMPARE(received.at(1).toObject().value("AuthenticationNeeded").toInt(), 0);
    }
}

void tst_EmulatorDownload::loginIsAnsweredByItsResultEvent_data()
{
    // The plan is the scenario's entry for the operation, the event is the one expected in answer,
    // and the session is the id that event must carry.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("session");
    QTest::newRow("Login") << "Login" << QByteArray("{}") << "LoginResult" << "dl-session-1";
    // A sessionId in the plan replaces the numbered default, here "DL-7" in place of
    // "dl-session-1".
    QTest::newRow("Login2") << "Login2" << QByteArray(R"({"sessionId": "DL-7"})") << "Login2Result" << "DL-7";
    QTest::newRow("Login3") << "Login3" << QByteArray("{}") << "Login3Result" << "dl-session-1";
    // In this row and the next, loginCallback separates the event from the operation: the request
    // stays Login2 while the answer comes under the name of another login's result.
    QTest::newRow("Login2 answered by LoginResult") << "Login2" << QByteArray(R"({"loginCallback": "LoginResult"})")
                                                    << "LoginResult" << "dl-session-1";
    QTest::newRow("Login2 answered by Login3Result") << "Login2" << QByteArray(R"({"loginCallback": "Login3Result"})")
                                                     << "Login3Result" << "dl-session-1";
}

void tst_EmulatorDownload::loginIsAnsweredByItsResultEvent()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, plan);
    QFETCH(QString, event);
    QFETCH(QString, session);
    // Puts the plan under the operation's name. The first row, for example, gives {"operations":
    // {"dwn1:Login": {}}}.
    QVERIFY(start(R"({"operations": {"dwn1:)" + operation.toUtf8() + "\": " + plan + "}}"));
    DownloadManager manager(url());
    const std::string callback = events_->callbackUrl().toStdString();
    int result = 42;
    int rc = SOAP_OK;
    // The three logins differ in their parameters: Login takes no service URLs, and Login3 takes
    // one number more than Login2. Each therefore needs its own call, while the return code is
    // checked once for all of them below.
    if (operation == QLatin1String("Login"))
        rc = manager.Login(2100, "user", "pass", callback, 0, result);
    else if (operation == QLatin1String("Login2"))
        rc = manager.Login2(2100, "", "", callback, "https://zol.example/", "https://dorva.example/", 0, result);
    else
        rc = manager.Login3(2100, "", "", callback, 17, "https://zol.example/", "https://dorva.example/", 0, result);
    QCOMPARE(rc, SOAP_OK);
    QCOMPARE(result, 0);
    QVERIFY(events_->waitFor(event));
    QCOMPARE(events_->calls(event).first().args.value("SessionID").toString(), session);
    // One event in total: in the rows with loginCallback, the operation's usual result must not
    // have come beside the named one.
    QCOMPARE(events_->calls().size(), 1);
    // The emulator's own record shows what reached it. Login sends "pass" and is recorded with
    // "***"; the other two send an empty password, which stays empty.
    const QJsonObject args = emulator_->requests("dwn1:" + operation).first().value("args").toObject();
    QCOMPARE(args.value("Application").toInt(), 2100);
    // A password among the arguments is recorded only as given or not.
    QCOMPARE(args.value("Password").toString(), operation == QLatin1String("Login") ? QStringLiteral("***") : QString());
}

void tst_EmulatorDownload::versionCheckAnswersFromTheScenario()
{
    QVERIFY(start(R"({"versionCheck": {"newerVersionAvailable": 1, "installPacketId": 4711, "installPacketVersion": "2.0.0.1",
                                       "installPacketDescription": "Service layer 2", "installPacketSize": 123456}})"));
    const QString session = login();
    // login() reports its failure by nothing but an empty string, so this check separates a failed
    // login from a failed version check.
    QVERIFY(!session.isEmpty());
    DownloadManager manager(url());
    int result = 42;
    // The version sent here differs from the one in the scenario, so that the checks below can
    // tell them apart.
    QCOMPARE(manager.CheckVersion(session.toStdString(), 2100, "1.2.0.13", 0, result), SOAP_OK);
    QCOMPARE(result, 0);
    QVERIFY(events_->waitFor(QStringLiteral("CheckVersionResult")));
    const QJsonObject check = events_->calls(QStringLiteral("CheckVersionResult")).first().args;
    QCOMPARE(check.value("SessionID").toString(), session);
    QCOMPARE(check.value("NewerVersionAvailable").toInt(), 1);
    QCOMPARE(check.value("InstallPacketID").toInt(), 4711);
    QCOMPARE(check.value("InstallPacketVersion").toString(), QStringLiteral("2.0.0.1"));
    QCOMPARE(check.value("InstallPacketDescription").toString(), QStringLiteral("Service layer 2"));
    QCOMPARE(check.value("InstallPacketSize").toInt(), 123456);
    QCOMPARE(emulator_->requests(QStringLiteral("dwn1:CheckVersion")).first().value("args").toObject().value("InstallPacketVersion").toString(),
             QStringLiteral("1.2.0.13"));
}

void tst_EmulatorDownload::downloadReportsProgressThenItsResult()
{
    // The two steps differ in totalSize, which the second one alone gives. That step is expected
    // as ProgressReport2, the one without it as ProgressReport.
    QVERIFY(start(R"({"operations": {"dwn1:Download": {"progress": [
        {"activityCode": 1, "activityName": "Downloading", "activityProgress": 50, "downloadedSize": 500},
        {"activityCode": 1, "activityName": "Downloading", "activityProgress": 100, "downloadedSize": 1000, "totalSize": 1000}]}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Download(session.toStdString(), 4711, 0, result), SOAP_OK);
    // The result is the last event of a download, so once it is here the progress reports before
    // it have been recorded too.
    QVERIFY(events_->waitFor(QStringLiteral("DownloadResult")));
    QStringList order;
    // Reduced to their names, the calls can be compared in one go: a missing, additional or
    // misplaced event fails alike.
    for (const CallRecorder::Call &call : events_->calls())
        order.append(call.operation);
    QCOMPARE(order, QStringList({"Login2Result", "ProgressReport", "ProgressReport2", "DownloadResult"}));
    QCOMPARE(events_->calls(QStringLiteral("ProgressReport")).first().args.value("DownloadedSize").toInt(), 500);
    QCOMPARE(events_->calls(QStringLiteral("ProgressReport2")).first().args.value("TotalSize").toInt(), 1000);
    // The scenario names no packet, so this 4711 can only be the one passed to Download().
    QCOMPARE(events_->calls(QStringLiteral("DownloadResult")).first().args.value("InstallPacketID").toInt(), 4711);
}

void tst_EmulatorDownload::installAndVariantDownloadReportTheirResults()
{
    // Only the variant download has a plan; Install has none and must report its result all the
    // same.
    QVERIFY(start(R"({"operations": {"dwn1:DownloadVariantPackage": {"vplFileName": "rm100.vpl", "variantId": 12}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Install(session.toStdString(), 4711, 1, result), SOAP_OK);
    // Waiting here ends the install before the second request is sent, which keeps the two courses
    // apart.
    QVERIFY(events_->waitFor(QStringLiteral("InstallResult")));
    QCOMPARE(events_->calls(QStringLiteral("InstallResult")).first().args.value("InstallPacketID").toInt(), 4711);

    // The folder serves as an argument to be recorded: the test compares it as text and looks for
    // no file in it.
    const std::string folder = "/data/zsl_service_module_00001/vpls/dorva.example.releases";
    QCOMPARE(manager.DownloadVariantPackage(session.toStdString(), "059B1T2", "", folder, 0, result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("DownloadVariantPackageResult")));
    // The file name and variant id come from the scenario, while product code and folder are
    // looked up in the request's record, since they are what the caller sent.
    const QJsonObject variant = events_->calls(QStringLiteral("DownloadVariantPackageResult")).first().args;
    QCOMPARE(variant.value("VplFileName").toString(), QStringLiteral("rm100.vpl"));
    QCOMPARE(variant.value("VariantId").toInt(), 12);
    const QJsonObject args = emulator_->requests(QStringLiteral("dwn1:DownloadVariantPackage")).first().value("args").toObject();
    QCOMPARE(args.value("DownloadDir").toString(), QString::fromStdString(folder));
    QCOMPARE(args.value("ProductCode").toString(), QStringLiteral("059B1T2"));
    QCOMPARE(emulator_->requests(QStringLiteral("dwn1:Install")).first().value("args").toObject().value("Flags").toInt(), 1);
}

void tst_EmulatorDownload::cancelledDownloadEndsAsTheScenarioSays_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("onCancel");
    // The events that the cancel is expected to bring about, in order; empty where the download
    // ends without a word.
    QTest::addColumn<QStringList>("after");
    QTest::newRow("download, failure") << "Download" << "fail" << QStringList{"ActionFailed"};
    QTest::newRow("download, result all the same") << "Download" << "result" << QStringList{"DownloadResult"};
    // Without an ending event, the only proof is that the logout's result follows directly on the
    // progress report.
    QTest::newRow("download, nothing") << "Download" << "none" << QStringList{};
    QTest::newRow("variant download, failure") << "DownloadVariantPackage" << "fail" << QStringList{"ActionFailed"};
    QTest::newRow("variant download, result all the same")
        << "DownloadVariantPackage" << "result" << QStringList{"DownloadVariantPackageResult"};
}

void tst_EmulatorDownload::cancelledDownloadEndsAsTheScenarioSays()
{
    QFETCH(QString, operation);
    QFETCH(QString, onCancel);
    QFETCH(QStringList, after);
    // The operation and the way it ends are spliced into the JSON. The cancelFailure is present in
    // every row, although only "fail" is expected to report it.
    QVERIFY(start(R"({"operations": {"dwn1:)" + operation.toUtf8() + R"(": {
        "progress": [{"activityCode": 1, "activityName": "Downloading", "activityProgress": 10}],
        "waitForCancel": true, "onCancel": ")" + onCancel.toUtf8() + R"(",
        "cancelFailure": {"code": 21107, "description": "(21107)Cancelled by the user"}}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    // The unbraced branches work because QCOMPARE expands to a single statement.
    if (operation == QLatin1String("Download"))
        QCOMPARE(manager.Download(session.toStdString(), 4711, 0, result), SOAP_OK);
    else
        QCOMPARE(manager.DownloadVariantPackage(session.toStdString(), "059B1T2", "", "/tmp", 0, result), SOAP_OK);
    // The progress report proves that the download is under way. A cancel that finds nothing
    // running is answered with 0 too, but recorded with a count of 0, as
    // cancelWithoutARunningDownloadOnlyAnswers() shows.
    QVERIFY(events_->waitFor(QStringLiteral("ProgressReport")));
    QCOMPARE(manager.CancelDownload(session.toStdString(), result), SOAP_OK);
    QCOMPARE(result, 0);
    // The record counts the downloads that the cancel reached: the one started above.
    QCOMPARE(emulator_->requests(QStringLiteral("dwn1:CancelDownload")).first().value("cancelled").toInt(), 1);
    // A logout after the cancel shows that everything of the download has arrived before its result.
    QVERIFY(emulator_->waitForCallbacks(QString(), 2 + int(after.size())));
    // The wait before this counted the login's result and the progress report, which make 2, plus
    // the ending event if there is one: 3 callbacks for "fail" and "result", 2 for "none".
    QCOMPARE(manager.Logout(session.toStdString(), result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("LogoutResult")));
    QStringList order;
    for (const CallRecorder::Call &call : events_->calls())
        order.append(call.operation);
    // For "none" this comes to Login2Result, ProgressReport, LogoutResult, so an unexpected ending
    // event would show up between the last two.
    QCOMPARE(order, QStringList({"Login2Result", "ProgressReport"}) + after + QStringList({"LogoutResult"}));
    if (onCancel == QLatin1String("fail"))
        QCOMPARE(events_->calls(QStringLiteral("ActionFailed")).first().args.value("Description").toString(),
                 QStringLiteral("(21107)Cancelled by the user"));
}

void tst_EmulatorDownload::cancelWithoutARunningDownloadOnlyAnswers()
{
    QVERIFY(start());
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    // Having nothing to cancel is no error for the caller, who gets Result 0 as with a running
    // download. The difference is visible in the emulator's record alone.
    QCOMPARE(manager.CancelDownload(session.toStdString(), result), SOAP_OK);
    QCOMPARE(result, 0);
    QCOMPARE(emulator_->requests(QStringLiteral("dwn1:CancelDownload")).first().value("cancelled").toInt(), 0);
}

void tst_EmulatorDownload::heldDownloadWaitsForTheGivenNumberOfCancels()
{
    // No onCancel is given, so this also relies on the default ending of a cancelled download,
    // which is ActionFailed.
    QVERIFY(start(R"({"operations": {"dwn1:Download": {"waitForCancel": true, "waitForCancels": 2}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Download(session.toStdString(), 1, 0, result), SOAP_OK);
    // The calls are made one after the other from the same thread, so the first cancel has been
    // answered before the second is sent.
    QCOMPARE(manager.CancelDownload(session.toStdString(), result), SOAP_OK);
    QCOMPARE(manager.CancelDownload(session.toStdString(), result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("ActionFailed")));
    // The failure went out after the second cancel had come, not after the first.
    const QList<QJsonObject> cancels = emulator_->requests(QStringLiteral("dwn1:CancelDownload"));
    QCOMPARE(cancels.size(), 2);
    // The event has reached the recorder, but its sequence number is read from the emulator's
    // record, which is therefore awaited separately.
    QVERIFY(emulator_->waitForCallbacks(QStringLiteral("dwe1:ActionFailed")));
    const QJsonObject failure = emulator_->callbacks(QStringLiteral("dwe1:ActionFailed")).first();
    // Requests and callbacks are numbered in one sequence, so their numbers can be compared. Index
    // 1 is the second cancel; a failure sent after the first one could have a lower number.
    QVERIFY(failure.value("seq").toInt() > cancels.at(1).value("seq").toInt());
    // Two cancels end one download, so there is one failure and not one for each cancel.
    QCOMPARE(events_->calls(QStringLiteral("ActionFailed")).size(), 1);
}

void tst_EmulatorDownload::straysComeBeforeTheRequestsOwnEvents()
{
    // The first two strays name no session and are expected with the session of the request that
    // set them off; the other two name "other". The group list at the top supplies the content of
    // the stray GetUserGroupsResult.
    QVERIFY(start(R"({"userGroups": [{"name": "Stray"}],
                     "operations": {"dwn1:Download": {
        "strays": [{"event": "GetUserGroupsResult"}, {"event": "LogoutResult"},
                   {"event": "DownloadResult", "sessionId": "other"},
                   {"event": "ActionFailed", "sessionId": "other", "fail": {"code": 21001, "description": "(21001)Not yours"}}],
        "progress": [{"activityProgress": 50}]}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Download(session.toStdString(), 4711, 0, result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("ProgressReport")));
    // A count of 2 is needed because one of the strays is a DownloadResult as well. Waiting for a
    // single one could end before the download's own result.
    QVERIFY(emulator_->waitForCallbacks(QStringLiteral("dwe1:DownloadResult"), 2));
    QStringList order;
    QStringList sessions;
    // Both lists grow in step, so the same index means the same event in the two comparisons
    // below.
    for (const CallRecorder::Call &call : events_->calls()) {
        order.append(call.operation);
        sessions.append(call.args.value("SessionID").toString());
    }
    QCOMPARE(order, QStringList({"Login2Result", "GetUserGroupsResult", "LogoutResult", "DownloadResult", "ActionFailed",
                                 "ProgressReport", "DownloadResult"}));
    // The fourth and fifth entries are the strays that named a session, and the own events after
    // them are back to the real one. A handler can thus tell the two DownloadResult events apart
    // by session.
    QCOMPARE(sessions, QStringList({session, session, session, "other", "other", session, session}));
    QCOMPARE(events_->calls(QStringLiteral("ActionFailed")).first().args.value("Code").toInt(), 21001);
    QCOMPARE(events_->calls(QStringLiteral("GetUserGroupsResult")).first().args.value("UserGroups").toArray().first()
                 .toObject().value("Name").toString(), QStringLiteral("Stray"));
    // The session is still open: a stray logout result ends nothing at the download manager.
    QCOMPARE(manager.CheckVersion(session.toStdString(), 2100, "1.0", 0, result), SOAP_OK);
    // An ended session would be answered with -1, as in logoutEndsTheSession().
    QCOMPARE(result, 0);
}

void tst_EmulatorDownload::failureIsReportedInsteadOfTheResult()
{
    // The description contains parentheses and a bar, and has to arrive as it stands, without
    // being split or shortened.
    QVERIFY(start(R"({"operations": {"dwn1:CheckVersion": {"fail": {"code": 21109, "description": "(21109)No connection|(100)retry later"}}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    // The call itself goes through: the failure is no SOAP fault but comes later as an event.
    QCOMPARE(manager.CheckVersion(session.toStdString(), 2100, "1.0", 0, result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("ActionFailed")));
    const QJsonObject failure = events_->calls(QStringLiteral("ActionFailed")).first().args;
    QCOMPARE(failure.value("SessionID").toString(), session);
    QCOMPARE(failure.value("Code").toInt(), 21109);
    QCOMPARE(failure.value("Description").toString(), QStringLiteral("(21109)No connection|(100)retry later"));
    // The failure takes the place of the result, so a caller gets one ending and not both.
    QVERIFY(events_->calls(QStringLiteral("CheckVersionResult")).isEmpty());
}

void tst_EmulatorDownload::requestsOfAnUnknownSessionAreAnsweredWithMinusOne()
{
    QVERIFY(start());
    DownloadManager manager(url());
    int result = 42;
    // An unknown session is no SOAP fault either. The call succeeds, and -1 in the Result is the
    // sole sign of it.
    QCOMPARE(manager.CheckVersion("nobody", 2100, "1.0", 0, result), SOAP_OK);
    QCOMPARE(result, -1);
    QCOMPARE(manager.Download("nobody", 1, 0, result), SOAP_OK);
    QCOMPARE(result, -1);
    // The refused request is recorded nevertheless, with a mark that its session was not known.
    QVERIFY(emulator_->requests(QStringLiteral("dwn1:Download")).first().value("unknownSession").toBool());
    // This test never logs in, so not even a login result may be in the list.
    QVERIFY(events_->calls().isEmpty());
}

void tst_EmulatorDownload::logoutEndsTheSession()
{
    QVERIFY(start());
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Logout(session.toStdString(), result), SOAP_OK);
    QCOMPARE(result, 0);
    // The logout's event is awaited before the session is tried again, so that the logout has run
    // its course by then.
    QVERIFY(events_->waitFor(QStringLiteral("LogoutResult")));
    QCOMPARE(events_->calls(QStringLiteral("LogoutResult")).first().args.value("SessionID").toString(), session);
    QCOMPARE(manager.CheckVersion(session.toStdString(), 2100, "1.0", 0, result), SOAP_OK);
    // The id that was good for the login now gets the same answer as one that never existed.
    QCOMPARE(result, -1);
}

void tst_EmulatorDownload::missingResultLeavesTheCallerWaiting()
{
    // The first login's result never comes; the second one's does, and nothing arrived before it.
    QVERIFY(start(R"({"operations": {"dwn1:Login2": [{"callback": false}]}})"));
    // The list of plans has one entry, which serves the first login. The second login finds no
    // entry left and behaves as usual.
    DownloadManager manager(url());
    int result = 42;
    QCOMPARE(manager.Login2(2100, "", "", events_->callbackUrl().toStdString(), "", "", 0, result), SOAP_OK);
    QCOMPARE(manager.Login2(2100, "", "", events_->callbackUrl().toStdString(), "", "", 0, result), SOAP_OK);
    QVERIFY(events_->waitFor(QStringLiteral("Login2Result")));
    QCOMPARE(events_->calls().size(), 1);
    // The silent login used up the first number, so the id shows that this event belongs to the
    // second login.
    QCOMPARE(events_->calls().first().args.value("SessionID").toString(), QStringLiteral("dl-session-2"));
}

void tst_EmulatorDownload::stopEndsAHeldDownload()
{
    QVERIFY(start(R"({"operations": {"dwn1:Download": {"waitForCancel": true, "waitForCancelMs": 600000}}})"));
    const QString session = login();
    DownloadManager manager(url());
    int result = 42;
    // The call returns at once even though the download is held, since the hold concerns its event
    // and not its answer.
    QCOMPARE(manager.Download(session.toStdString(), 1, 0, result), SOAP_OK);
    emulator_->stop(); // returns although the download waits ten minutes for a cancel
    // Stopping must not let the held download finish as if it had been completed. The recorder is
    // separate from the emulator and can still be read after the stop.
    QVERIFY(events_->calls(QStringLiteral("DownloadResult")).isEmpty());
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_EmulatorDownload)
#include "tst_emulator_download.moc"
