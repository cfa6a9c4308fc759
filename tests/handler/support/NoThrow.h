#pragma once
// A call in a test function that may throw: a throw fails that function (or data row) alone, by
// name, with what was thrown (for the handler's exceptions their class and stack of pairs), and
// QtTest goes on as after any failure, with cleanup() and the next function. Left to QtTest, a
// throw out of a test function fails it as "Caught unhandled exception", without a word of what
// was thrown, and ends the whole program; QVERIFY_THROWS_NO_EXCEPTION does the same for all but
// standard exceptions, which the handler's are not.
//
//     ZSL_NO_THROW(service.initialize());            // a statement of a test function
//     ZSL_NO_THROW(QCOMPARE(proxy.getPort(), port));
//     ZSL_NO_THROW_OR_RETURN(false, service_->initialize()); // in a helper that returns a value
//
// From Qt 6.8 on a test may have QtTest throw where a failed check or a skip would return from
// the function (QTest::setThrowOnFail, setThrowOnSkip). What QtTest throws so is its own: it
// passes through the guard untouched, and the failure or skip reads as it would outside it.
#include "Exceptions/ZsuException.h"
#include "RuntimeTypeName.h"

#include <QString>
#include <QTest>

#include <exception>

namespace NoThrow {

/// Inside a catch block: what is being thrown, in words.
inline QString currentText()
{
    try {
        throw;
    } catch (const ZsuException &e) {
        return e.fullMessage().trimmed();
    } catch (const std::exception &e) {
        return runtimeTypeName(typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return QStringLiteral("the text \"%1\"").arg(text); // as the root and port-manager clients throw
    } catch (...) {
        return QStringLiteral("something of no class it knows");
    }
}

/// Whether QtTest has resolved the current test function: it failed, or (from Qt 6.5 on, where
/// QtTest tells) it was skipped.
inline bool resolved()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QTest::currentTestResolved();
#else
    return QTest::currentTestFailed();
#endif
}

/// Whether QtTest may throw on a failed check or a skip: before Qt 6.8 it returns from the function.
inline constexpr bool QtTestMayThrow = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

/// Inside a catch block: whether what is being thrown is QtTest's own, as it resolved the test
/// in the statement that threw (`resolvedBefore`: whether the test had been resolved before it).
/// What a statement throws after the test failed (a helper failed and the function went on) is
/// the statement's own.
inline bool thrownByQtTest(bool resolvedBefore)
{
    return QtTestMayThrow && !resolvedBefore && resolved();
}

/// Inside a catch block: fails the current test function with what is being thrown.
inline void fail(const char *file, int line)
{
    QTest::qFail(qPrintable(QStringLiteral("Caught ") + currentText()), file, line);
}

} // namespace NoThrow

/// Runs the statement `...` (a call, a QVERIFY or QCOMPARE around one, a try block that catches
/// only what it expects); when something is thrown out of it, fails the test function there and
/// returns `value` from it. What QtTest throws goes on to QtTest.
#define ZSL_NO_THROW_OR_RETURN(value, ...)                                                                             \
    do {                                                                                                               \
        const bool zslNoThrowResolvedBefore = NoThrow::resolved();                                                     \
        try {                                                                                                          \
            __VA_ARGS__;                                                                                               \
        } catch (...) {                                                                                                \
            if (NoThrow::thrownByQtTest(zslNoThrowResolvedBefore))                                                     \
                throw;                                                                                                 \
            NoThrow::fail(__FILE__, __LINE__);                                                                         \
            return value;                                                                                              \
        }                                                                                                              \
    } while (false)

#define ZSL_NO_THROW(...) ZSL_NO_THROW_OR_RETURN(, __VA_ARGS__)
