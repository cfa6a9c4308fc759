// The facade in the host's own process, with the real loader starting the stand-in host process:
// one handler at a time, made on request and gone on release; the callback object there before,
// with and after it; a start that fails gives no handler and exactly one exception signal, with
// the failure's whole stack.
#include <QtTest>

#include "Exceptions/ZsuException.h"
#include "LogCapture.h"
#include "StandInInstallation.h"
#include "ZslCallback.h"
#include "ZslHandler.h"
#include "ZslServiceNames.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// What reached the host through the exception signal.
class Exceptions : public QObject
{
public:
    Exceptions()
    {
        connect(ZslHandler::getCallback(), &ZslCallback::exceptionSignal, this,
                [this](const ZsuException &e) {
                    QList<int> stack;
                    for (const auto &pair : e.stack())
                        stack.append(pair.first);
                    stacks.append(stack);
                    messages.append(e.message());
                },
                Qt::DirectConnection);
    }
    QList<QList<int>> stacks; // codes, bottom up
    QStringList messages;     // top messages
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
    void failedStartGivesNoHandlerAndOneException_data();
    void failedStartGivesNoHandlerAndOneException();

private:
    QString writeScenario(const QJsonObject &scenario);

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
    qunsetenv("ZSL_EMULATOR_SCENARIO");
    install_.reset();
}

QString tst_Facade::writeScenario(const QJsonObject &scenario)
{
    const QString path = install_->scratch(QStringLiteral("scenario.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the scenario");
    file.write(QJsonDocument(scenario).toJson());
    return path;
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
        qputenv("ZSL_EMULATOR_SCENARIO",
                writeScenario(QJsonObject{{QStringLiteral("serviceUrls"),
                                           QJsonObject{{QLatin1String(ZslServiceNames::PortManager),
                                                        QStringLiteral("http://192.0.2.1:4711/")}}}})
                    .toLocal8Bit());
        break;
    }

    Exceptions exceptions;
    LogCapture log;
    QCOMPARE(ZslHandler::requestInstance(), nullptr);
    QCOMPARE(exceptions.stacks, QList<QList<int>>{codes});
    bool found = false;
    for (const QString &line : warnings(log))
        found = found || line.contains(logged);
    QVERIFY2(found, qPrintable(warnings(log).join(QLatin1Char('\n'))));
    // Whatever the start had loaded went with the handler.
    QCOMPARE(install_->referenceCount(), othersBefore);
    if (othersBefore < 0)
        QTRY_VERIFY(install_->hostProcesses().isEmpty());

    // No handler is left behind: the next request starts anew.
    log.clear();
    QCOMPARE(ZslHandler::requestInstance(), nullptr);
    QCOMPARE(entries(log, QStringLiteral("ZslHandler::ZslHandler")), 1);
    QCOMPARE(exceptions.stacks.size(), 2);
}

QTEST_GUILESS_MAIN(tst_Facade)
#include "tst_facade.moc"
