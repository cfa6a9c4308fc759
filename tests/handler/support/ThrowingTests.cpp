// A test program whose functions throw at calls under ZSL_NO_THROW, run by tst_nothrow: every
// step it takes (initTestCase, each init, body and cleanup, and going on after a throw) is a
// line "step: ..." on standard output among QtTest's own.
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
    void passesLast() { step("body"); }
};

QTEST_GUILESS_MAIN(tst_Throwing)
#include "ThrowingTests.moc"
