// The phone service end to end, against the service-layer emulator: what it sends (read back from
// the emulator's record) and what reaches the caller and the host for the initialization, the
// phone information, a firmware update with progress and user interaction, the user-data query,
// the self test and the logout at the end; every failure with its stack of codes; and the pairing
// of results with requests, which no late, stray or foreign answer may break.
#include <QtTest>

#include "Exceptions/BadParamException.h"
#include "Exceptions/FailureException.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/TimeOutException.h"
#include "Exceptions/UnknownException.h"
#include "LanguageService.h"
#include "LogCapture.h"
#include "NoThrow.h"
#include "OmsiService.h"
#include "PhoneTestBed.h"
#include "PortManagerProxy.h"
#include "ServiceLayerCredentials.h"
#include "Worker.h"
#include "ZslServiceNames.h"

#include <QJsonArray>
#include <QLocale>
#include <QThread>

#include <memory>
#include <stdexcept>

using Codes = QList<int>;
using Pairs = QList<QPair<int, QString>>;

namespace {

const char TestUser[] = "Ganvel_Tropik_Wumse_Haldyro";
const char TestPassword[] = "Brimwell_Fodex_Quarnig_Tzylo";
// The user's own words in an answer: never to be logged.
const char FreeText[] = "my own words 4711";

// Keeps the order of pairsOf(), which the expectations here read from the original cause to the
// outermost layer: the pairs {201, "Invalid URL: "} and {208, "Bad params in Omsi service
// creation"} become {201, 208}.
Codes codesOf(const ZsuException &exception)
{
    Codes codes;
    for (const QPair<int, QString> &pair : pairsOf(exception))
        codes.append(pair.first);
    return codes;
}

// Adds one layer's code on top of an expected stack. The left operand is taken by value, so a
// shared list such as soap in the data functions stays unchanged. The sum groups from the left and
// binds tighter than <<, so soap + 300 + 302 yields the cause, then 300, then 302, and fits into a
// data row without parentheses.
Codes operator+(Codes codes, int code)
{
    codes.append(code);
    return codes;
}

// What a call threw; null when it returned.
template <class Call>
std::unique_ptr<ZsuException> thrown(Call call)
{
    // Catches the ZsuException family and nothing else, so a foreign exception leaves the test
    // function instead of passing as a failure of the service.
    try {
        call();
    } catch (const ZsuException &e) {
        // The copy is made as a plain ZsuException, so the codes and texts survive but the derived
        // class does not. Tests that care about the class, such as
        // failureOfAnyKindGoesOnWithTheOperationsPair(), need their own catch clauses.
        return std::make_unique<ZsuException>(e);
    }
    return nullptr;
}

// What the callback object passed on through one of its signals, in whichever thread.
template <class Record>
class Received
{
public:
    // Works for any ZslCallback signal whose single argument converts to a const Record reference.
    // Connecting in the constructor means that signals emitted earlier are not recorded, so an
    // object of this class has to exist before the call under test.
    template <class Signal>
    Received(const ZslCallback &callback, Signal signal)
    {
        // The direct connection runs the lambda in the emitting thread, before the emit returns. A
        // queued one would need the test thread's event loop, which does not run while the test is
        // blocked in a service call. context_ is the receiver, so its destruction removes the
        // connection.
        QObject::connect(&callback, signal, &context_, [this](const Record &record) {
            QMutexLocker locker(&mutex_);
            records_.append(record);
        }, Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so the test can walk through the records while another
    // thread appends more.
    QList<Record> records() const
    {
        QMutexLocker locker(&mutex_);
        return records_;
    }

private:
    QObject context_;
    // Mutable because records() is const and still has to lock it.
    mutable QMutex mutex_;
    QList<Record> records_;
};

// A phone's information as the module sends it.
struct PhoneInformationWire
{
    // The wire structure refers to its identifier and firmware by pointer. Both targets are
    // members of this same object, so information can be used for as long as the object itself
    // lives, and a call that sends it has to finish before then.
    PhoneInformationWire(const char *imei, const char *model, const char *version)
    {
        id.IMEINumber = imei;
        firmware.version = version;
        information.phoneID = &id;
        information.firmwareVersion = &firmware;
        information.modelName = model;
    }
    // A member-wise copy would keep pointing to the id and firmware of the object it was copied
    // from, and would dangle once that one is gone. Hence the struct is passed by reference.
    PhoneInformationWire(const PhoneInformationWire &) = delete;
    PhoneInformationWire &operator=(const PhoneInformationWire &) = delete;

    omsitypes20__PhoneIdentifier id;
    omsitypes20__FirmwareVersion firmware;
    omsitypes20__PhoneInformation information;
};

// The position of an entry in the emulator's record, used to compare requests with callbacks: the
// smaller number was recorded first. JSON numbers are read as doubles, which hold integers exactly
// up to 2^53. A record without the key would yield 0.
qint64 seqOf(const QJsonObject &record)
{
    return qint64(record.value("seq").toDouble());
}

// A host: answers every user-interaction question with its choice and text, in whichever thread
// its slot runs, and notes what it was asked.
class AnsweringHost : public QObject
{
    Q_OBJECT

public:
    // Keeps a reference to the callback object, not a copy, so that object must outlive the host.
    // The choice and the text are fixed here and go into the answer to any question that arrives.
    AnsweringHost(ZslCallback &callback, int choice, const QString &text)
        : callback_(callback)
        , choice_(choice)
        , text_(text)
    {}

    QList<OmsiUserInteraction> questions() const
    {
        QMutexLocker locker(&mutex_);
        return questions_;
    }

public slots:
    // Sends the answer before the slot returns. With a direct connection this means from inside
    // the module's own question callback; with a queued one, from the thread the host lives in.
    // The question's id_ goes back unchanged, because the answer is matched to the running action
    // by it.
    void answer(const OmsiUserInteraction &question)
    {
        {
            // The lock covers the list and ends before the answer is sent. Held across
            // sendUserInteractionResult(), it would block questions() for the length of a network
            // call, and a nested question in the same thread would deadlock on it.
            QMutexLocker locker(&mutex_);
            questions_.append(question);
        }
        OmsiUserInteractionResult result;
        result.id_ = question.id_;
        result.choiceId_ = choice_;
        result.textResult_ = text_;
        callback_.sendUserInteractionResult(result);
    }

private:
    ZslCallback &callback_;
    const int choice_;
    const QString text_;
    mutable QMutex mutex_;
    QList<OmsiUserInteraction> questions_;
};

} // namespace

// Qt Test runs the private slots in their declared order, takes a slot's rows from the slot of the
// same name with _data appended, and calls init() and cleanup() around each row. So a row starts
// with a fresh bed and log capture and inherits nothing from the row before it but process-wide
// settings such as the application name and the environment.
class tst_OmsiService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initializationSendsItsSequenceInOrder_data();
    void initializationSendsItsSequenceInOrder();
    void initializationThatFailsLeavesTheServiceUninitialized_data();
    void initializationThatFailsLeavesTheServiceUninitialized();
    void usbPortCountThatFailsStillCompletesTheLogin();
    void constructionChecksItsArguments_data();
    void constructionChecksItsArguments();
    void requestsBeforeInitializationFailAndSendNothing_data();
    void requestsBeforeInitializationFailAndSendNothing();

    void phoneInfoOnAFreshService_data();
    void phoneInfoOnAFreshService();
    void phonePluggedInAfterTheLastListingIsFound_data();
    void phonePluggedInAfterTheLastListingIsFound();
    void updateGoesToThePhoneWithThatImei_data();
    void updateGoesToThePhoneWithThatImei();
    void userInteractionIsAnsweredByTheHost_data();
    void userInteractionIsAnsweredByTheHost();
    void failureCallbackReachesTheHostTwice_data();
    void failureCallbackReachesTheHostTwice();
    void updateThatCannotStartSendsNothingToThePhone_data();
    void updateThatCannotStartSendsNothingToThePhone();
    void soapFailureCarriesTheOperationsCode_data();
    void soapFailureCarriesTheOperationsCode();
    void failureOfAnyKindGoesOnWithTheOperationsPair_data();
    void failureOfAnyKindGoesOnWithTheOperationsPair();
    void udpInfoAsksEachPhoneInKeyOrder_data();
    void udpInfoAsksEachPhoneInKeyOrder();
    void selfTestReportsToTheHost_data();
    void selfTestReportsToTheHost();

    void answerOfAnotherKindOrRequestEndsNoRequest_data();
    void answerOfAnotherKindOrRequestEndsNoRequest();
    void strayResultWhileIdleChangesNothing_data();
    void strayResultWhileIdleChangesNothing();
    void resultWithAWrongActionIdIsIgnoredUntilTheTimeOut();
    void unknownSessionFailsTheRequestThroughItsCallback();

    void logoutOnDestructionIsDeliveredAlthoughThePortsWereFreed();
    void destructionWithoutLoginSendsNothing();

private:
    // These three helpers act on the service the bed currently holds, so a test calls
    // createService() or initializedService() first.
    bool selfTest() { return bed_->service().selfTest(); }
    void getAllConnections() { bed_->service().getAllConnections(); }
    bool isPhoneConnected(const QString &id) { return bed_->service().isPhoneConnected(id); }

    // init() creates the capture before the bed, and cleanup() ends the bed before the capture, so
    // the lines logged while a bed is set up or torn down are captured too.
    std::unique_ptr<PhoneTestBed> bed_;
    std::unique_ptr<LogCapture> capture_;
};

void tst_OmsiService::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral(ZSL_TEST_HOST_ORGANIZATION));
    QCoreApplication::setApplicationName(QStringLiteral(ZSL_TEST_HOST_APPLICATION));
    // Points the code under test at the registry file of the test build instead of the settings of
    // the machine the test runs on. It has to happen before a service is created.
    qputenv("ZSL_REGISTRY_FILE", ZSL_TEST_REGISTRY_FILE);
    // Credentials left in the environment of whoever runs the tests would end up in the login,
    // while initializationSendsItsSequenceInOrder() expects an empty user name and password there.
    qunsetenv(ServiceLayerCredentials::UserIdVariable);
    qunsetenv(ServiceLayerCredentials::PasswordVariable);
}

void tst_OmsiService::init()
{
    // Set again for each row, because a row of initializationSendsItsSequenceInOrder() changes the
    // name. Restoring it at the end of that test would not be enough: a failed QCOMPARE returns
    // early and would leave the wrong name to the tests that follow.
    QCoreApplication::setApplicationName(QStringLiteral(ZSL_TEST_HOST_APPLICATION));
    capture_ = std::make_unique<LogCapture>();
    bed_ = std::make_unique<PhoneTestBed>();
}

void tst_OmsiService::cleanup()
{
    // Has to be read while the bed still exists. Split at the slashes, a URL has its scheme as
    // field 0, an empty string as field 1 and the host with its port as field 2, so field 3, taken
    // below, is the first segment of the path.
    const QString url = bed_->handlerUrl();
    // Destroys the service and the emulator before the log is checked, so the lines written during
    // the logout and the shutdown are searched as well.
    bed_.reset();
    // Neither the credentials nor the callback URL's token is ever logged.
    const QString token = url.section(QLatin1Char('/'), 3, 3);
    for (const QString &line : capture_->lines()) {
        QVERIFY2(!line.contains(QLatin1String(TestUser)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(TestPassword)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(FreeText)), qPrintable(line));
        // The guard is needed because contains() is true for an empty string: a test that never
        // got a handler URL has an empty token and would otherwise fail on its first log line.
        QVERIFY2(token.isEmpty() || !line.contains(token), qPrintable(line));
    }
    capture_.reset();
}

// ---- Initialization and construction ----

void tst_OmsiService::initializationSendsItsSequenceInOrder_data()
{
    QTest::addColumn<QString>("zolUrl");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("buildNumber");

    QTest::newRow("user group with a ZOL URL") << "https://zol.example/" << ZSL_TEST_HOST_APPLICATION
                                               << ZSL_TEST_HOST_BUILD_NUMBER;
    QTest::newRow("user group without a ZOL URL") << "" << ZSL_TEST_HOST_APPLICATION << ZSL_TEST_HOST_BUILD_NUMBER;
    // The changed application name is expected to show up as an empty ApplicationVersion, nothing
    // else: the checks on the vendor and the application name below are the same for all three
    // rows.
    QTest::newRow("host without a build number") << "https://zol.example/" << "Another Host" << "";
}

void tst_OmsiService::initializationSendsItsSequenceInOrder()
{
    QFETCH(QString, zolUrl);
    QFETCH(QString, application);
    QFETCH(QString, buildNumber);

    QCoreApplication::setApplicationName(application);
    QVERIFY(bed_->start(phoneScenario()));
    OmsiService *service = bed_->initializedService(retailGroup(zolUrl));
    QVERIFY(service);
    QVERIFY(service->hasFlag(AbstractService::LoggedIn | AbstractService::Initialized));

    QStringList expected{"omsimodule20:login", "oex1:SetUsbPortCount", "oex1:SetApplicationInfo",
                         "oex1:SetSimCardCheck", "oex1:SetProductBlocking"};
    if (!zolUrl.isEmpty())
        expected.append("oex1:SetUserGroup");
    QCOMPARE(bed_->sentOperations(), expected);

    const QJsonObject login = bed_->sentArgs("omsimodule20:login").first();
    QCOMPARE(login.value("userName").toString(), QString());
    QCOMPARE(login.value("password").toString(), QString());
    QVERIFY(login.value("actionID").toString().startsWith(QLatin1String("Login")));
    const QJsonObject parameters = login.value("sessionParameters").toObject();
    QCOMPARE(parameters.value("language").toString(), QStringLiteral("DE"));
    QCOMPARE(parameters.value("country").toString(), LanguageService::getCountry(QLocale::system().country()));
    QCOMPARE(parameters.value("offlineMode").toBool(true), false);
    const QJsonObject proxy = parameters.value("proxySettings").toObject();
    for (const char *key : {"address", "port", "userName", "password", "autoConfigScript"}) {
        QVERIFY2(proxy.contains(QLatin1String(key)), key);
        QCOMPARE(proxy.value(QLatin1String(key)).toString(), QString());
    }
    // Its own server, on the port it was given.
    QVERIFY(parameters.value("clientWebServiceURL").toString().startsWith(
        QStringLiteral("http://localhost:%1/").arg(bed_->omsiPort())));

    const QString session = bed_->sessionId();
    QVERIFY(!session.isEmpty());
    const QJsonObject ports = bed_->sentArgs("oex1:SetUsbPortCount").first();
    QCOMPARE(ports.value("NumberOfUsbPorts").toInt(), 5);
    QCOMPARE(ports.value("SessionId").toString(), session);
    const QJsonObject application_ = bed_->sentArgs("oex1:SetApplicationInfo").first();
    QCOMPARE(application_.value("ApplicationVendor").toString(), QStringLiteral("Zerlo"));
    QCOMPARE(application_.value("ApplicationName").toString(), QStringLiteral("Zerlo Ubra Deraz"));
    QCOMPARE(application_.value("ApplicationVersion").toString(), buildNumber);
    QCOMPARE(application_.value("SessionId").toString(), session);
    QCOMPARE(bed_->sentArgs("oex1:SetSimCardCheck").first().value("CheckEnabled").toInt(), 1);
    QCOMPARE(bed_->sentArgs("oex1:SetProductBlocking").first().value("BlockingEnabled").toInt(), 1);
    if (!zolUrl.isEmpty()) {
        const QJsonObject group = bed_->sentArgs("oex1:SetUserGroup").first();
        QCOMPARE(group.value("ZolUrl").toString(), zolUrl);
        QCOMPARE(group.value("ZolUsername").toString(), QStringLiteral("Retail"));
        QCOMPARE(group.value("ZolPassword").toString(), QString());
        QCOMPARE(group.value("DorvaUrl").toString(), QStringLiteral("https://dorva.example/"));
        QCOMPARE(group.value("SessionId").toString(), session);
    }
    for (const QJsonObject &request : bed_->emulator().requests())
        QVERIFY2(!request.contains("unknownSession"), qPrintable(request.value("operation").toString()));

    // The port count was set from inside the login result, which returned only afterwards (and
    // is recorded once it has, which may be after the initialization returned).
    QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:loginResult"));
    const QJsonObject loginResult = bed_->emulator().callbacks("omsiclient20:loginResult").first();
    QCOMPARE(loginResult.value("error").toInt(-1), 0);
    QVERIFY(seqOf(bed_->emulator().requests("oex1:SetUsbPortCount").first()) < seqOf(loginResult));
    QCOMPARE(bed_->nominalWaits(), QList<unsigned long>{120000});

    const QStringList messages = capture_->messages();
    for (const char *result : {"omsiExProxy_->setApplicationInfo result:0", "omsiExProxy_->setSimCardCheck result:0",
                               "omsiExProxy_->setProductBlocking result:0"})
        QVERIFY2(messages.contains(QLatin1String(result)), result);
    QCOMPARE(messages.contains(QStringLiteral("omsiExProxy_->setUserGroup result:0")), !zolUrl.isEmpty());

    // A second initialization does nothing.
    const int sent = bed_->sentOperations().size();
    ZSL_NO_THROW(service->initialize());
    QCOMPARE(bed_->sentOperations().size(), sent);
}

void tst_OmsiService::initializationThatFailsLeavesTheServiceUninitialized_data()
{
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<unsigned long>("waitMs"); // how long the login really waits

    // The emulator's "Client" fault arrives as SOAP_CLI_FAULT. The expected stack is whatever
    // codes SoapCallException gives itself, with 206 on top for the failed login.
    QTest::newRow("login refused") << QByteArray(R"({"omsimodule20:login": {"fault": {"code": "Client"}}})")
                                   << codesOf(SoapCallException(SOAP_CLI_FAULT)) + 206 << 20000ul;
    // The request is accepted but no result follows, so this row has to sit out the whole wait,
    // and 200 ms keep that short. The other rows get 20 seconds, so that their fault or failure
    // comes well before a time-out that would change the codes.
    QTest::newRow("login never answered") << QByteArray(R"({"omsimodule20:login": {"callback": false}})")
                                          << codesOf(TimeOutException()) + 206 << 200ul;
    QTest::newRow("login failed by the module")
        << QByteArray(R"({"omsimodule20:login": {"fail": {"code": 21001, "description": "(21001)No licence|Login"}}})")
        << codesOf(FailureException(21001, QStringLiteral("(21001)No licence|Login"))) + 206 << 20000ul;
}

void tst_OmsiService::initializationThatFailsLeavesTheServiceUninitialized()
{
    QFETCH(QByteArray, operations);
    QFETCH(Codes, codes);
    QFETCH(unsigned long, waitMs);

    // Translates each nominal wait into the time really waited. The bed still records the nominal
    // value, which is why other tests can shorten a wait and compare nominalWaits() with the full
    // figure all the same.
    bed_->setWaits([waitMs](unsigned long) { return waitMs; });
    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService &service = bed_->createService();
    const auto failure = thrown([&] { service.initialize(); });
    QVERIFY(failure);
    QCOMPARE(codesOf(*failure), codes);
    QCOMPARE(failure->message(), QStringLiteral("Login to Omsi service failed"));
    QVERIFY(!service.hasFlag(AbstractService::Initialized));
    // Neither the port count nor the application settings may follow a login that failed.
    QCOMPARE(bed_->sentOperations(), QStringList{"omsimodule20:login"});

    PhoneInfo info;
    // The object stays usable after the failure but counts as uninitialized: the request is turned
    // down by the initialization check with 202, and the phone-information operation puts its 302
    // on top.
    const auto later = thrown([&] { service.getPhoneInfo(info, QString()); });
    QVERIFY(later);
    QCOMPARE(codesOf(*later), (Codes{202, 302}));
}

void tst_OmsiService::usbPortCountThatFailsStillCompletesTheLogin()
{
    QVERIFY(bed_->start(phoneScenario(R"({"oex1:SetUsbPortCount": {"fault": {"code": "Server", "string": "no"}}})")));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    QVERIFY(service->hasFlag(AbstractService::Initialized));
    QCOMPARE(bed_->sentOperations().mid(0, 3),
             (QStringList{"omsimodule20:login", "oex1:SetUsbPortCount", "oex1:SetApplicationInfo"}));
    const QStringList logged = warningsIn(*capture_);
    QVERIFY2(std::any_of(logged.begin(), logged.end(),
                         [](const QString &text) { return text.startsWith(QLatin1String("### Exception caught! ###")); }),
             qPrintable(logged.join('\n')));
    // The session stands: later requests carry it.
    PhoneInfo info;
    ZSL_NO_THROW(service->getPhoneInfo(info, QString()));
    QCOMPARE(bed_->sentArgs("omsimodule20:getPhoneInfo").first().value("sessionID").toString(), bed_->sessionId());
}

void tst_OmsiService::constructionChecksItsArguments_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("omsiPort");
    QTest::addColumn<int>("omsiExPort");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<QString>("failure"); // the bottom text; empty: accepted

    const QString good = QStringLiteral("http://127.0.0.1:9/");
    QTest::newRow("ports 1 and 65535") << good << 1 << 65535 << true << "";
    QTest::newRow("ports 65535 and 1") << good << 65535 << 1 << true << "";
    QTest::newRow("OMSI port 0") << good << 0 << 40000 << true << "Invalid listening port: 0";
    QTest::newRow("OMSI port 65536") << good << 65536 << 40000 << true << "Invalid listening port: 65536";
    QTest::newRow("extension port 0") << good << 40000 << 0 << true << "Invalid listening port: 0";
    QTest::newRow("extension port 65536") << good << 40000 << 65536 << true << "Invalid listening port: 65536";
    QTest::newRow("negative port") << good << -1 << 40000 << true << "Invalid listening port: -1";
    QTest::newRow("empty URL") << "" << 40000 << 40001 << true << "Invalid URL: ";
    QTest::newRow("broken URL") << "http://[::1" << 40000 << 40001 << true << "Invalid URL: http://***";
    QTest::newRow("URL checked before the ports") << "http://[::1" << 0 << 0 << true << "Invalid URL: http://***";
    QTest::newRow("broken URL with secrets") << "http://user:s3cret@[::1/p?token=s3cret" << 40000 << 40001 << true
                                             << "Invalid URL: http://***";
    QTest::newRow("no callback object") << good << 40000 << 40001 << false << "ZslCallback is NULL";
}

void tst_OmsiService::constructionChecksItsArguments()
{
    QFETCH(QString, url);
    QFETCH(int, omsiPort);
    QFETCH(int, omsiExPort);
    QFETCH(bool, withCallback);
    QFETCH(QString, failure);

    std::unique_ptr<OmsiService> service;
    // A constructor that throws leaves service null, so the flags may be read in the accepting
    // branch alone.
    const auto thrownBy = thrown([&] {
        service = std::make_unique<OmsiService>(url, omsiPort, omsiExPort, withCallback ? &bed_->callback() : nullptr,
                                                retailGroup(), QStringLiteral("eng"));
    });
    if (failure.isEmpty()) {
        QVERIFY2(!thrownBy, thrownBy ? qPrintable(thrownBy->fullMessage()) : "");
        // Construction and initialization are separate states: the first flag is set although
        // nothing has been logged in yet.
        QVERIFY(service->hasFlag(AbstractService::Constructed));
        QVERIFY(!service->hasFlag(AbstractService::Initialized));
        return;
    }
    QVERIFY(thrownBy);
    // The cause with 201 comes first and the constructor's own 208 last. For port 0 that is {201,
    // "Invalid listening port: 0"}, {208, "Bad params in Omsi service creation"}.
    QCOMPARE(pairsOf(*thrownBy),
             (QList<QPair<int, QString>>{{201, failure}, {208, QStringLiteral("Bad params in Omsi service creation")}}));
    // Refused before any proxy was made.
    for (const QString &message : capture_->messages())
        QVERIFY2(!message.startsWith(QLatin1String("ZSL interface proxy end point URL")), qPrintable(message));
}

void tst_OmsiService::requestsBeforeInitializationFailAndSendNothing_data()
{
    // The number selects the call in the switch of the test function, where 5 is served by the
    // default branch. A new row needs a matching case there, or it would silently run the
    // connection check.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("guardCode"); // 0: the operation passes its failure on as it is

    QTest::newRow("phone information") << 0 << "Omsi service is not yet initialized, can not get phone info" << 302;
    QTest::newRow("update") << 1 << "Omsi service is not yet initialized, can not update phone" << 303;
    QTest::newRow("user-data query") << 2 << "Omsi service is not yet initialized, can not ask the UDP info" << 305;
    QTest::newRow("self test") << 3 << "Omsi service is not yet initialized, can not execute phone self test" << 301;
    QTest::newRow("listing") << 4 << "Omsi service is not yet initialized, can not get connections" << 300;
    // The one operation here that adds no pair of its own, so its stack holds the 202 alone. The 0
    // stands for that and is not a code that is looked for.
    QTest::newRow("connection check")
        << 5 << "Omsi service is not yet initialized, can not check if phones are connected" << 0;
}

void tst_OmsiService::requestsBeforeInitializationFailAndSendNothing()
{
    QFETCH(int, operation);
    QFETCH(QString, text);
    QFETCH(int, guardCode);

    // The emulator is running although nothing should reach it. Without it the empty record at the
    // end would prove nothing, since a request could not have been recorded in the first place.
    QVERIFY(bed_->start(phoneScenario()));
    // createService() stops short of the initialization, which is the state this test needs;
    // initializedService() would log in.
    OmsiService &service = bed_->createService();
    const auto failure = thrown([&] {
        PhoneInfo info;
        QMap<QString, bool> imeis{{QString::fromLatin1(Imei1), false}};
        switch (operation) {
        case 0: service.getPhoneInfo(info, QString()); break;
        case 1: service.updatePhone(QString::fromLatin1(Imei1)); break;
        case 2: service.getUdpInfo(imeis); break;
        case 3: selfTest(); break;
        case 4: getAllConnections(); break;
        default: isPhoneConnected(QStringLiteral("USB1")); break;
        }
    });
    QVERIFY(failure);
    const QList<QPair<int, QString>> pairs = pairsOf(*failure);
    // The first pair is the cause, with a text that names the refused operation. Phone
    // information, for example, gives {202, its text} followed by a pair with 302, while the
    // connection check ends after the first.
    QCOMPARE(pairs.first(), qMakePair(202, text));
    QCOMPARE(pairs.size(), guardCode ? 2 : 1);
    if (guardCode)
        QCOMPARE(pairs.last().first, guardCode);
    QVERIFY(bed_->sentOperations().isEmpty());
}

// ---- Phone information, update, user data ----

void tst_OmsiService::phoneInfoOnAFreshService_data()
{
    // An empty array leaves the scenario its standard phones, of which USB1 and USB2 are connected
    // and USB3 is not. That differs from "[]", which makes a scenario without phones.
    QTest::addColumn<QByteArray>("phones");
    QTest::addColumn<QString>("connectionId");
    QTest::addColumn<QString>("askedConnection"); // empty: no phone information is asked
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("update");

    QTest::newRow("first connection, firmware offered") << QByteArray() << "" << "USB1" << "RM-100" << "10.0" << "11.0";
    QTest::newRow("named connection") << QByteArray() << "USB2" << "USB2" << "RM-200" << "20.0" << "21.0";
    // Without an update on offer the service leaves the caller's updateFirmwareVersion_ alone, so
    // the text the test put there is expected back.
    QTest::newRow("no firmware offered")
        << QByteArray(R"([{"connectionId": "P1", "imei": "1", "model": "RM-9", "firmware": {"version": "9.1"}}])") << ""
        << "P1" << "RM-9" << "9.1" << "as before";
    QTest::newRow("disconnected") << QByteArray() << "USB3" << "" << "" << "" << "";
    // An empty connection id means the first connection of the listing, not the first one that has
    // a phone. P2 behind it is therefore not tried and the call fails.
    QTest::newRow("first connection disconnected")
        << QByteArray(R"([{"connectionId": "P1", "connected": false}, {"connectionId": "P2"}])") << "" << "" << ""
        << "" << "";
    QTest::newRow("no such connection") << QByteArray() << "USB9" << "" << "" << "" << "";
    QTest::newRow("no phones at all") << QByteArray("[]") << "" << "" << "" << "" << "";
}

void tst_OmsiService::phoneInfoOnAFreshService()
{
    QFETCH(QByteArray, phones);
    QFETCH(QString, connectionId);
    QFETCH(QString, askedConnection);
    QFETCH(QString, model);
    QFETCH(QString, current);
    QFETCH(QString, update);

    QVERIFY(bed_->start(phoneScenario("{}", phones)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    const int before = bed_->sentOperations().size();

    PhoneInfo info;
    info.updateFirmwareVersion_ = QStringLiteral("as before");
    const auto failure = thrown([&] { service->getPhoneInfo(info, connectionId); });
    QStringList expected{"omsimodule20:getAllConnections"};
    if (askedConnection.isEmpty()) {
        QVERIFY(failure);
        QCOMPARE(pairsOf(*failure), (QList<QPair<int, QString>>{{204, QStringLiteral("No phone connected")},
                                                                {302, QStringLiteral("Failed to get phone information")}}));
        // A listing made just now is not made again.
        QCOMPARE(bed_->sentOperations().mid(before), expected);
        return;
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->fullMessage()) : "");
    QCOMPARE(info.modelName_, model);
    QCOMPARE(info.currentFirmwareVersion_, current);
    QCOMPARE(info.updateFirmwareVersion_, update);
    QVERIFY(info.connected_);
    expected.append("omsimodule20:getPhoneInfo");
    QCOMPARE(bed_->sentOperations().mid(before), expected);
    const QJsonObject asked = bed_->sentArgs("omsimodule20:getPhoneInfo").first();
    QCOMPARE(asked.value("deviceConnectionID").toString(), askedConnection);
    QCOMPARE(asked.value("includeUpdateInformation").toBool(), true);
    QCOMPARE(asked.value("sessionID").toString(), bed_->sessionId());
    QVERIFY(asked.value("actionID").toString().startsWith(QLatin1String("GetPhoneInfo")));
    QVERIFY(bed_->sentArgs("omsimodule20:getAllConnections").first().value("actionID").toString().startsWith(
        QLatin1String("GetAllConnections")));
    QCOMPARE(bed_->nominalWaits().mid(1), (QList<unsigned long>{120000, 300000}));

    // Once a listing exists it is used as it stands.
    PhoneInfo again;
    ZSL_NO_THROW(service->getPhoneInfo(again, connectionId));
    expected = QStringList{"omsimodule20:getAllConnections", "omsimodule20:getPhoneInfo", "omsimodule20:getPhoneInfo"};
    QCOMPARE(bed_->sentOperations().mid(before), expected);
}

void tst_OmsiService::phonePluggedInAfterTheLastListingIsFound_data()
{
    QTest::addColumn<QByteArray>("listings"); // the plans of the listings before the phone is there
    QTest::addColumn<QString>("connectionId");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("failingCalls"); // getPhoneInfo calls that find no phone, one a listing

    // Each plan replaces the phones for one listing call. The number of plans in a row equals its
    // failingCalls, so the call after the failing ones is the first to see the standard phones.
    const QByteArray noPhone = R"({"phones": []})";
    const QByteArray secondDisconnected = R"({"phones": [{"connectionId": "USB1"}, {"connectionId": "USB2", "connected": false}]})";
    const QByteArray firstOnly = R"({"phones": [{"connectionId": "USB1"}]})";
    QTest::newRow("after a first, empty listing") << "[" + noPhone + "]" << "" << "RM-100" << 1;
    // The first call lists, finds nothing and fails. The second finds the stored listing empty,
    // lists once more, gets the second empty plan and fails as well. The third lists again and
    // finds USB1. Three listings for three calls, and no call lists twice.
    QTest::newRow("after two listings without a phone") << "[" + noPhone + ", " + noPhone + "]" << "" << "RM-100" << 2;
    // The stored listing does contain USB2, but as disconnected. That has to count as outdated
    // just like a missing entry, or the phone would stay invisible after it was plugged in.
    QTest::newRow("named connection marked disconnected in the stored listing")
        << "[" + secondDisconnected + "]" << "USB2" << "RM-200" << 1;
    QTest::newRow("named connection missing from the stored listing") << "[" + firstOnly + "]" << "USB2" << "RM-200" << 1;
}

void tst_OmsiService::phonePluggedInAfterTheLastListingIsFound()
{
    QFETCH(QByteArray, listings);
    QFETCH(QString, connectionId);
    QFETCH(QString, model);
    QFETCH(int, failingCalls);

    // The module lists the connections as planned call by call, then as the scenario has them.
    QVERIFY(bed_->start(phoneScenario(R"({"omsimodule20:getAllConnections": )" + listings + "}")));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    const int before = bed_->sentOperations().size();
    QStringList expected;
    for (int call = 0; call < failingCalls; ++call) {
        PhoneInfo none;
        const auto failure = thrown([&] { service->getPhoneInfo(none, connectionId); });
        QVERIFY(failure);
        QCOMPARE(codesOf(*failure), (Codes{204, 302}));
        expected << "omsimodule20:getAllConnections";
    }
    QCOMPARE(bed_->sentOperations().mid(before), expected);

    PhoneInfo info;
    const auto failure = thrown([&] { service->getPhoneInfo(info, connectionId); });
    QVERIFY2(!failure, failure ? qPrintable(failure->fullMessage()) : "");
    QCOMPARE(info.modelName_, model);
    QVERIFY(info.connected_);
    // The stored listing has no phone there: it is made once more, and it has the phone now.
    expected << "omsimodule20:getAllConnections" << "omsimodule20:getPhoneInfo";
    QCOMPARE(bed_->sentOperations().mid(before), expected);
    const QString asked = bed_->sentArgs("omsimodule20:getPhoneInfo").first().value("deviceConnectionID").toString();
    QCOMPARE(asked, connectionId.isEmpty() ? QStringLiteral("USB1") : connectionId);

    // The listing that found the phone stays: the next call lists nothing.
    PhoneInfo again;
    ZSL_NO_THROW(service->getPhoneInfo(again, connectionId));
    expected << "omsimodule20:getPhoneInfo";
    QCOMPARE(bed_->sentOperations().mid(before), expected);
}

void tst_OmsiService::updateGoesToThePhoneWithThatImei_data()
{
    // The extension's answer for the phone, which decides the refurbish flag of the update
    // request. Just the answer 1 leaves the flag off: 0, the unknown -1 and the undefined 2 all
    // switch it on, so doubt is treated like a loss of user data.
    QTest::addColumn<int>("preservesUserData");
    QTest::addColumn<bool>("refurbish");

    QTest::newRow("keeps user data") << 1 << false;
    QTest::newRow("loses user data") << 0 << true;
    QTest::newRow("unknown") << -1 << true;
    QTest::newRow("another answer") << 2 << true;
}

void tst_OmsiService::updateGoesToThePhoneWithThatImei()
{
    QFETCH(int, preservesUserData);
    QFETCH(bool, refurbish);

    const QByteArray operations = R"({"oex1:DoesPreserveUserDataOverFlash": {"result": )"
                                  + QByteArray::number(preservesUserData) + R"(},
        "omsimodule20:updatePhone": {"progress": [
            {"activityCode": 1, "activityName": "Erasing", "activityProgress": 100, "totalActionProgress": 30},
            {"activityCode": 2, "activityName": "Flashing", "activityProgress": 50, "totalActionProgress": 60},
            {"activityCode": 2, "activityName": "Flashing", "activityProgress": 100, "totalActionProgress": 100}]}})";
    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    QSignalSpy progress(&bed_->callback(), &ZslCallback::updateProgress);
    QSignalSpy started(&bed_->callback(), &ZslCallback::installationStartedSignal);
    const int before = bed_->sentOperations().size();

    ZSL_NO_THROW(service->updatePhone(QString::fromLatin1(Imei2)));

    // Every connected phone in list order until the one with the IMEI; then the update.
    QCOMPARE(bed_->sentOperations().mid(before),
             (QStringList{"omsimodule20:getAllConnections", "omsimodule20:getPhoneInfo", "omsimodule20:getPhoneInfo",
                          "oex1:DoesPreserveUserDataOverFlash", "oex1:SetSimCardCheck", "omsimodule20:updatePhone"}));
    const QList<QJsonObject> asked = bed_->sentArgs("omsimodule20:getPhoneInfo");
    QCOMPARE(asked.at(0).value("deviceConnectionID").toString(), QStringLiteral("USB1"));
    QCOMPARE(asked.at(1).value("deviceConnectionID").toString(), QStringLiteral("USB2"));

    const QString session = bed_->sessionId();
    const QJsonObject udp = bed_->sentArgs("oex1:DoesPreserveUserDataOverFlash").first();
    QCOMPARE(udp.value("ConnectionId").toString(), QStringLiteral("USB2"));
    QCOMPARE(udp.value("ModelIdentifier").toString(), QStringLiteral("RM-200"));
    QCOMPARE(udp.value("SessionId").toString(), session);
    // Switched off for the update, and left so.
    QCOMPARE(bed_->sentArgs("oex1:SetSimCardCheck").last().value("CheckEnabled").toInt(), 0);

    const QJsonObject update = bed_->sentArgs("omsimodule20:updatePhone").first();
    QCOMPARE(update.value("sessionID").toString(), session);
    QCOMPARE(update.value("deviceConnectionID").toString(), QStringLiteral("USB2"));
    QVERIFY(update.value("actionID").toString().startsWith(QLatin1String("UpdatePhone")));
    QCOMPARE(update.value("phoneID").toObject(),
             (QJsonObject{{"IMEINumber", Imei2}, {"ESNNumber", "E-2"}, {"MEID", "M-2"}}));
    QCOMPARE(update.value("modelName").toString(), QStringLiteral("RM-200"));
    QCOMPARE(update.value("ignorePhone").toBool(true), false);
    QCOMPARE(update.value("updateFirmware").toInt(), 2);
    QCOMPARE(update.value("refurbish").toBool(), refurbish);
    QCOMPARE(update.value("firmwareVersionID").toString(), QStringLiteral("fw-21"));
    QCOMPARE(update.value("backupID").toString(), QString());
    QVERIFY(!bed_->emulator().requests("omsimodule20:updatePhone").first().contains("refused"));

    QCOMPARE(started.size(), 1);
    QCOMPARE(progress.size(), 3);
    const int totals[] = {30, 60, 100};
    for (int i = 0; i < 3; ++i) {
        const auto report = progress.at(i).at(0).value<ProgressReport>();
        QCOMPARE(report.id_, update.value("actionID").toString());
        QCOMPARE(report.totalActionProgress_, totals[i]);
    }
    QCOMPARE(progress.at(1).at(0).value<ProgressReport>().activityName_, QStringLiteral("Flashing"));
    QCOMPARE(bed_->nominalWaits().last(), 86400000ul);

    // Nothing switches the SIM card check on again but another initialization.
    PhoneInfo info;
    ZSL_NO_THROW(service->getPhoneInfo(info, QString()));
    const QList<QJsonObject> checks = bed_->sentArgs("oex1:SetSimCardCheck");
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks.last().value("CheckEnabled").toInt(), 0);
}

void tst_OmsiService::userInteractionIsAnsweredByTheHost_data()
{
    // Chooses the thread in which the host answers. Both have to work, because an answer may be
    // sent while the callback that brought the question is still running, or from another thread
    // after it has returned.
    QTest::addColumn<bool>("queued");
    QTest::addColumn<bool>("beforeAnswer"); // the module asks before it has answered the update request

    QTest::newRow("host slot connected directly, inside the callback") << false << false;
    QTest::newRow("host slot connected queued, in the host's thread") << true << false;
    QTest::newRow("asked before the update request is answered") << false << true;
}

void tst_OmsiService::userInteractionIsAnsweredByTheHost()
{
    QFETCH(bool, queued);
    QFETCH(bool, beforeAnswer);

    // The plan is pieced together from raw strings. Normally afterStep is 0, so the question
    // follows the first progress step; the other variant inserts -1 together with the beforeAnswer
    // key. The expect part makes the emulator compare the host's answer and store the outcome as
    // "expected".
    const QByteArray operations = R"({"omsimodule20:updatePhone": {
        "progress": [{"activityCode": 1, "activityName": "Flashing", "activityProgress": 10, "totalActionProgress": 10}],
        "userInteraction": {"afterStep": )" + QByteArray(beforeAnswer ? "-1, \"beforeAnswer\": true" : "0")
                                  + R"(, "dialogCode": 3, "dialogType": 1, "title": "Battery",
            "message": "Is the battery charged?", "texts": ["Yes", "No"], "choiceSet": 2,
            "expect": {"choiceId": 2, "textResult": ")" + QByteArray(FreeText) + R"("}, "timeoutMs": 20000}}})";
    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);

    AnsweringHost host(bed_->callback(), 2, QString::fromLatin1(FreeText));
    QThread hostThread;
    // A queued slot needs a thread with a running event loop, and the test thread is inside
    // updatePhone() at that time. The host is moved before the connection is made and before the
    // call starts, so its first question already finds that thread.
    if (queued) {
        host.moveToThread(&hostThread);
        hostThread.start();
    }
    // The type is given explicitly. An automatic connection would choose by comparing threads at
    // the time of the emit, and the direct row would then become queued if the signal came from
    // another thread than the host's.
    connect(&bed_->callback(), &ZslCallback::userInteractionRequest, &host, &AnsweringHost::answer,
            queued ? Qt::QueuedConnection : Qt::DirectConnection);
    Received<OmsiActionFailed> failures(bed_->callback(), &ZslCallback::actionFailed);

    const auto failure = thrown([&] { service->updatePhone(QString::fromLatin1(Imei1)); });
    // Stops the thread before the first check, because a failed check returns from the function
    // and destroying a QThread that still runs aborts the program. Where the thread was never
    // started, both calls return at once.
    hostThread.quit();
    hostThread.wait();
    QVERIFY2(!failure, failure ? qPrintable(failure->fullMessage()) : "");
    QCOMPARE(failures.records().size(), 0);

    const QString updateId = bed_->actionIdOf("omsimodule20:updatePhone");
    const QList<OmsiUserInteraction> questions = host.questions();
    QCOMPARE(questions.size(), 1);
    // The question names the update it belongs to, and the answer below carries the same id back
    // to the module.
    QCOMPARE(questions.first().id_, updateId);
    QCOMPARE(questions.first().dialogTitle_, QStringLiteral("Battery"));
    QCOMPARE(questions.first().texts_, (QStringList{"Yes", "No"}));
    QCOMPARE(questions.first().choiceSet_, 2);

    const QJsonObject answer = bed_->emulator().requests("omsimodule20:userInteractionResult").first();
    // The emulator's verdict on the plan's expect part; the arguments are then checked singly, so
    // that a mismatch shows which one was wrong.
    QCOMPARE(answer.value("expected").toBool(), true);
    const QJsonObject args = answer.value("args").toObject();
    QCOMPARE(args.value("sessionID").toString(), bed_->sessionId());
    QCOMPARE(args.value("choiceID").toInt(), 2);
    QCOMPARE(args.value("textResult").toString(), QString::fromLatin1(FreeText));
    QCOMPARE(args.value("actionID").toString(), updateId);
    if (!queued) {
        // Answered from inside the question's callback, which returned only afterwards.
        QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:userInteraction"));
        const QJsonObject question = bed_->emulator().callbacks("omsiclient20:userInteraction").first();
        QVERIFY(seqOf(answer) < seqOf(question));
    }
    QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:updatePhoneResult"));

    // The answer's line names neither the session nor the user's text.
    const QStringList lines = capture_->messages().filter(QStringLiteral("proxy_->userInteractionResult("));
    QCOMPARE(lines, QStringList(QStringLiteral("proxy_->userInteractionResult(2, %1)").arg(updateId)));
}

void tst_OmsiService::failureCallbackReachesTheHostTwice_data()
{
    QTest::addColumn<bool>("update"); // else the phone information
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("hostFails"); // the host's slot throws once it has noted the failure

    QTest::newRow("update fails") << true << 303 << false;
    QTest::newRow("phone information fails") << false << 302 << false;
    QTest::newRow("update fails, and so does the host's slot") << true << 303 << true;
}

void tst_OmsiService::failureCallbackReachesTheHostTwice()
{
    QFETCH(bool, update);
    QFETCH(int, code);
    QFETCH(bool, hostFails);

    const QString description = QStringLiteral("(21018)Wrong phone|Flashing stopped");
    const QByteArray plan = R"({"fail": {"code": 21018, "description": ")" + description.toUtf8() + R"("}})";
    const QByteArray operations = update ? R"({"omsimodule20:updatePhone": )" + plan + "}"
                                         : R"({"omsimodule20:getPhoneInfo": {"calls": [{}, )" + plan + "]}}";
    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    PhoneInfo info;
    if (!update)
        ZSL_NO_THROW(service->getPhoneInfo(info, QString())); // the listing, and one good answer
    Received<OmsiActionFailed> failures(bed_->callback(), &ZslCallback::actionFailed);
    // A host whose own receiver fails: the request still ends with the module's failure.
    QObject context;
    if (hostFails) {
        connect(&bed_->callback(), &ZslCallback::actionFailed, &context,
                [] { throw std::runtime_error("the host's own failure"); }, Qt::DirectConnection);
    }

    std::unique_ptr<FailureException> failure;
    ZSL_NO_THROW(try {
        if (update)
            service->updatePhone(QString::fromLatin1(Imei1));
        else
            service->getPhoneInfo(info, QString());
    } catch (const FailureException &e) {
        failure = std::make_unique<FailureException>(e);
    });
    QVERIFY(failure);
    QCOMPARE(codesOf(*failure), codesOf(FailureException(21018, description)) + code);
    const QString operation = update ? QStringLiteral("omsimodule20:updatePhone") : QStringLiteral("omsimodule20:getPhoneInfo");
    const QString failedId = bed_->actionIdOf(operation, update ? 0 : 1);

    // The host is told at once too, once the callback is through.
    QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:actionFailed"));
    QCOMPARE(failures.records().size(), 1);
    const OmsiActionFailed told = failures.records().first();
    QCOMPARE(told.id_, failedId);
    QCOMPARE(told.resultCode_, 21018);
    QCOMPARE(told.description_, description);
    if (hostFails)
        QVERIFY(!warningsIn(*capture_).filter(QStringLiteral("the host's own failure")).isEmpty());

    // The failure is that request's only: the next request neither throws it again nor does an
    // empty user-data query.
    QMap<QString, bool> none;
    QVERIFY(!thrown([&] { service->getUdpInfo(none); }));
    PhoneInfo next;
    QVERIFY(!thrown([&] { service->getPhoneInfo(next, QString()); }));
}

void tst_OmsiService::updateThatCannotStartSendsNothingToThePhone_data()
{
    QTest::addColumn<QByteArray>("phones");
    QTest::addColumn<QString>("imei");
    // How many phones are asked for their IMEI before the search gives up. The standard phones
    // include two connected ones, so an unknown IMEI costs two requests. The same goes for the
    // IMEI of the disconnected phone, which cannot be asked and so cannot be matched.
    QTest::addColumn<int>("phonesAsked");

    QTest::newRow("IMEI of no phone") << QByteArray() << "359999999999999" << 2;
    QTest::newRow("IMEI of a disconnected phone") << QByteArray() << Imei3 << 2;
    QTest::newRow("no phones") << QByteArray("[]") << Imei1 << 0;
}

void tst_OmsiService::updateThatCannotStartSendsNothingToThePhone()
{
    QFETCH(QByteArray, phones);
    QFETCH(QString, imei);
    QFETCH(int, phonesAsked);

    QVERIFY(bed_->start(phoneScenario("{}", phones)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    // The start signal belongs to an update whose phone was found. A host that received it here
    // would show an installation that never begins.
    QSignalSpy started(&bed_->callback(), &ZslCallback::installationStartedSignal);
    const int before = bed_->sentOperations().size();

    const auto failure = thrown([&] { service->updatePhone(imei); });
    QVERIFY(failure);
    QCOMPARE(pairsOf(*failure), (QList<QPair<int, QString>>{{204, QStringLiteral("Can't find phone for requested imei")},
                                                            {303, QStringLiteral("Updating phone failed")}}));
    QStringList expected{"omsimodule20:getAllConnections"};
    for (int i = 0; i < phonesAsked; ++i)
        expected.append("omsimodule20:getPhoneInfo");
    QCOMPARE(bed_->sentOperations().mid(before), expected);
    QCOMPARE(started.size(), 0);
}

void tst_OmsiService::soapFailureCarriesTheOperationsCode_data()
{
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<bool>("update"); // else the phone information
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<QString>("lastSent");

    const QByteArray fault = R"({"fault": {"code": "Server", "string": "broken"}})";
    // The codes a server fault brings along by itself, shared by the rows as the bottom of their
    // stacks.
    const Codes soap = codesOf(SoapCallException(SOAP_SVR_FAULT));
    QTest::newRow("phone information refused") << R"({"omsimodule20:getPhoneInfo": )" + fault + "}" << false
                                               << soap + 302 << "omsimodule20:getPhoneInfo";
    // Two layers add their code: the listing its 300, then the phone information that needed it
    // its 302.
    QTest::newRow("listing refused") << R"({"omsimodule20:getAllConnections": )" + fault + "}" << false
                                     << soap + 300 + 302 << "omsimodule20:getAllConnections";
    // The same fault one level deeper: 300 from the listing, 304 from the step of the update that
    // needed the listing, and 303 from the update itself. The order shows the way the exception
    // took outwards.
    QTest::newRow("listing refused during an update") << R"({"omsimodule20:getAllConnections": )" + fault + "}"
                                                      << true << soap + 300 + 304 + 303
                                                      << "omsimodule20:getAllConnections";
    QTest::newRow("user-data question refused") << R"({"oex1:DoesPreserveUserDataOverFlash": )" + fault + "}" << true
                                                << soap + 303 << "oex1:DoesPreserveUserDataOverFlash";
    // The first call of this operation belongs to the initialization and has to succeed, hence the
    // empty plan in front. The second is the update's and meets the fault.
    QTest::newRow("SIM card check refused") << R"({"oex1:SetSimCardCheck": {"calls": [{}, )" + fault + "]}}" << true
                                            << soap + 303 << "oex1:SetSimCardCheck";
    QTest::newRow("update refused") << R"({"omsimodule20:updatePhone": )" + fault + "}" << true << soap + 303
                                    << "omsimodule20:updatePhone";
}

void tst_OmsiService::soapFailureCarriesTheOperationsCode()
{
    QFETCH(QByteArray, operations);
    QFETCH(bool, update);
    QFETCH(Codes, codes);
    QFETCH(QString, lastSent);

    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    const auto failure = thrown([&] {
        PhoneInfo info;
        if (update)
            service->updatePhone(QString::fromLatin1(Imei1));
        else
            service->getPhoneInfo(info, QString());
    });
    QVERIFY(failure);
    QCOMPARE(codesOf(*failure), codes);
    // The refused request is also the last one, so nothing went on after the fault. For the SIM
    // card check this means that the update itself was not sent.
    QCOMPARE(bed_->sentOperations().last(), lastSent);
}

void tst_OmsiService::failureOfAnyKindGoesOnWithTheOperationsPair_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Pairs>("pairs");
    // Compared as the beginning of a warning, so the first row can stop at the line break and
    // leave out the stack that is printed behind it.
    QTest::addColumn<QString>("logged");

    const QPair<int, QString> update{303, QStringLiteral("Updating phone failed")};
    // The original pair stays at the bottom and the update's pair goes on top, in an exception
    // that is still a BadParamException for the caller.
    QTest::newRow("one of the family, passed on as its own class")
        << 0 << Pairs{{201, QStringLiteral("host says no")}, update}
        << "## (BadParamException) exception caught with message 'BadParamException\n";
    // An exception from outside the family brings no pair along. It becomes an UnknownException
    // with the update's pair alone, and its own text is found in the log and nowhere else.
    QTest::newRow("a standard exception") << 1 << Pairs{update}
                                          << "## (std::runtime_error) exception caught with message 'host broke', "
                                             "throwing UnknownException ##";
    QTest::newRow("anything else") << 2 << Pairs{update}
                                   << "## (...) exception caught, throwing UnknownException ##";
}

void tst_OmsiService::failureOfAnyKindGoesOnWithTheOperationsPair()
{
    QFETCH(int, kind);
    QFETCH(Pairs, pairs);
    QFETCH(QString, logged);

    QVERIFY(bed_->start(phoneScenario()));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    // A host slot, connected directly, that fails inside the update.
    QObject context;
    connect(&bed_->callback(), &ZslCallback::installationStartedSignal, &context, [kind] {
        if (kind == 0)
            throw BadParamException(QStringLiteral("host says no"));
        if (kind == 1)
            throw std::runtime_error("host broke");
        throw 42;
    });
    QString thrownClass;
    Pairs thrownPairs;
    ZSL_NO_THROW(try {
        service->updatePhone(QString::fromLatin1(Imei1));
    } catch (const BadParamException &e) {
        thrownClass = QStringLiteral("BadParamException");
        thrownPairs = pairsOf(e);
    } catch (const UnknownException &e) {
        thrownClass = QStringLiteral("UnknownException");
        thrownPairs = pairsOf(e);
    });
    QCOMPARE(thrownClass, kind == 0 ? QStringLiteral("BadParamException") : QStringLiteral("UnknownException"));
    QCOMPARE(thrownPairs, pairs);
    const QStringList logged_ = warningsIn(*capture_);
    QVERIFY2(std::any_of(logged_.begin(), logged_.end(), [&](const QString &text) { return text.startsWith(logged); }),
             qPrintable(logged_.join('\n')));
    QVERIFY(bed_->sentArgs("omsimodule20:updatePhone").isEmpty());
}

void tst_OmsiService::udpInfoAsksEachPhoneInKeyOrder_data()
{
    using Map = QMap<QString, bool>;
    QTest::addColumn<QByteArray>("phones");
    QTest::addColumn<Map>("given");
    QTest::addColumn<Map>("answered");
    QTest::addColumn<QStringList>("askedConnections");
    QTest::addColumn<QString>("failure"); // the bottom text; empty: none

    const QByteArray three = R"([
        {"connectionId": "A", "imei": "111", "model": "M-A", "preservesUserData": 1},
        {"connectionId": "B", "imei": "222", "model": "M-B", "preservesUserData": 0},
        {"connectionId": "C", "imei": "333", "model": "M-C", "preservesUserData": 7}])";
    // The map sorts its keys, so 111, 222 and 333 are asked in this order although 333 was entered
    // first. 111 turns from false to true with the answer 1, while 222 keeps its true with the
    // answer 0 and 333 its false with the answer 7.
    QTest::newRow("several phones") << three << Map{{"333", false}, {"111", false}, {"222", true}}
                                    << Map{{"111", true}, {"222", true}, {"333", false}}
                                    << QStringList{"A", "B", "C"} << "";
    // 111 is answered and becomes true. 150 belongs to no phone and ends the query, so 222 is not
    // asked, although its phone exists, and keeps the value it was given.
    QTest::newRow("stops at the first phone it cannot find")
        << three << Map{{"111", false}, {"150", false}, {"222", false}} << Map{{"111", true}, {"150", false}, {"222", false}}
        << QStringList{"A"} << "Can't find phone for requested imei";
    QTest::newRow("no phones asked") << three << Map{} << Map{} << QStringList{} << "";
}

void tst_OmsiService::udpInfoAsksEachPhoneInKeyOrder()
{
    using Map = QMap<QString, bool>;
    QFETCH(QByteArray, phones);
    // The alias is needed for the macro: the comma in QMap<QString, bool> would split its
    // arguments.
    QFETCH(Map, given);
    QFETCH(Map, answered);
    QFETCH(QStringList, askedConnections);
    QFETCH(QString, failure);

    QVERIFY(bed_->start(phoneScenario("{}", phones)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    const int before = bed_->sentOperations().size();

    // The service writes its answers into the caller's map, so a copy is handed over. It is
    // compared before the failure is looked at, because the answers given before a failure have to
    // be kept.
    Map imeis = given;
    const auto thrownBy = thrown([&] { service->getUdpInfo(imeis); });
    QCOMPARE(imeis, answered);
    if (failure.isEmpty()) {
        QVERIFY2(!thrownBy, thrownBy ? qPrintable(thrownBy->fullMessage()) : "");
    } else {
        QVERIFY(thrownBy);
        QCOMPARE(pairsOf(*thrownBy), (QList<QPair<int, QString>>{{204, failure},
                                                                 {305, QStringLiteral("UDP status reading failure")}}));
    }
    QStringList asked;
    QList<QJsonObject> questions = bed_->sentArgs("oex1:DoesPreserveUserDataOverFlash");
    for (const QJsonObject &question : questions) {
        asked.append(question.value("ConnectionId").toString());
        // The models are named after their connections, "M-A" for A, so a question that mixed up
        // the data of two phones would show.
        QCOMPARE(question.value("ModelIdentifier").toString(), QStringLiteral("M-") + asked.last());
        QCOMPARE(question.value("SessionId").toString(), bed_->sessionId());
    }
    QCOMPARE(asked, askedConnections);
    // An empty map must not even cause a listing, so the record has to be exactly as long as
    // before.
    if (given.isEmpty())
        QCOMPARE(bed_->sentOperations().size(), before);
}

void tst_OmsiService::selfTestReportsToTheHost_data()
{
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<Codes>("codes"); // empty: no failure

    QTest::newRow("passed") << QByteArray(R"({"omsimodule20:phoneSelfTest": {}})") << true << true << Codes{};
    QTest::newRow("not passed") << QByteArray(R"({"omsimodule20:phoneSelfTest": {"phones": [
        {"connectionId": "USB1", "selfTest": {"result": 0, "details": "speaker"}}]}})") << true << false << Codes{};
    QTest::newRow("never answered") << QByteArray(R"({"omsimodule20:phoneSelfTest": {"callback": false}})") << true
                                    << false << codesOf(TimeOutException()) + 301;
    // The self test works on the stored listing and does not make one of its own. Without one it
    // finds no phone and fails with 204 and 301, having sent nothing.
    QTest::newRow("no listing") << QByteArray("{}") << false << false << Codes{204, 301};
}

void tst_OmsiService::selfTestReportsToTheHost()
{
    QFETCH(QByteArray, operations);
    QFETCH(bool, listed);
    QFETCH(bool, passed);
    QFETCH(Codes, codes);

    QVERIFY(bed_->start(phoneScenario(operations)));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    if (listed)
        ZSL_NO_THROW(getAllConnections());
    // A self test that is never answered ends with a time-out.
    bed_->setWaits([](unsigned long) { return 300ul; });
    QSignalSpy reports(&bed_->callback(), &ZslCallback::selfTestReport);
    const int before = bed_->sentOperations().size();

    bool result = false;
    const auto failure = thrown([&] { result = selfTest(); });
    if (!codes.isEmpty()) {
        QVERIFY(failure);
        QCOMPARE(codesOf(*failure), codes);
        QCOMPARE(reports.size(), 0);
        QCOMPARE(bed_->sentOperations().size() - before, listed ? 1 : 0);
        if (listed)
            QCOMPARE(bed_->nominalWaits().last(), 120000ul); // bounded, as a listing
        return;
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->fullMessage()) : "");
    QCOMPARE(result, passed);
    const QJsonObject asked = bed_->sentArgs("omsimodule20:phoneSelfTest").first();
    QCOMPARE(asked.value("deviceConnectionID").toString(), QStringLiteral("USB1"));
    QCOMPARE(asked.value("sessionID").toString(), bed_->sessionId());
    QVERIFY(asked.value("actionID").toString().startsWith(QLatin1String("PhoneSelfTest")));
    QCOMPARE(reports.size(), 1);
    const auto report = reports.first().first().value<OmsiPhoneSelfTest>();
    QCOMPARE(report.testResult_, passed ? 1 : 0);
    QCOMPARE(report.fullResult_, passed ? QStringLiteral("all fine") : QStringLiteral("speaker"));
}

// ---- Pairing ----

void tst_OmsiService::answerOfAnotherKindOrRequestEndsNoRequest_data()
{
    QTest::addColumn<QString>("stray");
    QTest::addColumn<QString>("logged"); // %1: the stray id, %2: the outstanding request's id

    QTest::newRow("late result of a timed-out request") << "late"
                                                        << "Received wrong Action ID, expected %2, got %1, result ignored";
    QTest::newRow("result with a wrong action id") << "wrong"
                                                   << "Received wrong Action ID, expected %2, got %1, result ignored";
    QTest::newRow("failure with a wrong action id") << "wrong failure"
                                                    << "Received wrong Action ID, expected %2, got %1, result ignored";
    QTest::newRow("result of another kind with the request's id")
        << "other kind" << "Received getAllConnectionsResult for action Id %1, which awaits another result, result ignored";
    // Emits the service's release signal without any answer behind it. The waiting request has to
    // look for its answer again and go back to waiting, not take being woken for success. Nothing
    // is logged, hence the empty text.
    QTest::newRow("release that names no answer") << "release" << "";
}

void tst_OmsiService::answerOfAnotherKindOrRequestEndsNoRequest()
{
    QFETCH(QString, stray);
    QFETCH(QString, logged);

    // The first phone-information request times out; the second is answered only by the test.
    bed_->setWaits([](unsigned long milliseconds) { return milliseconds == 300000 ? 100ul : 20000ul; });
    QVERIFY(bed_->start(phoneScenario(R"({"omsimodule20:getPhoneInfo": {"callback": false}})")));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    PhoneInfo info;
    // Makes the listing that the second request will use and leaves behind the id of a request
    // that is over, from which the late answers are made.
    const auto timedOut = thrown([&] { service->getPhoneInfo(info, QStringLiteral("USB1")); });
    QVERIFY(timedOut);
    QCOMPARE(codesOf(*timedOut), codesOf(TimeOutException()) + 302);
    const QString lateId = bed_->actionIdOf("omsimodule20:getPhoneInfo", 0);
    // The second request needs the long wait. With 100 ms it could time out on its own before the
    // stray answer is sent, and the test would show nothing.
    bed_->setWaits([](unsigned long) { return 20000ul; });

    PhoneInfo second;
    // The call blocks until its answer comes, so it runs in a thread of its own while the test
    // plays the module. That thread writes to second, which therefore must not be read before
    // join().
    Worker requester([&] { service->getPhoneInfo(second, QStringLiteral("USB2")); });
    // The request has to be with the emulator before a stray answer is sent: its id is read from
    // the record, and a service with nothing outstanding would log another message.
    QVERIFY(bed_->emulator().waitForRequests("omsimodule20:getPhoneInfo", 2));
    const QString currentId = bed_->actionIdOf("omsimodule20:getPhoneInfo", 1);

    // Carries values that no other phone here has, so they would be recognized in second if a
    // stray answer were accepted.
    PhoneInformationWire wrongPhone("imposter", "WRONG", "99.0");
    // Plays the module: it calls the service's own server with a phone-information result for the
    // given action id, with no update information. The return value is the SOAP status of that
    // callback, which is SOAP_OK even for a result that the service ignores.
    const auto sendInfo = [&](const QString &actionId, PhoneInformationWire &phone) {
        return bed_->callHandler([&](ClientInterfaceSOAPBindingProxy &client) {
            omsiclient20__getPhoneInfoResultResponse response;
            return client.getPhoneInfoResult(actionId.toStdString(), &phone.information, nullptr, false, response);
        });
    };
    QString strayId;
    if (stray == QLatin1String("late")) {
        strayId = lateId;
        QCOMPARE(sendInfo(strayId, wrongPhone), SOAP_OK);
    } else if (stray == QLatin1String("wrong")) {
        // Built like a real id but never issued, so it must be refused by comparison with the
        // outstanding id and not by its form.
        strayId = QStringLiteral("GetPhoneInfo0101000000_999");
        QCOMPARE(sendInfo(strayId, wrongPhone), SOAP_OK);
    } else if (stray == QLatin1String("wrong failure")) {
        strayId = lateId;
        QCOMPARE(bed_->callHandler([&](ClientInterfaceSOAPBindingProxy &client) {
                     omsiclient20__actionFailedResponse response;
                     return client.actionFailed(strayId.toStdString(), 21000, "(21000)stale", response);
                 }),
                 SOAP_OK);
    } else if (stray == QLatin1String("other kind")) {
        // The id is right and the kind is wrong. A check of the id alone would end the
        // phone-information request with a listing and leave the caller without data.
        strayId = currentId;
        QCOMPARE(bed_->callHandler([&](ClientInterfaceSOAPBindingProxy &client) {
                     ArrayOfDeviceConnections none;
                     omsiclient20__getAllConnectionsResultResponse response;
                     return client.getAllConnectionsResult(strayId.toStdString(), &none, response);
                 }),
                 SOAP_OK);
    } else {
        emit service->releaseLock();
    }
    // The stray answer has been handled completely (its callback returned): the request waits on.
    QTest::qWait(50);
    QVERIFY(!requester.finished());
    if (!logged.isEmpty())
        QVERIFY2(warningsIn(*capture_).contains(QString(logged).replace("%1", strayId).replace("%2", currentId)),
                 qPrintable(warningsIn(*capture_).join('\n')));

    // Its own answer ends it, with its own content.
    PhoneInformationWire rightPhone(Imei2, "RM-200", "20.0");
    // The same way as the strays, now with the outstanding id, which shows that they neither used
    // up the request nor damaged its state.
    QCOMPARE(sendInfo(currentId, rightPhone), SOAP_OK);
    // After a successful join the worker has ended, and second can be read without a lock.
    QVERIFY(requester.join());
    QCOMPARE(requester.code(), 0);
    QCOMPARE(second.modelName_, QStringLiteral("RM-200"));
    QCOMPARE(second.currentFirmwareVersion_, QStringLiteral("20.0"));
}

void tst_OmsiService::strayResultWhileIdleChangesNothing_data()
{
    QTest::addColumn<QString>("stray");
    QTest::addColumn<bool>("withId"); // else an empty action id

    QTest::newRow("listing") << "listing" << true;
    QTest::newRow("listing without an action id") << "listing" << false;
    QTest::newRow("phone information") << "phone" << true;
    QTest::newRow("failure") << "failure" << true;
    QTest::newRow("failure without an action id") << "failure" << false;
    QTest::newRow("login result") << "login" << true;
}

void tst_OmsiService::strayResultWhileIdleChangesNothing()
{
    QFETCH(QString, stray);
    QFETCH(bool, withId);

    QVERIFY(bed_->start(phoneScenario()));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    PhoneInfo info;
    ZSL_NO_THROW(service->getPhoneInfo(info, QString()));
    const QString strayId = withId ? bed_->actionIdOf("omsimodule20:getPhoneInfo") : QString();

    omsitypes20__DeviceConnection other;
    other.deviceConnectionId = "OTHER";
    other.phoneConnected = false;
    omsitypes20__DeviceConnection *otherPointer = &other;
    omsitypes20__PhoneInformation phone;
    phone.modelName = "WRONG";
    const int status = bed_->callHandler([&](ClientInterfaceSOAPBindingProxy &client) {
        const std::string id = strayId.toStdString();
        if (stray == QLatin1String("listing")) {
            ArrayOfDeviceConnections listing;
            listing.__ptr = &otherPointer;
            listing.__size = 1;
            omsiclient20__getAllConnectionsResultResponse response;
            return client.getAllConnectionsResult(id, &listing, response);
        }
        if (stray == QLatin1String("phone")) {
            omsiclient20__getPhoneInfoResultResponse response;
            return client.getPhoneInfoResult(id, &phone, nullptr, false, response);
        }
        if (stray == QLatin1String("failure")) {
            omsiclient20__actionFailedResponse response;
            return client.actionFailed(id, 21000, "(21000)stray", response);
        }
        omsiclient20__loginResultResponse response;
        return client.loginResult(id, "S-stray", response);
    });
    QCOMPARE(status, SOAP_OK);
    QVERIFY2(warningsIn(*capture_).contains(
                 QStringLiteral("Got action Id %1, but nothing was expected, result ignored").arg(strayId)),
             qPrintable(warningsIn(*capture_).join('\n')));

    // The next request finds everything as it was: the listing, the session, no failure.
    Received<OmsiActionFailed> failures(bed_->callback(), &ZslCallback::actionFailed);
    PhoneInfo next;
    QVERIFY(!thrown([&] { service->getPhoneInfo(next, QString()); }));
    QCOMPARE(next.modelName_, QStringLiteral("RM-100"));
    const QJsonObject asked = bed_->sentArgs("omsimodule20:getPhoneInfo").last();
    QCOMPARE(asked.value("deviceConnectionID").toString(), QStringLiteral("USB1"));
    QCOMPARE(asked.value("sessionID").toString(), bed_->sessionId());
    QCOMPARE(failures.records().size(), 0);
}

void tst_OmsiService::resultWithAWrongActionIdIsIgnoredUntilTheTimeOut()
{
    // The wait is short enough to run out in the test, but long enough for the wrong answer to
    // arrive within it. After the time-out the service would expect nothing and log a different
    // message.
    bed_->setWaits([](unsigned long milliseconds) { return milliseconds == 300000 ? 1500ul : 20000ul; });
    QVERIFY(bed_->start(phoneScenario(R"({"omsimodule20:getPhoneInfo": {"actionId": "GetPhoneInfo_someone_else"}})")));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service);
    PhoneInfo info;
    const auto failure = thrown([&] { service->getPhoneInfo(info, QString()); });
    QVERIFY(failure);
    QCOMPARE(codesOf(*failure), codesOf(TimeOutException()) + 302);
    QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:getPhoneInfoResult"));
    const QString logged = QStringLiteral("Received wrong Action ID, expected %1, got GetPhoneInfo_someone_else, result ignored")
                               .arg(bed_->actionIdOf("omsimodule20:getPhoneInfo"));
    // The warning is written in the thread that handles the callback, so the test allows it up to
    // five seconds instead of looking once.
    QVERIFY(QTest::qWaitFor([&] { return warningsIn(*capture_).contains(logged); }, 5000));
    // The caller's structure stays as it was: the foreign result must not be copied into it before
    // its id has been compared.
    QVERIFY(info.modelName_.isEmpty());
}

void tst_OmsiService::unknownSessionFailsTheRequestThroughItsCallback()
{
    // A module that has lost the session reports each request's failure through its callback.
    QVERIFY(bed_->start(phoneScenario(R"({"omsimodule20:login": {"forgetSession": true},
        "omsimodule20:getAllConnections": {"unknownSession": {"code": 21100, "description": "(21100)Session gone"}}})")));
    OmsiService *service = bed_->initializedService();
    QVERIFY(service); // the extension's -1 answers are only logged
    // The login handed out a session that the emulator then forgot. The extension reports this as
    // a result of -1 and not as a fault, so the initialization completes all the same.
    QVERIFY(capture_->messages().contains(QStringLiteral("omsiExProxy_->setApplicationInfo result:-1")));

    PhoneInfo info;
    const auto failure = thrown([&] { service->getPhoneInfo(info, QString()); });
    QVERIFY(failure);
    // The listing is the first request to need the session, so the failure starts there: the
    // module's 21100, then 300 for the listing and 302 for the phone information.
    QCOMPARE(codesOf(*failure), codesOf(FailureException(21100, QStringLiteral("(21100)Session gone"))) + 300 + 302);
    QVERIFY(bed_->emulator().requests("omsimodule20:getAllConnections").first().value("unknownSession").toBool());
    QCOMPARE(bed_->nominalWaits().size(), 2); // the login's and the listing's, which did not run out
}

// ---- Destruction ----

void tst_OmsiService::logoutOnDestructionIsDeliveredAlthoughThePortsWereFreed()
{
    QVERIFY(bed_->start(phoneScenario()));
    QVERIFY(bed_->initializedService());
    // Noted while the service is logged in, to be compared with the logout sent during its
    // destruction.
    const QString session = bed_->sessionId();
    // The lifecycle gives the ports back before it destroys the service.
    PortManagerProxy ports(bed_->emulator().serviceUrl(QString::fromLatin1(ZslServiceNames::PortManager)));
    // Giving the ports back must not affect the servers still listening on them: the logout result
    // arrives there while the service is being destroyed.
    ports.freePort(bed_->omsiPort());
    ports.freePort(bed_->omsiExPort());

    // The destructor sends the logout and waits for its result, so the request is in the record
    // once this call has returned.
    bed_->destroyService();
    const QList<QJsonObject> logouts = bed_->sentArgs("omsimodule20:logout");
    QCOMPARE(logouts.size(), 1);
    QCOMPARE(logouts.first().value("sessionID").toString(), session);
    QVERIFY(logouts.first().value("actionID").toString().startsWith(QLatin1String("Logout")));
    // Recorded once the handler has answered it, which may be after the destruction returned.
    QVERIFY(bed_->emulator().waitForCallbacks("omsiclient20:logoutResult"));
    const QList<QJsonObject> results = bed_->emulator().callbacks("omsiclient20:logoutResult");
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value("error").toInt(-1), 0);
    QCOMPARE(bed_->nominalWaits().last(), 120000ul);
    // The destruction must end without a caught exception in the log, since a logout whose answer
    // could not be delivered would show up there and nowhere else.
    QVERIFY(warningsIn(*capture_).filter(QStringLiteral("Exception caught")).isEmpty());
}

void tst_OmsiService::destructionWithoutLoginSendsNothing()
{
    QVERIFY(bed_->start(phoneScenario(R"({"omsimodule20:login": {"fault": {}}})")));
    OmsiService &service = bed_->createService();
    // The refused login leaves the service without a session, so its destructor has nothing to log
    // out and must not send a request with an empty id.
    QVERIFY(thrown([&] { service.initialize(); }));
    bed_->destroyService();
    QCOMPARE(bed_->sentOperations(), QStringList{"omsimodule20:login"});
}

QTEST_GUILESS_MAIN(tst_OmsiService)
#include "tst_phoneservice.moc"
