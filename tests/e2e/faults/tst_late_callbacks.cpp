// A callback that comes after the handler has given its port back: the download service that
// named the port has been released (as after every firmware download), and the service layer
// repeats the download's result late. Nobody listens there any more, or the next download
// service listens on the same port under a token of its own: either way the late result is
// refused, and the next service's own request is answered as if it had never come.
#include <QtTest>

#include "DownloadService.h"
#include "DownloadTestSupport.h"
#include "FaultChecks.h"
#include "NoThrow.h"
#include "PortManagerProxy.h"
#include "ServiceWaits.h"
#include "ZslServiceNames.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace DownloadTest;
using FaultChecks::tokenOf;

namespace {

// A port of 127.0.0.1 that is free now, for a port manager that has this one port only.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

class tst_LateCallbacks : public QObject
{
    Q_OBJECT
private slots:
    void lateResultToAPortGivenBackIsRefused_data();
    void lateResultToAPortGivenBackIsRefused();
};

void tst_LateCallbacks::lateResultToAPortGivenBackIsRefused_data()
{
    QTest::addColumn<bool>("nextServiceListens");
    QTest::newRow("nobody listens on the port") << false;
    QTest::newRow("the next service listens on the port") << true;
}

void tst_LateCallbacks::lateResultToAPortGivenBackIsRefused()
{
    QFETCH(bool, nextServiceListens);
    Fixture fixture;
    const ServiceWaits::TestRule rule([](unsigned long ms) { return std::min(ms, 30000ul); });
    const int port = freePort();
    QVERIFY(port > 0);
    // The result comes twice, the second time well after the download has ended; the next
    // service's version check is answered after that.
    QVERIFY(fixture.emulator.start(R"({"portRange": [)" + QByteArray::number(port) + "," + QByteArray::number(port)
                                   + R"(], "operations": {
        "dwn1:DownloadVariantPackage": {"repeat": 2, "repeatDelayMs": 1500},
        "dwn1:CheckVersion": {"delayMs": 3000}}})"));
    PortManagerProxy ports(fixture.emulator->serviceUrl(QString::fromLatin1(ZslServiceNames::PortManager)));
    ZSL_NO_THROW(QCOMPARE(ports.getPort(), port));
    {
        DownloadService first(fixture.emulator.downloadManagerUrl(), port, &fixture.callback);
        ZSL_NO_THROW(first.initialize());
        ZSL_NO_THROW(QVERIFY(first.downloadFirmware(QStringLiteral("RM-100"))));
    }
    // Released: its port goes back before anything else listens there.
    ports.freePort(port);
    std::unique_ptr<DownloadService> next;
    DlCheckVersion version;
    if (nextServiceListens) {
        ZSL_NO_THROW(QCOMPARE(ports.getPort(), port));
        next = std::make_unique<DownloadService>(fixture.emulator.downloadManagerUrl(), port, &fixture.callback);
        ZSL_NO_THROW(next->initialize());
        ZSL_NO_THROW(next->isNewerVersionAvailable(QStringLiteral("1.2.0.13"), version));
    }
    const QString result = QStringLiteral("dwe1:DownloadVariantPackageResult");
    QVERIFY(fixture.emulator->waitForCallbacks(result, 2));

    const QList<QJsonObject> results = fixture.emulator->callbacks(result);
    QCOMPARE(results.at(0).value("error").toInt(), 0);
    QVERIFY(results.at(1).value("error").toInt() != 0);
    const QList<QJsonObject> logins = fixture.emulator.args(QStringLiteral("dwn1:Login2"));
    QCOMPARE(tokenOf(results.at(1).value("url").toString()), tokenOf(logins.first().value("CallbackUrl").toString()));
    if (nextServiceListens) {
        // Heard, and turned away at the door: the path names another server.
        QVERIFY(results.at(1).value("fault").toString().contains(QLatin1String("Callback refused")));
        QVERIFY(tokenOf(logins.last().value("CallbackUrl").toString()) != tokenOf(logins.first().value("CallbackUrl").toString()));
        QVERIFY((*fixture.emulator).waitForCallbacks(QStringLiteral("dwe1:CheckVersionResult")));
        QCOMPARE((*fixture.emulator).callbacks(QStringLiteral("dwe1:CheckVersionResult")).first().value("error").toInt(), 0);
        QVERIFY((*fixture.emulator).callbacks(QStringLiteral("dwe1:CheckVersionResult")).first().value("seq").toInt()
                > results.at(1).value("seq").toInt());
    } else {
        QCOMPARE(results.at(1).value("error").toInt(), SOAP_TCP_ERROR); // refused: nothing listens
    }
    next.reset();
    QCOMPARE(fixture.leaks(), QStringList());
}

QTEST_GUILESS_MAIN(tst_LateCallbacks)
#include "tst_late_callbacks.moc"
