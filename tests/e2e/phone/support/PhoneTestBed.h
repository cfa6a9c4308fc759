#pragma once
// The phone service against the in-process service-layer emulator, as the lifecycle sets it up:
// two callback ports leased from the emulator's port manager, the module's URL from its root
// service, a callback object of the test's own. The waits of the service's requests go through a
// test rule that notes each nominal wait and shortens it.
#include "OmsiService.h"
#include "ServiceLayerEmulator.h"
#include "ServiceWaits.h"
#include "ZslCallback.h"

#include "Containers/DlZslUserGroup.h"
#include "soapClientInterfaceSOAPBindingProxy.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

/// The emulator's phones: two connected, one not.
extern const char *const PhonesJson;
inline constexpr const char *Imei1 = "350000000000001";
inline constexpr const char *Imei2 = "350000000000002";
inline constexpr const char *Imei3 = "350000000000003";

/// A scenario with `PhonesJson` (or `phones`, a JSON array) and the operations' plans.
QByteArray phoneScenario(const QByteArray &operations = "{}", const QByteArray &phones = QByteArray());

/// The user group the lifecycle would read from the download manager.
DlZslUserGroup retailGroup(const QString &zolUrl = QStringLiteral("https://zol.example/"));

/// A ZsuException's pairs, bottom first.
QList<QPair<int, QString>> pairsOf(const ZsuException &exception);

class LogCapture;
/// The texts of the level-2 messages captured.
QStringList warningsIn(const LogCapture &capture);

class PhoneTestBed
{
public:
    PhoneTestBed();
    ~PhoneTestBed();
    PhoneTestBed(const PhoneTestBed &) = delete;
    PhoneTestBed &operator=(const PhoneTestBed &) = delete;

    /// Starts the emulator with `scenario` and leases the two ports. False (with a warning) on
    /// failure.
    bool start(const QByteArray &scenario);
    /// A new service over the emulator (the previous one is destroyed first).
    OmsiService &createService(const DlZslUserGroup &group = retailGroup(), const QString &language = QStringLiteral("ger"));
    /// A new service, initialized. Null (with a warning) when initialize() threw.
    OmsiService *initializedService(const DlZslUserGroup &group = retailGroup());
    OmsiService &service() { return *service_; }
    void destroyService() { service_.reset(); }

    ServiceLayerEmulator &emulator() { return emulator_; }
    ZslCallback &callback() { return callback_; }
    QString moduleUrl() const;
    int omsiPort() const { return omsiPort_; }
    int omsiExPort() const { return omsiExPort_; }

    /// The session the emulator opened at the handler's login.
    QString sessionId() const;
    /// The callback URL the handler's login named (a secret of the handler: for tests only).
    QString handlerUrl() const;
    /// The OMSI operations the handler sent, in order ("omsimodule20:login", "oex1:...").
    QStringList sentOperations() const;
    /// The arguments of each request of `operation`, in order.
    QList<QJsonObject> sentArgs(const QString &operation) const;
    /// The action id of the request `index` (0 for the first) of `operation`.
    QString actionIdOf(const QString &operation, int index = 0) const;

    /// Calls the handler's OMSI client server as the service layer would; the SOAP status.
    int callHandler(const std::function<int(ClientInterfaceSOAPBindingProxy &)> &call);

    /// How long the service's waits really last, given their nominal length (default: as long
    /// as the test's patience, 20 s).
    void setWaits(std::function<unsigned long(unsigned long)> rule);
    /// Every nominal wait so far, in order.
    QList<unsigned long> nominalWaits() const;

private:
    mutable std::mutex waitsMutex_;
    QList<unsigned long> nominalWaits_;
    std::function<unsigned long(unsigned long)> waitRule_;
    ServiceWaits::TestRule rule_;
    ServiceLayerEmulator emulator_;
    ZslCallback callback_;
    int omsiPort_ = 0;
    int omsiExPort_ = 0;
    std::unique_ptr<OmsiService> service_;
};
