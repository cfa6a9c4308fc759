/*
 * Builds the JSON scenarios and the fixture through which tests drive an OmsiService against an
 * in-process emulator. start() has to succeed before a service is created, because the callback
 * ports handed to the service are leased from the running emulator. The session, handler URL and
 * argument getters read the requests the emulator recorded, so they show what arrived over the
 * wire, not what the service believes it sent. The wait rule and the log of nominal waits share
 * one mutex.
 */
#include "PhoneTestBed.h"

#include "LogCapture.h"
#include "PortManagerProxy.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include <QJsonArray>
#include <QtTest>

// The first phone has the full set of fields, the second lacks hardwareId, serialNumber and
// selfTest, and the third is disconnected with no firmware at all.
const char *const PhonesJson = R"([
    {"connectionId": "USB1", "connected": true, "description": "port 1", "imei": "350000000000001",
     "esn": "E-1", "meid": "M-1", "model": "RM-100", "hardwareId": "hw1", "serialNumber": "sn1",
     "firmware": {"id": "fw-10", "version": "10.0"},
     "offered": [{"id": "fw-11", "version": "11.0"}, {"id": "fw-12", "version": "12.0"}],
     "userDataKept": true, "selfTest": {"result": 1, "details": "all fine"}},
    {"connectionId": "USB2", "connected": true, "description": "port 2", "imei": "350000000000002",
     "esn": "E-2", "meid": "M-2", "model": "RM-200",
     "firmware": {"id": "fw-20", "version": "20.0"},
     "offered": [{"id": "fw-21", "version": "21.0"}], "userDataKept": false},
    {"connectionId": "USB3", "connected": false, "imei": "350000000000003", "model": "RM-300"}
])";

QByteArray phoneScenario(const QByteArray &operations, const QByteArray &phones)
{
    // The fragments are spliced in as raw text, so both must be valid JSON. An empty `phones`
    // selects the default set; a scenario without phones needs "[]".
    return R"({"phones": )" + (phones.isEmpty() ? QByteArray(PhonesJson) : phones) + R"(, "operations": )" + operations
           + "}";
}

DlZslUserGroup retailGroup(const QString &zolUrl)
{
    DlZslUserGroup group;
    group.name_ = QStringLiteral("Retail");
    group.zolUrl_ = zolUrl;
    group.dorvaUrl_ = QStringLiteral("https://dorva.example/");
    return group;
}

QList<QPair<int, QString>> pairsOf(const ZsuException &exception)
{
    QList<QPair<int, QString>> pairs;
    // The bottom of a QStack is its first element, so plain iteration gives bottom-first order.
    // The const copy iterates without detaching.
    const QStack<QPair<int, QString>> stack = exception.stack();
    for (const QPair<int, QString> &pair : stack)
        pairs.append(pair);
    return pairs;
}

QStringList warningsIn(const LogCapture &capture)
{
    QStringList texts;
    for (const LogRecord &record : capture.records(LogRecord::Message))
        if (record.level == CDebugInfo::eWarning)
            texts.append(record.message);
    return texts;
}

PhoneTestBed::PhoneTestBed()
    : waitRule_([](unsigned long) { return 20000ul; })
    , rule_([this](unsigned long milliseconds) {
        // The rule runs with the mutex held, so a rule given to setWaits() must not call
        // setWaits() or nominalWaits() itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(waitsMutex_);
        nominalWaits_.append(milliseconds);
        return waitRule_(milliseconds);
    })
{
}

PhoneTestBed::~PhoneTestBed()
{
    // Logs out while the emulator still serves.
    service_.reset();
    // Stopped here rather than by its own destructor, because callback_ is declared later and
    // would be destroyed before it.
    emulator_.stop();
}

bool PhoneTestBed::start(const QByteArray &scenario)
{
    QString error;
    // A rejected scenario short-circuits, so the emulator is not started and `error` holds the
    // scenario's message.
    if (!emulator_.setScenario(scenario, &error) || !emulator_.start(&error)) {
        qWarning("emulator: %s", qPrintable(error));
        return false;
    }
    try {
        PortManagerProxy ports(emulator_.serviceUrl(QString::fromLatin1(ZslServiceNames::PortManager)));
        // Two leases in a row: the first port is for the OMSI server, the second for the
        // extension's.
        omsiPort_ = ports.getPort();
        omsiExPort_ = ports.getPort();
    } catch (const QString &text) {
        qWarning("port manager: %s", qPrintable(text));
        return false;
    }
    return true;
}

OmsiService &PhoneTestBed::createService(const DlZslUserGroup &group, const QString &language)
{
    // Assignment alone would build the new service while the old one still exists, and both would
    // be given the same two ports.
    service_.reset();
    service_ = std::make_unique<OmsiService>(moduleUrl(), omsiPort_, omsiExPort_, &callback_, group, language);
    return *service_;
}

OmsiService *PhoneTestBed::initializedService(const DlZslUserGroup &group)
{
    createService(group);
    try {
        service_->initialize();
    } catch (const ZsuException &e) {
        // The failed service stays in service_, so a test can still inspect it through service().
        qWarning("initialize: %s", qPrintable(e.fullMessage()));
        return nullptr;
    }
    return service_.get();
}

QString PhoneTestBed::moduleUrl() const
{
    return emulator_.serviceUrl(QString::fromLatin1(ZslServiceNames::OmsiModule));
}

QString PhoneTestBed::sessionId() const
{
    const QList<QJsonObject> logins = emulator_.requests(QStringLiteral("omsimodule20:login"));
    return logins.isEmpty() ? QString() : logins.last().value("sessionID").toString();
}

QString PhoneTestBed::handlerUrl() const
{
    const QList<QJsonObject> logins = emulator_.requests(QStringLiteral("omsimodule20:login"));
    if (logins.isEmpty())
        return QString();
    return logins.last()
        .value("args")
        .toObject()
        .value("sessionParameters")
        .toObject()
        .value("clientWebServiceURL")
        .toString();
}

QStringList PhoneTestBed::sentOperations() const
{
    QStringList operations;
    for (const QJsonObject &request : emulator_.requests()) {
        const QString operation = request.value("operation").toString();
        // Requests with other prefixes, such as those to the port manager, are dropped.
        if (operation.startsWith(QLatin1String("omsimodule20:")) || operation.startsWith(QLatin1String("oex1:")))
            operations.append(operation);
    }
    return operations;
}

QList<QJsonObject> PhoneTestBed::sentArgs(const QString &operation) const
{
    QList<QJsonObject> args;
    for (const QJsonObject &request : emulator_.requests(operation))
        args.append(request.value("args").toObject());
    return args;
}

QString PhoneTestBed::actionIdOf(const QString &operation, int index) const
{
    const QList<QJsonObject> args = sentArgs(operation);
    // An index past the last request gives an empty string. Only the upper end is checked, so the
    // index must be zero or more.
    return index < args.size() ? args.at(index).value("actionID").toString() : QString();
}

int PhoneTestBed::callHandler(const std::function<int(ClientInterfaceSOAPBindingProxy &)> &call)
{
    // The handler's server listens on 127.0.0.1, whatever "localhost" resolves to first.
    QString url = handlerUrl();
    // Without a recorded login the URL is empty and the replacement changes nothing.
    url.replace(QStringLiteral("//localhost:"), QStringLiteral("//127.0.0.1:"));
    TestClient<ClientInterfaceSOAPBindingProxy> client(url);
    const int status = call(client);
    client.destroy();
    return status;
}

void PhoneTestBed::setWaits(std::function<unsigned long(unsigned long)> rule)
{
    // A new rule applies from the next wait on; waits already noted are kept.
    std::lock_guard<std::mutex> lock(waitsMutex_);
    waitRule_ = std::move(rule);
}

QList<unsigned long> PhoneTestBed::nominalWaits() const
{
    std::lock_guard<std::mutex> lock(waitsMutex_);
    return nominalWaits_;
}
