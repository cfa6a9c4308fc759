#pragma once
// The service layer that a fault test runs the handler's services against, in the test's own
// process or as the host program "zsl_host_process.exe" in a process of its own, behind one face:
// the URLs of its services, a callback port leased from it, its record, and the end of it, as
// the test's row asks: stopped (in process) or killed with SIGKILL (host process) at the point
// the test has seen in the record.
#include "ServiceLayerEmulator.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ServiceLayerUnderTest
{
public:
    virtual ~ServiceLayerUnderTest() = default;

    /// A service layer in this process, or the host program in a process of its own.
    static std::unique_ptr<ServiceLayerUnderTest> make(bool hostProcess);

    /// Starts it with `scenario`; false (with a warning) when it does not serve.
    virtual bool start(const QByteArray &scenario) = 0;
    /// The URL of the service of `namespaceUri`, as its root service hands it out.
    virtual QString serviceUrl(const char *namespaceUri) = 0;
    /// A port leased from its port manager (0 on failure).
    int leasePort();
    /// Everything recorded so far, each request once it has been answered.
    virtual QList<QJsonObject> records() const = 0;
    /// Waits until `count` records of `kind` ("request", "callback") and `operation` exist.
    bool waitFor(const QString &kind, const QString &operation, int count = 1, int timeoutMs = 20000) const;
    /// Ends it now: stopped in process, killed (SIGKILL) as a host process.
    virtual void end() = 0;
    /// Whether its death, by the scenario or by end(), was a kill of its process (only a host
    /// process can be killed; in process true once it has died or stopped).
    virtual bool wasKilled() = 0;
    /// The records of `kind` and `operation`.
    QList<QJsonObject> recordsOf(const QString &kind, const QString &operation = QString()) const;
};

class InProcessServiceLayer : public ServiceLayerUnderTest
{
public:
    bool start(const QByteArray &scenario) override;
    QString serviceUrl(const char *namespaceUri) override;
    QList<QJsonObject> records() const override;
    void end() override { emulator_.stop(); }
    bool wasKilled() override;

private:
    QTemporaryDir dir_;
    ServiceLayerEmulator emulator_;
};

class HostProcessServiceLayer : public ServiceLayerUnderTest
{
public:
    ~HostProcessServiceLayer() override;
    bool start(const QByteArray &scenario) override;
    QString serviceUrl(const char *namespaceUri) override;
    QList<QJsonObject> records() const override;
    void end() override;
    bool wasKilled() override;

private:
    QTemporaryDir dir_;
    QProcess host_;
    QString rootUrl_;
};
