// The facade in the host's own process, with the real loader starting the stand-in host process:
// one handler at a time, made on request and gone on release; the callback object there before,
// with and after it; the language read when the handler connects. Every member operation gives
// its result, and a failure of any kind gives false and exactly one exception signal with the
// failure's whole stack, sent once the handler's lock is free again. The host's two inputs (an
// answer, a cancel) run in the host's threads; a cancel counts only while a download runs, and
// one that fails, like an answer that cannot be sent, reaches the host as one exception signal
// while the running operation ends with its own result.
#include <QtTest>

#include "Containers/DlCheckVersion.h"
#include "Containers/OmsiActionFailed.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/ZsuException.h"
#include "FacadeScenario.h"
#include "LogCapture.h"
#include "PhoneInfo.h"
#include "ServiceWaits.h"
#include "StandInInstallation.h"
#include "Worker.h"
#include "ZslCallback.h"
#include "ZslHandler.h"
#include "ZslServiceNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "stdsoap2.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <csignal>

namespace {

using FacadeScenario::Imei;
using FacadeScenario::scenario;

using Stack = QList<QPair<int, QString>>;

// What the slots of a test note down, in order, from whatever thread. A slot that runs in the
// handler's threads may still be running when the test function has returned (its connection
// goes with the function's context object, a call under way does not): such a slot holds this
// by a shared pointer, never the function's locals by reference.
template <class Note>
class Notes
{
public:
    void add(const Note &note)
    {
        QMutexLocker locker(&mutex_);
        notes_.append(note);
    }
    QList<Note> all() const
    {
        QMutexLocker locker(&mutex_);
        return notes_;
    }

private:
    mutable QMutex mutex_;
    QList<Note> notes_;
};

// What reached the host through the exception signal, from whatever thread.
class Exceptions : public QObject
{
public:
    Exceptions()
    {
        connect(ZslHandler::getCallback(), &ZslCallback::exceptionSignal, this,
                [stacks = stacks_](const ZsuException &e) {
                    Stack stack;
                    for (const auto &pair : e.stack())
                        stack.append(pair);
                    stacks->add(stack);
                },
                Qt::DirectConnection);
    }
    QList<Stack> stacks() const { return stacks_->all(); }
    QList<int> topCodes() const
    {
        QList<int> codes;
        for (const Stack &stack : stacks())
            codes.append(stack.isEmpty() ? 0 : stack.last().first);
        return codes;
    }

private:
    const std::shared_ptr<Notes<Stack>> stacks_ = std::make_shared<Notes<Stack>>();
};

int entries(const LogCapture &log, const QString &function)
{
    int count = 0;
    for (const LogRecord &record : log.records(LogRecord::Begin))
        count += record.function == function;
    return count;
}

QStringList warnings(const LogCapture &log)
{
    QStringList texts;
    for (const LogRecord &record : log.records(LogRecord::Message))
        if (record.level == 2)
            texts.append(record.message);
    return texts;
}

QJsonObject progressStep(int percent)
{
    return QJsonObject{{"activityCode", 1}, {"activityName", "step"}, {"activityProgress", percent},
                       {"totalActionProgress", percent}, {"downloadedSize", percent}, {"totalSize", 100}};
}

// A member operation of the facade, run as the host would; true when it gave the expected result
// (its own result and what it filled in).
struct Operation
{
    const char *name;
    std::function<bool(ZslHandler &)> run;
    const char *request;  // what the service layer must have received for it
    int failureCode;      // the operation's own code on top of a service-layer failure
    const char *failing;  // the operation of the scenario that fails it
    QJsonObject failure;  // and how
};

QJsonObject actionFails()
{
    return QJsonObject{{"fail", QJsonObject{{"code", 21018}, {"description", "(21018)It went wrong|Because"}}}};
}

QJsonObject soapFault()
{
    return QJsonObject{{"fault", QJsonObject{{"code", "Server"}, {"string", "not today"}}}};
}

const QList<Operation> &operations()
{
    static const QList<Operation> list = {
        {"getPhoneInfo",
         [](ZslHandler &h) {
             PhoneInfo info;
             return h.getPhoneInfo(info) && info.modelName_ == QLatin1String("RM-100")
                    && info.currentFirmwareVersion_ == QLatin1String("10.0")
                    && info.updateFirmwareVersion_ == QLatin1String("11.0") && info.connected_;
         },
         "omsimodule20:getPhoneInfo", 302, "omsimodule20:getPhoneInfo", actionFails()},
        {"updatePhone", [](ZslHandler &h) { return h.updatePhone(Imei); }, "omsimodule20:updatePhone", 303,
         "omsimodule20:updatePhone", actionFails()},
        {"checkVersion",
         [](ZslHandler &h) {
             DlCheckVersion version;
             version.sessionId_ = QStringLiteral("mine");
             return h.checkVersion(version) && version.newerVersionAvailable_ == 1 && version.installPacketId_ == 4711
                    && version.installPacketVersion_ == QLatin1String("2.0") && version.installPacketSize_ == 1000
                    && version.sessionId_ == QLatin1String("mine");
         },
         "dwn1:CheckVersion", 408, "dwn1:CheckVersion", actionFails()},
        {"downloadZsl", [](ZslHandler &h) { return h.downloadZsl(); }, "dwn1:Download", 402, "dwn1:Download",
         actionFails()},
        {"installZsl", [](ZslHandler &h) { return h.installZsl(4711); }, "dwn1:Install", 404, "dwn1:Install",
         actionFails()},
        {"downloadFirmware", [](ZslHandler &h) { return h.downloadFirmware(QStringLiteral("059X1K2")); },
         "dwn1:DownloadVariantPackage", 405, "dwn1:DownloadVariantPackage", actionFails()},
        {"getNetworkAddresses",
         [](ZslHandler &h) {
             QString zol;
             QString dorva;
             return h.getNetworkAddresses(zol, dorva) && zol == QLatin1String("https://zol.example/")
                    && dorva == QLatin1String("https://dorva.example/");
         },
         "dwn1:GetUserGroups", 0, nullptr, {}},
        {"getUdpSupportInfo",
         [](ZslHandler &h) {
             QMap<QString, bool> imeis{{Imei, false}};
             h.getUdpSupportInfo(imeis);
             return imeis.value(Imei);
         },
         "oex1:DoesPreserveUserDataOverFlash", 305, "oex1:DoesPreserveUserDataOverFlash", soapFault()},
    };
    return list;
}

} // namespace

class tst_Facade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callbackObjectIsTheSameWithAndWithoutAHandler();
    void secondRequestGivesTheSameHandler();
    void releaseWithoutAHandlerDoesNothing();
    void languageIsReadWhenTheHandlerConnects();
    void failedStartGivesNoHandlerAndOneException_data();
    void failedStartGivesNoHandlerAndOneException();

    void memberOperationGivesItsResult_data();
    void memberOperationGivesItsResult();
    void failedMemberOperationGivesFalseAndOneException_data();
    void failedMemberOperationGivesFalseAndOneException();
    void hostSlotThatThrowsInsideAnOperationFailsItOnce_data();
    void hostSlotThatThrowsInsideAnOperationFailsItOnce();
    void receiverOfTheExceptionMayCallTheHandlerAgain();
    void actionFailureReachesTheHostBeforeTheOperationFails_data();
    void actionFailureReachesTheHostBeforeTheOperationFails();
    void networkAddressMissingGivesFalseWithoutAnException_data();
    void networkAddressMissingGivesFalseWithoutAnException();
    void firmwareDownloadReleasesItsServiceOnlyWhenItReturns();
    void userGroupUrlSecretsReachNeitherTheLogNorTheFolder();

    void downloadCancelledFromAnotherThreadGivesFalseWithoutAnException_data();
    void downloadCancelledFromAnotherThreadGivesFalseWithoutAnException();
    void cancelWhileNothingDownloadsFailsNoLaterDownload();
    void cancelThatCannotBeSentReachesTheHostOnce();
    void answerThatCannotBeSentReachesTheHostOnce_data();
    void answerThatCannotBeSentReachesTheHostOnce();

private:
    bool waitForRequest(const QString &operation, int ms = 20000) const;

    std::unique_ptr<StandInInstallation> install_;
};

void tst_Facade::init()
{
    install_ = std::make_unique<StandInInstallation>();
    QVERIFY2(install_->isValid(), qPrintable(install_->error()));
}

void tst_Facade::cleanup()
{
    ZslHandler::releaseInstance();
    ZslHandler::setLanguage(QString());
    qunsetenv("ZSL_LOADER_FORCE_LOAD");
    install_.reset();
}

bool tst_Facade::waitForRequest(const QString &operation, int ms) const
{
    return QTest::qWaitFor([&] { return !install_->requests(operation).isEmpty(); }, ms);
}

void tst_Facade::callbackObjectIsTheSameWithAndWithoutAHandler()
{
    ZslCallback *before = ZslHandler::getCallback();
    QVERIFY(before);
    QVERIFY(ZslHandler::requestInstance());
    QCOMPARE(ZslHandler::getCallback(), before);
    ZslHandler::releaseInstance();
    QCOMPARE(ZslHandler::getCallback(), before);
}

void tst_Facade::secondRequestGivesTheSameHandler()
{
    LogCapture log;
    ZslHandler *first = ZslHandler::requestInstance();
    QVERIFY(first);
    QCOMPARE(ZslHandler::requestInstance(), first);
    QCOMPARE(entries(log, QStringLiteral("RootService::RootService")), 1);
    QCOMPARE(entries(log, QStringLiteral("RootService::zslLoad")), 1);
    QCOMPARE(install_->referenceCount(), 1);

    ZslHandler::releaseInstance();
    QCOMPARE(install_->referenceCount(), -11); // the service layer went with the handler
    QTRY_VERIFY(install_->hostProcesses().isEmpty());
}

void tst_Facade::releaseWithoutAHandlerDoesNothing()
{
    LogCapture log;
    ZslHandler::releaseInstance();
    ZslHandler::releaseInstance();
    QCOMPARE(entries(log, QStringLiteral("ZslHandler::~ZslHandler")), 0);

    // A new handler afterwards starts a service layer of its own.
    QVERIFY(ZslHandler::requestInstance());
    QCOMPARE(install_->referenceCount(), 1);
}

void tst_Facade::languageIsReadWhenTheHandlerConnects()
{
    install_->useScenario(scenario());
    const auto loginLanguages = [this] {
        QStringList languages;
        for (const QJsonObject &login : install_->requests(QStringLiteral("omsimodule20:login")))
            languages.append(login.value("args").toObject().value("sessionParameters").toObject().value("language").toString());
        return languages;
    };

    ZslHandler::setLanguage(QStringLiteral("fin"));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    ZslHandler::setLanguage(QStringLiteral("ger")); // too late for this handler
    QMap<QString, bool> imeis{{Imei, false}};
    handler->getUdpSupportInfo(imeis);
    QCOMPARE(loginLanguages(), QStringList{"FI"});

    ZslHandler::releaseInstance();
    handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    handler->getUdpSupportInfo(imeis);
    QCOMPARE(loginLanguages(), (QStringList{"FI", "DE"}));
}

void tst_Facade::failedStartGivesNoHandlerAndOneException_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("logged"); // in a level-2 line

    QTest::newRow("no installation folder") << 0 << QList<int>{500} << QStringLiteral("InstPath");
    QTest::newRow("the loader fails") << 1 << QList<int>{6} << QStringLiteral("ZSL host process failed to start");
    QTest::newRow("another client holds the service layer")
        << 2 << QList<int>{3} << QStringLiteral("Another instance of ZSL loader is already running");
    // The root service's client throws its text, which reaches the host as code 205 and the log
    // with the text.
    QTest::newRow("the root service names no usable port manager")
        << 3 << QList<int>{205} << QStringLiteral("Failed when trying to get IP_PORT_MANAGER_1 (code: 28)");
}

void tst_Facade::failedStartGivesNoHandlerAndOneException()
{
    QFETCH(int, setup);
    QFETCH(QList<int>, codes);
    QFETCH(QString, logged);

    int othersBefore = -11;
    switch (setup) {
    case 0:
        install_->setRegistryInstallationFolder(QString());
        break;
    case 1:
        qputenv("ZSL_LOADER_FORCE_LOAD", "-4");
        break;
    case 2:
        QVERIFY(install_->startLoaderClient() > 0);
        othersBefore = 1;
        break;
    case 3:
        install_->useScenario(QJsonObject{{"serviceUrls", QJsonObject{{QLatin1String(ZslServiceNames::PortManager),
                                                              "http://192.0.2.1:4711/"}}}});
        break;
    }

    Exceptions exceptions;
    LogCapture log;
    QCOMPARE(ZslHandler::requestInstance(), nullptr);
    QList<int> stackCodes;
    for (const auto &pair : exceptions.stacks().value(0))
        stackCodes.append(pair.first);
    QCOMPARE(exceptions.stacks().size(), 1);
    QCOMPARE(stackCodes, codes);
    QVERIFY2(!warnings(log).filter(logged).isEmpty(), qPrintable(warnings(log).join(QLatin1Char('\n'))));
    // Whatever the start had loaded went with the handler.
    QCOMPARE(install_->referenceCount(), othersBefore);
    if (othersBefore < 0)
        QTRY_VERIFY(install_->hostProcesses().isEmpty());

    // No handler is left behind: the next request starts anew.
    log.clear();
    QCOMPARE(ZslHandler::requestInstance(), nullptr);
    QCOMPARE(entries(log, QStringLiteral("ZslHandler::ZslHandler")), 1);
    QCOMPARE(exceptions.stacks().size(), 2);
}

void tst_Facade::memberOperationGivesItsResult_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < operations().size(); ++i)
        QTest::newRow(operations().at(i).name) << i;
}

void tst_Facade::memberOperationGivesItsResult()
{
    QFETCH(int, index);
    const Operation &operation = operations().at(index);
    install_->useScenario(scenario());
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;

    QVERIFY(operation.run(*handler));
    QCOMPARE(exceptions.stacks(), QList<Stack>());
    QVERIFY(waitForRequest(QString::fromLatin1(operation.request)));
}

void tst_Facade::failedMemberOperationGivesFalseAndOneException_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("foreign");
    for (int i = 0; i < operations().size(); ++i) {
        const Operation &operation = operations().at(i);
        if (operation.failing)
            QTest::addRow("%s, the service layer fails it", operation.name) << i << false;
        // The port manager's client throws its text, which no layer knows.
        QTest::addRow("%s, no port for its service", operation.name) << i << true;
    }
}

void tst_Facade::failedMemberOperationGivesFalseAndOneException()
{
    QFETCH(int, index);
    QFETCH(bool, foreign);
    const Operation &operation = operations().at(index);
    install_->useScenario(scenario(foreign ? QJsonObject{{"prt1:GetPort", soapFault()}}
                                 : QJsonObject{{QLatin1String(operation.failing), operation.failure}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;
    LogCapture log;

    QVERIFY(!operation.run(*handler));
    const QList<Stack> stacks = exceptions.stacks();
    QCOMPARE(stacks.size(), 1);
    if (foreign) {
        QCOMPARE(stacks.first(), (Stack{{205, QStringLiteral("Unknown exception")}}));
        QVERIFY2(!warnings(log).filter(QStringLiteral("Failed when calling GetPort()")).isEmpty(),
                 qPrintable(warnings(log).join(QLatin1Char('\n'))));
    } else {
        // The whole stack: the service layer's failure at the bottom, the operation's on top.
        QVERIFY2(stacks.first().size() >= 2, qPrintable(QString::number(stacks.first().size())));
        QCOMPARE(stacks.first().last().first, operation.failureCode);
        const QString bottom = stacks.first().first().second;
        const int bottomCode = stacks.first().first().first;
        QVERIFY2(bottom.contains(QLatin1String("Because")) || bottomCode == SoapCallException(SOAP_SVR_FAULT).code(),
                 qPrintable(bottom));
    }
}

void tst_Facade::hostSlotThatThrowsInsideAnOperationFailsItOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("standard"); // a standard exception, else anything else
    QTest::addColumn<int>("code");      // on top of what the host receives
    for (const char *name : {"updatePhone", "downloadZsl"}) {
        for (int i = 0; i < operations().size(); ++i) {
            if (qstrcmp(operations().at(i).name, name) != 0)
                continue;
            QTest::addRow("%s, standard exception", name) << i << true << operations().at(i).failureCode;
            QTest::addRow("%s, anything else", name) << i << false << operations().at(i).failureCode;
        }
    }
}

void tst_Facade::hostSlotThatThrowsInsideAnOperationFailsItOnce()
{
    QFETCH(int, index);
    QFETCH(bool, standard);
    QFETCH(int, code);
    install_->useScenario(scenario());
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;
    // Connected directly: it runs inside the operation, in the host's thread.
    QObject context;
    const auto fail = [standard] {
        if (standard)
            throw std::runtime_error("the host's own failure");
        throw 42;
    };
    connect(ZslHandler::getCallback(), &ZslCallback::installationStartedSignal, &context, fail, Qt::DirectConnection);
    connect(ZslHandler::getCallback(), &ZslCallback::downloadStartedSignal, &context, fail, Qt::DirectConnection);

    QVERIFY(!operations().at(index).run(*handler));
    QCOMPARE(exceptions.topCodes(), QList<int>{code});
}

void tst_Facade::receiverOfTheExceptionMayCallTheHandlerAgain()
{
    install_->useScenario(scenario(QJsonObject{{"dwn1:Install", actionFails()}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    // A host slot connected directly calls the handler, as a host must not while the handler's
    // lock is held. The nested call runs in a thread of its own that the slot waits for, bounded:
    // a lock still held makes the slot give up and the test fail instead of hang. The thread
    // outlives the slot and is joined here, once the lock is free whichever way. What the nested
    // thread and the slot share is theirs: the nested call's own failure, if any, reaches the slot
    // in the nested thread, which may outlive this function.
    struct Nested
    {
        std::atomic<bool> slotRan {false};
        std::atomic<bool> returned {false};
        std::atomic<bool> result {false};
        QString zol;
        QString dorva;
    };
    const auto state = std::make_shared<Nested>();
    std::unique_ptr<Worker> nested; // made by the slot in this thread, inside installZsl
    QObject context;
    connect(ZslHandler::getCallback(), &ZslCallback::exceptionSignal, &context,
            [state, handler, &nested] {
                if (state->slotRan.exchange(true))
                    return; // the nested call's own failure, if any: looked at below
                nested = std::make_unique<Worker>(
                    [state, handler] { state->result = handler->getNetworkAddresses(state->zol, state->dorva); });
                state->returned = nested->join(10000);
            },
            Qt::DirectConnection);

    QVERIFY(!handler->installZsl(4711));
    QVERIFY(nested);
    QVERIFY2(nested->join(30000), "the nested call still waits after the operation has returned");
    QVERIFY2(state->returned, "the handler was still locked while it reported the failure");
    QVERIFY(state->result);
}

void tst_Facade::actionFailureReachesTheHostBeforeTheOperationFails_data()
{
    QTest::addColumn<int>("index");
    for (const char *name : {"getPhoneInfo", "updatePhone"}) {
        for (int i = 0; i < operations().size(); ++i) {
            if (qstrcmp(operations().at(i).name, name) == 0)
                QTest::newRow(name) << i;
        }
    }
}

void tst_Facade::actionFailureReachesTheHostBeforeTheOperationFails()
{
    QFETCH(int, index);
    const Operation &operation = operations().at(index);
    install_->useScenario(scenario(QJsonObject{{QLatin1String(operation.failing), operation.failure}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);

    // A host that takes its time over the failed action, in a slot connected directly, and
    // notes what reached it in which order. Where the order breaks, that slot is still asleep
    // in a callback thread when this function has failed and returned.
    const auto seen = std::make_shared<Notes<QString>>();
    QObject context;
    connect(ZslHandler::getCallback(), &ZslCallback::actionFailed, &context,
            [seen](const OmsiActionFailed &failed) {
                QThread::msleep(300);
                seen->add(QStringLiteral("action failed %1").arg(failed.resultCode_));
            },
            Qt::DirectConnection);
    connect(ZslHandler::getCallback(), &ZslCallback::exceptionSignal, &context,
            [seen](const ZsuException &e) { seen->add(QStringLiteral("exception %1").arg(e.code())); },
            Qt::DirectConnection);

    QVERIFY(!operation.run(*handler));
    seen->add(QStringLiteral("returned"));
    QCOMPARE(seen->all(), (QStringList{QStringLiteral("action failed 21018"),
                                       QStringLiteral("exception %1").arg(operation.failureCode),
                                       QStringLiteral("returned")}));
    // The one request that the service layer failed.
    QCOMPARE(install_->requests(QString::fromLatin1(operation.request)).size(), 1);
}

void tst_Facade::networkAddressMissingGivesFalseWithoutAnException_data()
{
    QTest::addColumn<QJsonObject>("plan"); // of dwn1:GetUserGroups
    QTest::addColumn<QString>("zol");
    QTest::addColumn<QString>("dorva");

    const auto group = [](const char *zol, const char *dorva) {
        return QJsonObject{{"userGroups", QJsonArray{QJsonObject{{"name", "Retail"}, {"zolUrl", zol}, {"dorvaUrl", dorva},
                                                                 {"authenticationNeeded", 0}}}}};
    };
    QTest::newRow("no Zol address") << group("", "https://dorva.example/") << QString()
                                    << QStringLiteral("https://dorva.example/");
    QTest::newRow("no Dorva address") << group("https://zol.example/", "") << QStringLiteral("https://zol.example/")
                                      << QString();
    // The user groups cannot be read: the failure is only logged, and both addresses are empty.
    QTest::newRow("no user group") << actionFails() << QString() << QString();
}

void tst_Facade::networkAddressMissingGivesFalseWithoutAnException()
{
    QFETCH(QJsonObject, plan);
    QFETCH(QString, zol);
    QFETCH(QString, dorva);
    install_->useScenario(scenario(QJsonObject{{"dwn1:GetUserGroups", plan}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;

    QString zolUrl = QStringLiteral("before");
    QString dorvaUrl = QStringLiteral("before");
    QVERIFY(!handler->getNetworkAddresses(zolUrl, dorvaUrl));
    QCOMPARE(zolUrl, zol);
    QCOMPARE(dorvaUrl, dorva);
    QCOMPARE(exceptions.stacks(), QList<Stack>());
}

void tst_Facade::firmwareDownloadReleasesItsServiceOnlyWhenItReturns()
{
    // The second variant download fails; the others succeed.
    install_->useScenario(scenario(QJsonObject{{"dwn1:DownloadVariantPackage", QJsonArray{QJsonObject{}, actionFails()}}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    const QString product = QStringLiteral("059X1K2");

    QVERIFY(handler->downloadFirmware(product)); // returned: its service and its port go
    QTRY_COMPARE(install_->requests(QStringLiteral("prt1:FreePort")).size(), 1);
    QVERIFY(!handler->downloadFirmware(product)); // a new service; it failed, so the service stays
    QVERIFY(handler->downloadFirmware(product));  // the same service again
    QTRY_COMPARE(install_->requests(QStringLiteral("prt1:FreePort")).size(), 2);
    QCOMPARE(install_->requests(QStringLiteral("prt1:GetPort")).size(), 2);
    QCOMPARE(install_->requests(QStringLiteral("dwn1:DownloadVariantPackage")).size(), 3);
}

void tst_Facade::userGroupUrlSecretsReachNeitherTheLogNorTheFolder()
{
    const QString zolUrl = QStringLiteral("https://zoluser:Z0lPa55@zol.example/?access_token=Z0lT0ken");
    const QString dorvaUrl = QStringLiteral("https://dorva.example/releases;jsessionid=J5e551on?access_token=D0rvaT0ken#sid=Fr4gSid");
    const QStringList secrets{"zoluser", "Z0lPa55", "Z0lT0ken", "J5e551on", "D0rvaT0ken", "Fr4gSid"};
    QJsonObject withSecrets = scenario();
    withSecrets.insert("userGroups", QJsonArray{QJsonObject{{"name", "Retail"}, {"zolUrl", zolUrl}, {"dorvaUrl", dorvaUrl},
                                                            {"authenticationNeeded", 1}}});
    install_->useScenario(withSecrets);
    // A state folder of the test's own, with no key in it yet.
    QTemporaryDir stateFolder;
    QVERIFY(stateFolder.isValid());
    const std::optional<QByteArray> stateHome =
        qEnvironmentVariableIsSet("XDG_STATE_HOME") ? std::optional(qgetenv("XDG_STATE_HOME")) : std::nullopt;
    const auto restoreStateHome = qScopeGuard([&] {
        if (stateHome)
            qputenv("XDG_STATE_HOME", *stateHome);
        else
            qunsetenv("XDG_STATE_HOME");
    });
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder.path()));
    LogCapture log;
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);

    // The host and the service layer get the URLs whole; the log does not.
    QString zol;
    QString dorva;
    QVERIFY(handler->getNetworkAddresses(zol, dorva));
    QCOMPARE(zol, zolUrl);
    QCOMPARE(dorva, dorvaUrl);
    QVERIFY(handler->downloadFirmware(QStringLiteral("059X1K2")));
    const QJsonObject login = install_->requests(QStringLiteral("dwn1:Login2")).value(0).value("args").toObject();
    QCOMPARE(login.value("ZolUrl").toString(), zolUrl);
    QCOMPARE(login.value("DorvaUrl").toString(), dorvaUrl);
    QVERIFY(log.messages().contains(QStringLiteral(
        "name_: Retail zolUrl_: https://zol.example/ dorvaUrl_: https://dorva.example/releases authenticationNeeded_ 1")));
    const QStringList leaked = log.linesHolding(secrets);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));

    // The folder: the URL without what was left out, and a hash of the whole URL keyed with the
    // user's key, kept in the user's state folder; a second handler names the same folder.
    ZslHandler::releaseInstance();
    handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    QVERIFY(handler->downloadFirmware(QStringLiteral("059X1K2")));
    QFile keyFile(stateFolder.filePath(QStringLiteral("zsl/variant-folders.key")));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    QCOMPARE(key.size(), 32);
    const QString hash = QString::fromLatin1(
        QMessageAuthenticationCode::hash(dorvaUrl.toUtf8(), key, QCryptographicHash::Sha256).toHex().left(16));
    const QList<QJsonObject> downloads = install_->requests(QStringLiteral("dwn1:DownloadVariantPackage"));
    QCOMPARE(downloads.size(), 2);
    for (const QJsonObject &download : downloads) {
        QCOMPARE(download.value("args").toObject().value("DownloadDir").toString(),
                 QDir::toNativeSeparators(install_->scratch(QStringLiteral("data"))
                                          + QStringLiteral("/zsl_service_module_00001/vpls/dorva.example.releases-") + hash));
    }
}

void tst_Facade::downloadCancelledFromAnotherThreadGivesFalseWithoutAnException_data()
{
    QTest::addColumn<bool>("firmware");
    QTest::newRow("service-layer download") << false;
    QTest::newRow("firmware download") << true;
}

void tst_Facade::downloadCancelledFromAnotherThreadGivesFalseWithoutAnException()
{
    QFETCH(bool, firmware);
    const QString download = firmware ? QStringLiteral("dwn1:DownloadVariantPackage") : QStringLiteral("dwn1:Download");
    install_->useScenario(scenario(QJsonObject{{download, QJsonObject{{"waitForCancel", true}, {"onCancel", "fail"}}}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;

    bool result = true;
    Worker worker([&] {
        result = firmware ? handler->downloadFirmware(QStringLiteral("059X1K2")) : handler->downloadZsl();
    });
    QVERIFY(waitForRequest(download));
    ZslHandler::getCallback()->sendCancelDownload(); // from this thread, not the operation's
    QVERIFY(worker.join(60000));
    QVERIFY(!result);
    QCOMPARE(exceptions.stacks(), QList<Stack>());
    const QList<QJsonObject> cancels = install_->requests(QStringLiteral("dwn1:CancelDownload"));
    QCOMPARE(cancels.size(), 1);
    QCOMPARE(cancels.first().value("args").toObject().value("SessionID"),
             install_->requests(download).first().value("args").toObject().value("SessionID"));
}

void tst_Facade::cancelWhileNothingDownloadsFailsNoLaterDownload()
{
    install_->useScenario(scenario());
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;
    LogCapture log;

    ZslHandler::getCallback()->sendCancelDownload(); // before any download service exists
    DlCheckVersion version;
    QVERIFY(handler->checkVersion(version));
    ZslHandler::getCallback()->sendCancelDownload(); // with one, but nothing downloading
    QVERIFY(handler->downloadZsl());
    QVERIFY(handler->downloadFirmware(QStringLiteral("059X1K2")));

    QCOMPARE(warnings(log).filter(QStringLiteral("Cancel ignored: no download is running")).size(), 2);
    QCOMPARE(exceptions.stacks(), QList<Stack>());
    QCOMPARE(install_->requests(QStringLiteral("dwn1:Download")).size(), 1);
    QCOMPARE(install_->requests(QStringLiteral("dwn1:DownloadVariantPackage")).size(), 1);
    QCOMPARE(install_->requests(QStringLiteral("dwn1:CancelDownload")).size(), 0);
}

void tst_Facade::cancelThatCannotBeSentReachesTheHostOnce()
{
    // The download goes on until the time passes, as the cancel never reached the service layer.
    install_->useScenario(scenario(QJsonObject{{"dwn1:Download", QJsonObject{{"waitForCancel", true}, {"waitForCancelMs", 1500}}},
                                     {"dwn1:CancelDownload", soapFault()}}));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;

    bool result = false;
    Worker worker([&] { result = handler->downloadZsl(); });
    QVERIFY(waitForRequest(QStringLiteral("dwn1:Download")));
    bool thrown = false;
    try {
        ZslHandler::getCallback()->sendCancelDownload();
    } catch (...) {
        thrown = true;
    }
    QVERIFY(!thrown);
    QVERIFY(worker.join(60000));
    // The cancel's failure, once, with its code; the download ends with its own result.
    QCOMPARE(exceptions.topCodes(), QList<int>{407});
    QVERIFY(result);
    QCOMPARE(install_->requests(QStringLiteral("dwn1:CancelDownload")).size(), 1);
}

void tst_Facade::answerThatCannotBeSentReachesTheHostOnce_data()
{
    QTest::addColumn<bool>("insideTheCallback");
    QTest::addColumn<bool>("gone"); // the service layer has ended, else it refuses the answer
    QTest::newRow("refused, from a slot connected directly, inside the callback") << true << false;
    QTest::newRow("refused, from the host's own thread") << false << false;
    QTest::newRow("service layer gone, from the host's own thread") << false << true;
}

void tst_Facade::answerThatCannotBeSentReachesTheHostOnce()
{
    QFETCH(bool, insideTheCallback);
    QFETCH(bool, gone);
    // Without an answer the update gives up: the module after its time, or the handler's wait of
    // a day, here two seconds.
    const ServiceWaits::TestRule shortDay([](unsigned long ms) { return ms >= 3600000ul ? 2000ul : ms; });
    const QJsonObject question{{"afterStep", -1}, {"dialogCode", 3}, {"dialogType", 1}, {"title", "Battery"},
                               {"message", "Charged?"}, {"texts", QJsonArray{"Yes", "No"}}, {"choiceSet", 2},
                               {"expect", QJsonObject{{"choiceId", 1}}}, {"timeoutMs", 1500}};
    QJsonObject operations{
        {"omsimodule20:updatePhone", QJsonObject{{"progress", QJsonArray{progressStep(100)}}, {"userInteraction", question}}}};
    if (!gone)
        operations.insert("omsimodule20:userInteractionResult", soapFault());
    install_->useScenario(scenario(operations));
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    Exceptions exceptions;

    // Inside the callback, the slot runs in a callback thread, which may outlive this function.
    struct Answers
    {
        std::atomic<bool> thrown {false};
        std::atomic<int> count {0};
    };
    const auto answers = std::make_shared<Answers>();
    QObject context;
    const auto answer = [this, gone, answers](const OmsiUserInteraction &request) {
        if (gone) {
            for (const qint64 host : install_->hostProcesses())
                ::kill(pid_t(host), SIGKILL);
            (void)QTest::qWaitFor([&] { return install_->hostProcesses().isEmpty(); }, 10000);
        }
        OmsiUserInteractionResult result;
        result.id_ = request.id_;
        result.choiceId_ = 1;
        try {
            ZslHandler::getCallback()->sendUserInteractionResult(result);
        } catch (...) {
            answers->thrown = true;
        }
        ++answers->count;
    };
    connect(ZslHandler::getCallback(), &ZslCallback::userInteractionRequest, &context, answer,
            insideTheCallback ? Qt::DirectConnection : Qt::QueuedConnection);

    bool result = true;
    Worker worker([&] { result = handler->updatePhone(Imei); });
    QTRY_VERIFY_WITH_TIMEOUT(worker.finished(), 60000); // runs this thread's events meanwhile
    QVERIFY(worker.join());
    QCOMPARE(answers->count.load(), 1);
    QVERIFY(!answers->thrown);
    // The answer's failure (a refused or a cut connection when the service layer has gone), then
    // the update's own.
    QList<int> sendFailures;
    for (const int error : gone ? QList<int>{SOAP_TCP_ERROR, SOAP_EOF} : QList<int>{SOAP_SVR_FAULT})
        sendFailures.append(SoapCallException(error).code());
    const QList<Stack> stacks = exceptions.stacks();
    QCOMPARE(stacks.size(), 2);
    QCOMPARE(stacks.first().size(), 1);
    QVERIFY2(sendFailures.contains(stacks.first().first().first), qPrintable(stacks.first().first().second));
    QCOMPARE(stacks.last().last().first, 303);
    QVERIFY(!result);
    if (!gone)
        QCOMPARE(install_->requests(QStringLiteral("omsimodule20:userInteractionResult")).size(), 1);
}

QTEST_GUILESS_MAIN(tst_Facade)
#include "tst_facade.moc"
