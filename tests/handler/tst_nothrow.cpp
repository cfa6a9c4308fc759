// ZSL_NO_THROW, in a test program of its own whose functions throw (support/ThrowingTests.cpp):
// each throw fails its function or data row alone, by name, with what was thrown; the function
// ends there, its cleanup() runs, and so does every other function, once, with initTestCase once.
// A failed check or a skip inside the guard reads as it would outside it, whether QtTest returns
// from the function there or (from Qt 6.8 on, where a test may ask for it) throws.
#include <QtTest>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>

namespace {

// How QtTest ends a function at a failed check or a skip, and the program's option for it.
const QString Returns = QStringLiteral("QtTest returns");
const QString Throws = QStringLiteral("QtTest throws");

struct Run
{
    QString output;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
};

// Makes the rows that `add` makes once for each way QtTest ends a function: `add` gets a
// function that starts a row of that name, with the mode filled in (the first column, "mode").
template <class Rows> void forEachMode(Rows add)
{
    for (const QString &mode : {Returns, Throws}) {
        add([&mode](const QString &name) -> QTestData & {
            return QTest::newRow(qPrintable(mode + QStringLiteral(": ") + name)) << mode;
        });
    }
}

// QtTest's lines of `function` in `output` (its result and where it came from) and its steps,
// with the function's name and the line numbers left out, so that two functions compare.
QStringList linesOf(const QString &output, const QString &function)
{
    const QString name = QStringLiteral("tst_Throwing::%1()").arg(function);
    QStringList lines;
    bool afterResult = false;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const bool result = line.contains(name);
        const bool where = afterResult && line.startsWith(QLatin1String("   Loc: "));
        afterResult = result || where;
        if (result)
            lines.append(QString(line).replace(name, QStringLiteral("tst_Throwing::FUNCTION()")));
        else if (where)
            lines.append(QString(line).replace(QRegularExpression(QStringLiteral("\\(\\d+\\)\\]$")), QStringLiteral("(LINE)]")));
        else if (line.startsWith(QLatin1String("step: ")) && line.endsWith(QLatin1Char(' ') + function))
            lines.append(line.left(line.size() - function.size()) + QStringLiteral("FUNCTION"));
    }
    return lines;
}

} // namespace

class tst_NoThrow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void throwFailsItsFunctionWithWhatWasThrown_data();
    void throwFailsItsFunctionWithWhatWasThrown();
    void checkOrSkipInsideTheGuardReadsAsOutsideIt_data();
    void checkOrSkipInsideTheGuardReadsAsOutsideIt();
    void nothingElseFails_data();
    void nothingElseFails();
    void everyFunctionRunsOnceAndCleansUpAfterAThrow_data();
    void everyFunctionRunsOnceAndCleansUpAfterAThrow();

private:
    /// The run in `mode`; skips the row where this Qt's QtTest has no such mode.
    const Run *runIn(const QString &mode);

    QMap<QString, Run> runs_;
};

void tst_NoThrow::initTestCase()
{
    QMap<QString, QStringList> modes{{Returns, {}}};
    if (QT_VERSION >= QT_VERSION_CHECK(6, 8, 0))
        modes.insert(Throws, {QStringLiteral("-throwing")});
    for (auto mode = modes.cbegin(); mode != modes.cend(); ++mode) {
        QProcess program;
        program.setProgram(QStringLiteral(ZSL_THROWING_TESTS));
        program.setArguments(mode.value());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZSL_LOG_FILE"), QStringLiteral("/dev/null")); // the handler's trace
        program.setProcessEnvironment(environment);
        program.start();
        QVERIFY2(program.waitForFinished(60000), qPrintable(QStringLiteral("the throwing test program still runs: ") + mode.key()));
        runs_.insert(mode.key(), Run{QString::fromLocal8Bit(program.readAllStandardOutput()), program.exitCode(),
                                     program.exitStatus()});
    }
}

const Run *tst_NoThrow::runIn(const QString &mode)
{
    const auto run = runs_.constFind(mode);
    if (run == runs_.constEnd()) {
        QTest::qSkip("QtTest throws on a failed check or a skip only from Qt 6.8 on; this is Qt " QT_VERSION_STR,
                     __FILE__, __LINE__);
        return nullptr;
    }
    return &run.value();
}

void tst_NoThrow::throwFailsItsFunctionWithWhatWasThrown_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("text");

    const QString update = QStringLiteral("Caught BadParamException\n...201 :: host says no\n...303 :: Updating phone failed");
    forEachMode([&update](auto row) {
        row("the handler's exception, with its stack") << "handlersExceptionFails()" << update;
        row("a standard exception") << "standardExceptionFails()" << "Caught std::runtime_error: host broke";
        row("a text, from inside QCOMPARE") << "textFails()" << "Caught the text \"Failed when calling GetPort() (code: 12)\"";
        row("one data row") << "oneRowFails(throws)" << update;
        row("in a helper that returns a value") << "helperFails()" << "Caught something of no class it knows";
        row("after a failure the function went on from") << "throwAfterAFailureItWentOnFrom()" << update;
    });
}

void tst_NoThrow::throwFailsItsFunctionWithWhatWasThrown()
{
    QFETCH(QString, mode);
    QFETCH(QString, function);
    QFETCH(QString, text);
    const Run *run = runIn(mode);
    if (!run)
        return;
    const QString failure = QStringLiteral("FAIL!  : tst_Throwing::%1 %2\n").arg(function, text);
    QVERIFY2(run->output.contains(failure), qPrintable(run->output));
}

void tst_NoThrow::checkOrSkipInsideTheGuardReadsAsOutsideIt_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QString>("result"); // how QtTest reports the function outside the guard
    forEachMode([](auto row) {
        row("a failed check") << "failingCheckOutsideTheGuard" << "failingCheckInsideTheGuard"
                              << "FAIL!  : tst_Throwing::FUNCTION() 'false' returned FALSE. (the check)";
        row("a skip") << "skipOutsideTheGuard" << "skipInsideTheGuard" << "SKIP   : tst_Throwing::FUNCTION() the skip";
    });
}

void tst_NoThrow::checkOrSkipInsideTheGuardReadsAsOutsideIt()
{
    QFETCH(QString, mode);
    QFETCH(QString, outside);
    QFETCH(QString, inside);
    QFETCH(QString, result);
    const Run *run = runIn(mode);
    if (!run)
        return;
    const QStringList expected = linesOf(run->output, outside);
    QVERIFY2(expected.contains(result), qPrintable(expected.join(u'\n')));
    QCOMPARE(linesOf(run->output, inside).join(u'\n'), expected.join(u'\n'));
}

void tst_NoThrow::nothingElseFails_data()
{
    QTest::addColumn<QString>("mode");
    forEachMode([](auto row) { row("all functions"); });
}

void tst_NoThrow::nothingElseFails()
{
    QFETCH(QString, mode);
    const Run *run = runIn(mode);
    if (!run)
        return;
    QStringList failed;
    const QRegularExpression failure(QStringLiteral("^FAIL!  : tst_Throwing::(\\w+\\([^)]*\\)) "),
                                     QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : failure.globalMatch(run->output))
        failed.append(match.captured(1));
    failed.removeDuplicates(); // the helper's own failure, then its caller's
    const QStringList expected{"handlersExceptionFails()",         "standardExceptionFails()",
                               "textFails()",                      "oneRowFails(throws)",
                               "helperFails()",                    "throwAfterAFailureItWentOnFrom()",
                               "failingCheckOutsideTheGuard()",    "failingCheckInsideTheGuard()"};
    QCOMPARE(failed, expected);
    QCOMPARE(run->exitStatus, QProcess::NormalExit);
    QCOMPARE(run->exitCode, int(expected.size())); // QtTest's count of failed functions and rows
}

void tst_NoThrow::everyFunctionRunsOnceAndCleansUpAfterAThrow_data()
{
    QTest::addColumn<QString>("mode");
    forEachMode([](auto row) { row("all functions"); });
}

void tst_NoThrow::everyFunctionRunsOnceAndCleansUpAfterAThrow()
{
    QFETCH(QString, mode);
    const Run *run = runIn(mode);
    if (!run)
        return;
    QStringList steps;
    for (const QString &line : run->output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("step: ")))
            steps.append(line.mid(6));
    }
    QStringList expected{"initTestCase initTestCase"};
    for (const char *function :
         {"passesFirst", "handlersExceptionFails", "standardExceptionFails", "textFails", "oneRowFails(returns)",
          "oneRowFails(throws)", "oneRowFails(returns again)", "helperFails", "throwAfterAFailureItWentOnFrom",
          "failingCheckOutsideTheGuard", "failingCheckInsideTheGuard", "skipOutsideTheGuard", "skipInsideTheGuard",
          "passesLast"}) {
        for (const char *what : {"init", "body", "cleanup"})
            expected.append(QStringLiteral("%1 %2").arg(QLatin1String(what), QLatin1String(function)));
    }
    expected.append(QStringLiteral("cleanupTestCase cleanupTestCase"));
    QCOMPARE(steps.join(QStringLiteral("; ")), expected.join(QStringLiteral("; "))); // each step in view
}

QTEST_GUILESS_MAIN(tst_NoThrow)
#include "tst_nothrow.moc"
