#pragma once
// What the download tests share: a registry of their own (the service layer's data folder), a
// state folder of their own (the key of the variant-package folder names), the emulator with a
// scenario, a port leased from its port manager, a bounded run of an operation
// in a thread of its own, and a look at the log for secrets.
#include "Exceptions/ZsuException.h"
#include "LogCapture.h"
#include "ZslCallback.h"
#include "ServiceLayerEmulator.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace DownloadTest {

/// The handler's default service-layer credentials, which the emulator expects too.
inline const QString UserId = QStringLiteral("Ganvel_Tropik_Wumse_Haldyro");
inline const QString Password = QStringLiteral("Brimwell_Fodex_Quarnig_Tzylo");

/// A registry file named by ZSL_REGISTRY_FILE while the object lives, with the service layer's
/// data folder ("AppData") as given; nullopt leaves the value out.
class TestRegistry
{
public:
    TestRegistry();
    ~TestRegistry();
    void setDataFolder(const std::optional<QString> &folder);
    /// A data folder of this registry's own.
    QString defaultDataFolder() const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

/// The user's state folder (XDG_STATE_HOME) of this object's own while it lives, empty at first;
/// the earlier one comes back after. The key of the variant-package folder names is kept there.
class TestStateFolder
{
public:
    TestStateFolder();
    ~TestStateFolder();
    TestStateFolder(const TestStateFolder &) = delete;
    TestStateFolder &operator=(const TestStateFolder &) = delete;

    /// The folder the handler keeps its state in ("zsl" in XDG_STATE_HOME), made or not.
    QString folder() const;
    QString keyFile() const;
    /// What the key file holds; empty when there is none.
    QByteArray key() const;
    /// Puts `bytes` into the key file with `mode`, the folders on the way made for the user
    /// alone; false when that fails.
    bool plantKey(const QByteArray &bytes, int mode = 0600) const;
    /// 32 bytes from the system's random source.
    static QByteArray randomKey();

    /// How the name of a folder ends that the handler made with `key` for `url`: 16 hex digits of
    /// the HMAC-SHA-256 of the URL; and the same of the unkeyed SHA-256, which it must not be.
    static QString keyedHash(const QString &url, const QByteArray &key);
    static QString unkeyedHash(const QString &url);

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

/// The emulator, started with a scenario.
class Emulator
{
public:
    /// False, with the reason logged, when the scenario is refused or the emulator cannot start.
    bool start(const QByteArray &scenario = "{}");
    ServiceLayerEmulator &operator*() { return emulator_; }
    ServiceLayerEmulator *operator->() { return &emulator_; }

    QString downloadManagerUrl() const;
    /// A port for an events server, leased from the emulator's port manager (0 on failure).
    int leasePort();
    /// The arguments of the requests of `operation` ("dwn1:Login2"), in order.
    QList<QJsonObject> args(const QString &operation) const;
    /// The operations of every request, in order ("dwn1:Login2", ...).
    QStringList requestOrder() const;

private:
    ServiceLayerEmulator emulator_;
};

/// The (code, message) pairs of an exception, from the cause up.
QList<QPair<int, QString>> pairs(const ZsuException &e);
/// The codes of an exception, from the cause up.
QList<int> codes(const ZsuException &e);

/// What every download test runs in: a registry of its own, the log captured, the emulator and a
/// callback object. Made in init(), destroyed in cleanup() after what the test made on top.
struct Fixture
{
    TestRegistry registry;
    LogCapture log;
    Emulator emulator;
    ZslCallback callback;

    /// The log lines with a secret: the service-layer credentials, the token of every callback
    /// URL the download manager was given, or one of `more`. Stops the emulator first.
    QStringList leaks(const QStringList &more = {});
};

/// Runs `body` in a thread of its own; the test waits for it, bounded.
template <class Result>
class Async
{
public:
    explicit Async(std::function<Result()> body)
        : future_(std::async(std::launch::async, std::move(body)))
    {}
    /// Whether the body ended within `ms`.
    bool finishes(int ms = 30000) { return future_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; }
    /// Its result, or what it threw.
    Result get() { return future_.get(); }

private:
    std::future<Result> future_;
};

} // namespace DownloadTest
