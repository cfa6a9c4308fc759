// Which URLs count as plain http on the loopback interface: the one check that the handler makes
// of the service URLs it calls with the service-layer credentials, and that the emulator makes of
// the callback URLs it is given.
#include <QtTest>

#include "LoopbackHttpUrl.h"
#include "LoopbackUrl.h"

class tst_LoopbackUrl : public QObject
{
    Q_OBJECT

private slots:
    void loopbackHttpUrlsAreTakenApart_data();
    void loopbackHttpUrlsAreTakenApart();
    void everyOtherUrlIsRefused_data();
    void everyOtherUrlIsRefused();
};

void tst_LoopbackUrl::loopbackHttpUrlsAreTakenApart_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    QTest::newRow("127.0.0.1 with port and path") << "http://127.0.0.1:4711/root/" << "127.0.0.1" << 4711 << "/root/";
    QTest::newRow("no port") << "http://127.0.0.1/" << "127.0.0.1" << 0 << "/";
    QTest::newRow("no path") << "http://127.0.0.1:80" << "127.0.0.1" << 80 << "";
    QTest::newRow("host only") << "http://127.0.0.1" << "127.0.0.1" << 0 << "";
    QTest::newRow("the whole 127 network") << "http://127.255.0.9:1/" << "127.255.0.9" << 1 << "/";
    QTest::newRow("localhost") << "http://localhost:65535/x" << "localhost" << 65535 << "/x";
    QTest::newRow("localhost, other letter case") << "http://LocalHost:8080/" << "LocalHost" << 8080 << "/";
    QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:8080/" << "127.0.0.1" << 8080 << "/";
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080/a" << "[::1]" << 8080 << "/a";
    QTest::newRow("port with a leading zero") << "http://127.0.0.1:08080/" << "127.0.0.1" << 8080 << "/";
    QTest::newRow("query and at-sign in the path") << "http://127.0.0.1:1/p?q=1@x#f" << "127.0.0.1" << 1
                                                   << "/p?q=1@x#f";
}

void tst_LoopbackUrl::loopbackHttpUrlsAreTakenApart()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    const std::optional<LoopbackHttpUrl> parts = LoopbackHttpUrl::parse(url);
    QVERIFY(parts);
    QCOMPARE(parts->host, host);
    QCOMPARE(parts->port, port);
    QCOMPARE(parts->path, path);
    QVERIFY(LoopbackUrl::isLoopbackHttp(url));
}

void tst_LoopbackUrl::everyOtherUrlIsRefused_data()
{
    QTest::addColumn<QString>("url");

    QTest::newRow("empty") << "";
    QTest::newRow("another host") << "http://192.0.2.1:8080/";
    QTest::newRow("a name") << "http://service.example:8080/";
    QTest::newRow("all interfaces") << "http://0.0.0.0:8080/";
    QTest::newRow("https") << "https://127.0.0.1:8080/";
    QTest::newRow("no scheme") << "127.0.0.1:8080/";
    QTest::newRow("another scheme") << "ftp://127.0.0.1/";
    QTest::newRow("user information before the loopback") << "http://user@127.0.0.1:8080/";
    QTest::newRow("loopback as user information") << "http://127.0.0.1@192.0.2.1/";
    QTest::newRow("loopback as user information with a port") << "http://127.0.0.1:80@192.0.2.1/";
    QTest::newRow("loopback as the start of a name") << "http://127.0.0.1.example/";
    QTest::newRow("localhost as the start of a name") << "http://localhost.example:80/";
    QTest::newRow("octet above 255") << "http://127.0.0.256:8080/";
    QTest::newRow("too few octets") << "http://127.0.1:8080/";
    QTest::newRow("port 0") << "http://127.0.0.1:0/";
    QTest::newRow("port above 65535") << "http://127.0.0.1:65536/";
    QTest::newRow("port too long") << "http://127.0.0.1:123456/";
    QTest::newRow("empty port") << "http://127.0.0.1:/";
    QTest::newRow("port with a sign") << "http://127.0.0.1:+80/";
    QTest::newRow("IPv6 other than loopback") << "http://[::2]:8080/";
    QTest::newRow("IPv6 loopback without brackets") << "http://::1:8080/";
    QTest::newRow("blank in the path") << "http://127.0.0.1:8080/a b";
    QTest::newRow("line feed at the end") << "http://127.0.0.1:8080/\n";
    QTest::newRow("leading blank") << " http://127.0.0.1:8080/";
    QTest::newRow("backslash instead of slash") << "http://127.0.0.1:8080\\x";
    QTest::newRow("non-ASCII in the path") << QStringLiteral("http://127.0.0.1:8080/\u00e9");
}

void tst_LoopbackUrl::everyOtherUrlIsRefused()
{
    QFETCH(QString, url);
    QVERIFY(!LoopbackHttpUrl::parse(url));
    QVERIFY(!LoopbackUrl::isLoopbackHttp(url));
}

QTEST_GUILESS_MAIN(tst_LoopbackUrl)
#include "tst_loopbackurl.moc"
