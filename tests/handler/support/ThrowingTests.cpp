// A test program whose functions throw at calls under ZSL_NO_THROW, or fail a check or skip
// inside and outside it, run by tst_nothrow: every step it takes (initTestCase, each init, body
// and cleanup, and going on after a throw) is a line "step: ..." on standard output among
// QtTest's own. With -throwing (Qt 6.8 on) QtTest throws on every failed check and every skip.
#include <QtTest>

#include "Exceptions/BadParamException.h"
#include "NoThrow.h"

#include <cstdio>
#include <stdexcept>

namespace {

void step(const char *what)
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QStringLiteral("(%1)").arg(QString::fromLatin1(QTest::currentDataTag()));
    std::printf("step: %s %s\n", what, qPrintable(name));
    std::fflush(stdout);
}

// Fails as an update does when the host refuses it: two pairs, the cause at the bottom.
void updatePhone()
{
    BadParamException failure(QStringLiteral("host says no"));
    failure.rethrow(303, QStringLiteral("Updating phone failed"));
}

int portOf(const QString &text)
{
    throw QStringLiteral("Failed when calling GetPort() (code: %1)").arg(text);
}

bool readyToUpdate()
{
    ZSL_NO_THROW_OR_RETURN(false, throw 42);
    return true;
}

} // namespace

class tst_Throwing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { step("initTestCase"); }
    void init() { step("init"); }
    void cleanup() { step("cleanup"); }
    void cleanupTestCase() { step("cleanupTestCase"); }

    void passesFirst() { step("body"); }
    void handlersExceptionFails()
    {
        step("body");
        ZSL_NO_THROW(updatePhone());
        step("went on after the throw in");
    }
    void standardExceptionFails()
    {
        step("body");
        ZSL_NO_THROW(throw std::runtime_error("host broke"));
        step("went on after the throw in");
    }
    void textFails()
    {
        step("body");
        ZSL_NO_THROW(QCOMPARE(portOf(QStringLiteral("12")), 50123));
        step("went on after the throw in");
    }
    void oneRowFails_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("returns") << false;
        QTest::newRow("throws") << true;
        QTest::newRow("returns again") << false;
    }
    void oneRowFails()
    {
        QFETCH(bool, throws);
        step("body");
        ZSL_NO_THROW(if (throws) updatePhone());
    }
    void helperFails()
    {
        step("body");
        QVERIFY(readyToUpdate());
        step("went on after the throw in");
    }
    void throwAfterAFailureItWentOnFrom()
    {
        step("body");
        (void)readyToUpdate();
        ZSL_NO_THROW(updatePhone());
        step("went on after the throw in");
    }
    void failingCheckOutsideTheGuard()
    {
        step("body");
        QVERIFY2(false, "the check");
        step("went on after the check in");
    }
    void failingCheckInsideTheGuard()
    {
        step("body");
        ZSL_NO_THROW(QVERIFY2(false, "the check"));
        step("went on after the check in");
    }
    void skipOutsideTheGuard()
    {
        step("body");
        QSKIP("the skip");
        step("went on after the skip in");
    }
    void skipInsideTheGuard()
    {
        step("body");
        ZSL_NO_THROW(QSKIP("the skip"));
        step("went on after the skip in");
    }
    void passesLast() { step("body"); }
};

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    if (arguments.removeAll(QStringLiteral("-throwing")) > 0) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QTest::setThrowOnFail(true);
        QTest::setThrowOnSkip(true);
#else
        std::fprintf(stderr, "-throwing: QtTest throws on a failed check or a skip only from Qt 6.8 on\n");
        return 2;
#endif
    }
    tst_Throwing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, arguments);
}

#include "ThrowingTests.moc"
