// The exception stack: what a layer reads from it, how layers add to it, the text it gives the
// host, and that passing an exception on keeps its class.
#include <QtTest>

#include "Exceptions/BadParamException.h"
#include "Exceptions/FailureException.h"
#include "Exceptions/LibraryLoadException.h"
#include "Exceptions/NoPhoneException.h"
#include "Exceptions/NotInitializedException.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/TimeOutException.h"
#include "Exceptions/UnknownException.h"
#include "Exceptions/VersionInfoNotFoundException.h"
#include "Exceptions/ZslLoadException.h"
#include "Exceptions/ZslNullPointerException.h"
#include "Exceptions/ZsuException.h"

#include "stdsoap2.h"

#include <functional>

using Pairs = QList<QPair<int, QString>>;
using Thrower = std::function<void()>;
using Check = std::function<bool(const ZsuException &)>;
// Test table columns store their values by meta type; these declarations let the two std::function
// types be used as columns.
Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(Check)

namespace {

// Gives the stack as a plain list for comparison with literals. Index 0 is the bottom, the first
// cause, and the last element is the pair added most recently.
Pairs pairsOf(const ZsuException &e)
{
    return Pairs(e.stack());
}

// Builds (1, a), then pushes (2, b) and (3, c).
ZsuException threePairs()
{
    ZsuException e(1, QStringLiteral("a"));
    // The third argument chooses between pushing and replacing the top. With false in both calls,
    // (1, a) would become (2, b) and then (3, c), leaving a single pair.
    e.setData(2, QStringLiteral("b"), true);
    e.setData(3, QStringLiteral("c"), true);
    return e;
}

// Makes a check that holds for T and for classes derived from it. With ZsuException as T it would
// accept every subclass, which is why the row for the base class compares typeid instead.
template <typename T>
Check is()
{
    return [](const ZsuException &e) { return dynamic_cast<const T *>(&e) != nullptr; };
}

} // namespace

// Most tests are tables. Where the class of an exception matters, a row carries a Thrower and not
// an exception, since a ZsuException column would cut a subclass down to its base.
class tst_ZsuException : public QObject
{
    Q_OBJECT
private slots:
    void constructionPushesUnlessEmpty_data();
    void constructionPushesUnlessEmpty();
    void accessorsReadTopAndBottom_data();
    void accessorsReadTopAndBottom();
    void setDataReplacesOrPushes_data();
    void setDataReplacesOrPushes();
    void codesAreFoundInRanges_data();
    void codesAreFoundInRanges();
    void fullMessageListsThePairsFromTheCause_data();
    void fullMessageListsThePairsFromTheCause();
    void fixedCodeClassesHoldTheirPair_data();
    void fixedCodeClassesHoldTheirPair();
    void rethrowKeepsTheClassAndAddsThePair_data();
    void rethrowKeepsTheClassAndAddsThePair();
    void copiesAreIndependent();
    void travelsThroughQtsTypeSystem();
};

void tst_ZsuException::constructionPushesUnlessEmpty_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Pairs>("pairs");

    // Only code 0 together with an empty message leaves the stack empty. Either a message or a
    // non-zero code, negative ones included, is enough to create a pair.
    QTest::newRow("code 0, no message") << 0 << QString() << Pairs{};
    QTest::newRow("code 0 with a message") << 0 << "m" << Pairs{{0, "m"}};
    // QString treats null and empty as equal, so the pair built from a null message matches the ""
    // expected here.
    QTest::newRow("code 5, no message") << 5 << QString() << Pairs{{5, ""}};
    QTest::newRow("negative code") << -3 << "m" << Pairs{{-3, "m"}};
}

void tst_ZsuException::constructionPushesUnlessEmpty()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(Pairs, pairs);
    QCOMPARE(pairsOf(ZsuException(code, message)), pairs);
}

void tst_ZsuException::accessorsReadTopAndBottom_data()
{
    QTest::addColumn<ZsuException>("exception");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("firstCode");
    QTest::addColumn<QString>("firstMessage");

    // All four accessors are defined on an empty stack and give 0 or an empty string. A code() of
    // 0 therefore does not prove that the stack is empty, as the pair (0, "m") reads the same.
    QTest::newRow("empty") << ZsuException() << 0 << QString() << 0 << QString();
    QTest::newRow("one pair") << ZsuException(7, "seven") << 7 << "seven" << 7 << "seven";
    // code() and message() read the top pair, 3 and c; firstCode() and firstMessage() read the
    // bottom one, 1 and a.
    QTest::newRow("three pairs") << threePairs() << 3 << "c" << 1 << "a";
}

void tst_ZsuException::accessorsReadTopAndBottom()
{
    QFETCH(ZsuException, exception);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, firstCode);
    QFETCH(QString, firstMessage);

    QCOMPARE(exception.code(), code);
    QCOMPARE(exception.message(), message);
    QCOMPARE(exception.firstCode(), firstCode);
    QCOMPARE(exception.firstMessage(), firstMessage);
}

void tst_ZsuException::setDataReplacesOrPushes_data()
{
    QTest::addColumn<ZsuException>("exception");
    QTest::addColumn<bool>("push");
    QTest::addColumn<Pairs>("pairs");

    // There is no top pair to replace, so the new pair is added and nothing is lost.
    QTest::newRow("replace on an empty stack pushes") << ZsuException() << false << Pairs{{9, "new"}};
    QTest::newRow("push on an empty stack") << ZsuException() << true << Pairs{{9, "new"}};
    ZsuException two(1, QStringLiteral("a"));
    two.setData(2, QStringLiteral("b"), true);
    // Of (1, a) and (2, b) only the top gives way to (9, new). Replacing never reaches below the
    // top, so the first cause survives.
    QTest::newRow("replace keeps the bottom pair") << two << false << Pairs{{1, "a"}, {9, "new"}};
    QTest::newRow("push on two pairs") << two << true << Pairs{{1, "a"}, {2, "b"}, {9, "new"}};
}

void tst_ZsuException::setDataReplacesOrPushes()
{
    QFETCH(ZsuException, exception);
    QFETCH(bool, push);
    QFETCH(Pairs, pairs);
    // The fetched exception is a copy, so changing it leaves the table row as it was.
    exception.setData(9, QStringLiteral("new"), push);
    QCOMPARE(pairsOf(exception), pairs);
}

void tst_ZsuException::codesAreFoundInRanges_data()
{
    QTest::addColumn<ZsuException>("exception");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("found");

    QTest::newRow("middle code") << threePairs() << 2 << 2 << true;
    QTest::newRow("above every code") << threePairs() << 4 << 10 << false;
    // The codes are 1, 2 and 3. The range 3 to 5 meets just the 3, at its lower end, and the next
    // row's range -5 to 1 meets just the 1, at its upper end, so together they show that both ends
    // count.
    QTest::newRow("range ends included") << threePairs() << 3 << 5 << true;
    QTest::newRow("low end included") << threePairs() << -5 << 1 << true;
    // No code is at least 3 and at most 1. The ends are not swapped to make a usable range, which
    // would have found all three codes.
    QTest::newRow("inverted range") << threePairs() << 3 << 1 << false;
    // code() gives 0 on an empty stack, but the search looks at stored pairs only, so 0 is not
    // found.
    QTest::newRow("empty stack") << ZsuException() << 0 << 0 << false;
    QTest::newRow("negative codes compare signed") << ZsuException(-1, "eof") << -2 << 0 << true;
    QTest::newRow("service-layer band") << ZsuException(403, "x") << 601 << 630 << false;
    // Converting to ZsuException drops the subclass and keeps its pairs, which is enough here
    // because only codes are searched.
    QTest::newRow("time-out") << ZsuException(TimeOutException()) << 200 << 200 << true;
    QTest::newRow("null pointer") << ZsuException(ZslNullPointerException()) << 700 << 700 << true;
}

void tst_ZsuException::codesAreFoundInRanges()
{
    QFETCH(ZsuException, exception);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, found);
    QCOMPARE(exception.hasCodeInRange(low, high), found);
    // hasCode() is the single-code form of the search, so it is compared only in rows whose range
    // holds one number, such as 2 to 2.
    if (low == high)
        QCOMPARE(exception.hasCode(low), found);
}

void tst_ZsuException::fullMessageListsThePairsFromTheCause_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << Thrower([] { throw ZsuException(); }) << "ZsuException\n";
    // The text is the class name on a line of its own, then one line per pair from the bottom of
    // the stack up, each with its own line end.
    QTest::newRow("three pairs, cause first")
        << Thrower([] { throw threePairs(); })
        << "ZsuException\n...1 :: a\n...2 :: b\n...3 :: c\n";
    // The caller passes only the error constant; the class supplies both the code 120 and the
    // message, which starts with the constant's name.
    QTest::newRow("subclass names itself")
        << Thrower([] { throw SoapCallException(SOAP_TCP_ERROR); })
        << "SoapCallException\n...120 :: SOAP_TCP_ERROR: A connection error occured\n";
    QTest::newRow("fixed-code class")
        << Thrower([] { throw NoPhoneException(QStringLiteral("No phone connected")); })
        << "NoPhoneException\n...204 :: No phone connected\n";
    // Building the text with chained QString::arg() calls would treat the %1 inside the message as
    // a place to fill in. The message has to come through untouched.
    QTest::newRow("placeholders in messages stay as they are")
        << Thrower([] { throw ZsuException(5, QStringLiteral("100%1 %2")); })
        << "ZsuException\n...5 :: 100%1 %2\n";
}

void tst_ZsuException::fullMessageListsThePairsFromTheCause()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, text);
    try {
        thrower();
        // Without this line a thrower that throws nothing would let the test pass with no
        // comparison made.
        QFAIL("nothing thrown");
    } catch (const ZsuException &e) {
        QCOMPARE(e.fullMessage(), text);
    }
}

void tst_ZsuException::fixedCodeClassesHoldTheirPair_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<Pairs>("pairs");

    // The lambdas below capture this by value because they run in the test function, after this
    // one has returned.
    const QString m = QStringLiteral("text");
    QTest::newRow("TimeOutException") << Thrower([] { throw TimeOutException(); }) << Pairs{{200, ""}};
    QTest::newRow("BadParamException") << Thrower([m] { throw BadParamException(m); }) << Pairs{{201, m}};
    QTest::newRow("NotInitializedException")
        << Thrower([m] { throw NotInitializedException(m); }) << Pairs{{202, m}};
    QTest::newRow("VersionInfoNotFoundException")
        << Thrower([m] { throw VersionInfoNotFoundException(m); }) << Pairs{{203, m}};
    QTest::newRow("NoPhoneException") << Thrower([m] { throw NoPhoneException(m); }) << Pairs{{204, m}};
    // The tag needs the class name as its first word, since the test compares that word with the
    // class name in the text; anything after a blank is free.
    QTest::newRow("UnknownException default")
        << Thrower([] { throw UnknownException(); }) << Pairs{{205, "Unknown exception"}};
    QTest::newRow("UnknownException") << Thrower([m] { throw UnknownException(m); }) << Pairs{{205, m}};
    QTest::newRow("LibraryLoadException")
        << Thrower([m] { throw LibraryLoadException(m); }) << Pairs{{500, m}};
    QTest::newRow("ZslNullPointerException")
        << Thrower([] { throw ZslNullPointerException(); }) << Pairs{{700, ""}};
}

void tst_ZsuException::fixedCodeClassesHoldTheirPair()
{
    QFETCH(Thrower, thrower);
    QFETCH(Pairs, pairs);
    try {
        thrower();
        QFAIL("nothing thrown");
    } catch (const ZsuException &e) {
        QCOMPARE(pairsOf(e), pairs);
        // Line one of the text is the class name. For the tag "UnknownException default" the part
        // before the first blank is "UnknownException", so both sides agree.
        QCOMPARE(e.fullMessage().section(QLatin1Char('\n'), 0, 0),
                 QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0));
    }
}

void tst_ZsuException::rethrowKeepsTheClassAndAddsThePair_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<Check>("isOwnClass");
    QTest::addColumn<int>("firstCode");

    QTest::newRow("ZsuException") << Thrower([] { throw ZsuException(1, "a"); })
                                  << Check([](const ZsuException &e) {
                                         // Demands exactly the base class; a cast would also
                                         // succeed for any class derived from it.
                                         return typeid(e) == typeid(ZsuException);
                                     })
                                  << 1;
    QTest::newRow("TimeOutException") << Thrower([] { throw TimeOutException(); })
                                      << is<TimeOutException>() << 200;
    QTest::newRow("BadParamException") << Thrower([] { throw BadParamException("p"); })
                                       << is<BadParamException>() << 201;
    QTest::newRow("NotInitializedException") << Thrower([] { throw NotInitializedException("n"); })
                                             << is<NotInitializedException>() << 202;
    QTest::newRow("VersionInfoNotFoundException")
        << Thrower([] { throw VersionInfoNotFoundException("v"); })
        << is<VersionInfoNotFoundException>() << 203;
    QTest::newRow("NoPhoneException") << Thrower([] { throw NoPhoneException("p"); })
                                      << is<NoPhoneException>() << 204;
    QTest::newRow("UnknownException") << Thrower([] { throw UnknownException(); })
                                      << is<UnknownException>() << 205;
    QTest::newRow("LibraryLoadException") << Thrower([] { throw LibraryLoadException("l"); })
                                          << is<LibraryLoadException>() << 500;
    QTest::newRow("ZslNullPointerException") << Thrower([] { throw ZslNullPointerException(); })
                                             << is<ZslNullPointerException>() << 700;
    // In this row and the two after it the stored code is not the first argument: 100 becomes 601,
    // SOAP_EOF becomes 136, and -2 with Load becomes 5. Each class does the conversion in its
    // constructor.
    QTest::newRow("FailureException") << Thrower([] { throw FailureException(100, "f"); })
                                      << is<FailureException>() << 601;
    QTest::newRow("SoapCallException") << Thrower([] { throw SoapCallException(SOAP_EOF); })
                                       << is<SoapCallException>() << 136;
    QTest::newRow("ZslLoadException") << Thrower([] { throw ZslLoadException(-2L, ZslLoadException::Load); })
                                      << is<ZslLoadException>() << 5;
}

// Throws inside two nested handlers that each add a pair and pass the exception on. For
// TimeOutException the stack grows from (200, "") by (206, inner layer) and then (301, outer
// layer), so firstCode() stays 200 while code() ends at 301.
void tst_ZsuException::rethrowKeepsTheClassAndAddsThePair()
{
    QFETCH(Thrower, thrower);
    QFETCH(Check, isOwnClass);
    QFETCH(int, firstCode);

    // Two layers pass the exception on, as the services and the facade do.
    try {
        try {
            try {
                thrower();
            } catch (ZsuException &e) {
                // The handler knows the exception only as a ZsuException, and a plain "throw e"
                // would throw a copy cut down to that base. rethrow() has to throw the object's
                // own class again, with the new pair on top.
                e.rethrow(206, QStringLiteral("inner layer"));
            }
        } catch (ZsuException &e) {
            e.rethrow(301, QStringLiteral("outer layer"));
        }
        QFAIL("nothing thrown");
    } catch (const ZsuException &e) {
        QVERIFY2(isOwnClass(e), qPrintable(e.fullMessage()));
        QCOMPARE(e.firstCode(), firstCode);
        QCOMPARE(e.code(), 301);
        QCOMPARE(e.message(), QStringLiteral("outer layer"));
        // One pair from the constructor and one from each layer. A class that started with more or
        // fewer pairs would fail here.
        QCOMPARE(e.stack().size(), 3);
        QCOMPARE(e.stack().at(1), qMakePair(206, QStringLiteral("inner layer")));
    }
}

void tst_ZsuException::copiesAreIndependent()
{
    ZsuException original = threePairs();
    ZsuException copy(original);
    // The original now has four pairs; the copy must still have three, even if both shared their
    // storage until this change.
    original.setData(4, QStringLiteral("d"), true);
    QCOMPARE(copy.stack().size(), 3);
    // Replaces the copy's top (3, c) with (9, z). The original must keep (3, c) at index 2 and its
    // own top code 4.
    copy.setData(9, QStringLiteral("z"), false);
    QCOMPARE(original.code(), 4);
    QCOMPARE(original.stack().at(2), qMakePair(3, QStringLiteral("c")));

    ZsuException assigned;
    assigned = copy;
    // The same check for assignment: the pair pushed onto the copy afterwards must not turn up in
    // the assigned object, which stays at (1, a), (2, b), (9, z).
    copy.setData(1, QStringLiteral("again"), true);
    QCOMPARE(pairsOf(assigned), (Pairs{{1, "a"}, {2, "b"}, {9, "z"}}));
}

void tst_ZsuException::travelsThroughQtsTypeSystem()
{
    // As the facade registers it for queued delivery to the host.
    const int id = qRegisterMetaType<ZsuException>("ZsuException");
    // Queued delivery finds a parameter type by its name, so the name has to lead to the id just
    // registered.
    QCOMPARE(QMetaType::fromName("ZsuException").id(), id);
    // A QVariant stores its own copy, as a queued call does with its arguments. All three pairs
    // must come back out, not just the top one.
    const QVariant value = QVariant::fromValue(threePairs());
    QCOMPARE(pairsOf(value.value<ZsuException>()), pairsOf(threePairs()));
}

// Creates a core application without a GUI, so the tests need no display. The moc output is
// included below because the test class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZsuException)
#include "tst_exceptions.moc"
