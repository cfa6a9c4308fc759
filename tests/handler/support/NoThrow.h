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

/// Inside a catch block: fails the current test function with what is being thrown.
inline void fail(const char *file, int line)
{
    QTest::qFail(qPrintable(QStringLiteral("Caught ") + currentText()), file, line);
}

} // namespace NoThrow

/// Runs the statement `...` (a call, a QVERIFY or QCOMPARE around one, a try block that catches
/// only what it expects); when something is thrown out of it, fails the test function there and
/// returns `value` from it.
#define ZSL_NO_THROW_OR_RETURN(value, ...)                                                                             \
    do {                                                                                                               \
        try {                                                                                                          \
            __VA_ARGS__;                                                                                               \
        } catch (...) {                                                                                                \
            NoThrow::fail(__FILE__, __LINE__);                                                                         \
            return value;                                                                                              \
        }                                                                                                              \
    } while (false)

#define ZSL_NO_THROW(...) ZSL_NO_THROW_OR_RETURN(, __VA_ARGS__)
