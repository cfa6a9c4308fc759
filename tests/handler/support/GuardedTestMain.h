#pragma once
// The main of a test program whose test functions call code that throws. QtTest fails a test
// function that lets an exception escape ("Caught unhandled exception") and then ends the whole
// program, so that the functions after it never run. Run without arguments (as CTest runs it),
// this main gives each test function a run of QtTest of its own, in declaration order, so that a
// throw fails only the function that threw, by name, and the others still run; the text of what
// was thrown goes to standard error. Given arguments (functions, options), it runs once, as
// QtTest would, and a throw ends the run with a failure and that text.
//
//     ZSL_GUARDED_TEST_MAIN(tst_Subject)   // in place of QTEST_GUILESS_MAIN(tst_Subject)
#include "Exceptions/ZsuException.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace GuardedTestMain {

/// The test functions of `test`, as QtTest finds them: private slots without parameters, other
/// than the data functions and the init and cleanup functions.
inline QStringList testFunctions(const QObject &test)
{
    static const QStringList special{QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"),
                                     QStringLiteral("init"), QStringLiteral("cleanup")};
    QStringList functions;
    const QMetaObject *meta = test.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || method.returnMetaType().id() != QMetaType::Void)
            continue;
        const QString name = QString::fromLatin1(method.name());
        if (!name.endsWith(QLatin1String("_data")) && !special.contains(name))
            functions.append(name);
    }
    return functions;
}

/// One run of QtTest with `arguments`: its result, or 1 more than it when something escaped.
inline int runOnce(QObject &test, const QStringList &arguments)
{
    try {
        return QTest::qExec(&test, arguments);
    } catch (const ZsuException &e) {
        std::fprintf(stderr, "Thrown out of the test function: %s\n", qPrintable(e.fullMessage()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Thrown out of the test function: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Thrown out of the test function: something that is no exception class\n");
    }
    return 1;
}

inline int run(QObject &test, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (argc > 1)
        return runOnce(test, arguments);
    int failed = 0;
    for (const QString &function : testFunctions(test))
        failed += runOnce(test, {arguments.first(), function});
    return std::min(failed, 127);
}

} // namespace GuardedTestMain

#define ZSL_GUARDED_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QTest::Internal::callInitMain<TestObject>();                                                                   \
        QTEST_QAPP_SETUP(QCoreApplication)                                                                             \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return GuardedTestMain::run(test, argc, argv);                                                                 \
    }
