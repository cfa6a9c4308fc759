// ZSL_NO_THROW, in a test program of its own whose functions throw (support/ThrowingTests.cpp):
// each throw fails its function or data row alone, by name, with what was thrown; the function
// ends there, its cleanup() runs, and so does every other function, once, with initTestCase once.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

class tst_NoThrow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void throwFailsItsFunctionWithWhatWasThrown_data();
    void throwFailsItsFunctionWithWhatWasThrown();
    void nothingElseFails();
    void everyFunctionRunsOnceAndCleansUpAfterAThrow();

private:
    QProcess program_;
    QString output_;
};

void tst_NoThrow::initTestCase()
{
    program_.setProgram(QStringLiteral(ZSL_THROWING_TESTS));
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZSL_LOG_FILE"), QStringLiteral("/dev/null")); // the handler's trace
    program_.setProcessEnvironment(environment);
    program_.start();
    QVERIFY2(program_.waitForFinished(60000), "the throwing test program still runs");
    output_ = QString::fromLocal8Bit(program_.readAllStandardOutput());
}

void tst_NoThrow::throwFailsItsFunctionWithWhatWasThrown_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("text");

    const QString update = QStringLiteral("Caught BadParamException\n...201 :: host says no\n...303 :: Updating phone failed");
    QTest::newRow("the handler's exception, with its stack") << "handlersExceptionFails()" << update;
    QTest::newRow("a standard exception") << "standardExceptionFails()" << "Caught std::runtime_error: host broke";
    QTest::newRow("a text, from inside QCOMPARE")
        << "textFails()" << "Caught the text \"Failed when calling GetPort() (code: 12)\"";
    QTest::newRow("one data row") << "oneRowFails(throws)" << update;
    QTest::newRow("in a helper that returns a value") << "helperFails()" << "Caught something of no class it knows";
}

void tst_NoThrow::throwFailsItsFunctionWithWhatWasThrown()
{
    QFETCH(QString, function);
    QFETCH(QString, text);
    const QString failure = QStringLiteral("FAIL!  : tst_Throwing::%1 %2\n").arg(function, text);
    QVERIFY2(output_.contains(failure), qPrintable(output_));
}

void tst_NoThrow::nothingElseFails()
{
    QStringList failed;
    const QRegularExpression failure(QStringLiteral("^FAIL!  : tst_Throwing::(\\w+\\([^)]*\\)) "),
                                     QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : failure.globalMatch(output_))
        failed.append(match.captured(1));
    failed.removeDuplicates(); // the helper's own failure, then its caller's
    QCOMPARE(failed, (QStringList{"handlersExceptionFails()", "standardExceptionFails()", "textFails()",
                                  "oneRowFails(throws)", "helperFails()"}));
    QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program_.exitCode(), 5); // QtTest's count of failed functions and rows
}

void tst_NoThrow::everyFunctionRunsOnceAndCleansUpAfterAThrow()
{
    QStringList steps;
    for (const QString &line : output_.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("step: ")))
            steps.append(line.mid(6));
    }
    QStringList expected{"initTestCase initTestCase"};
    for (const char *function : {"passesFirst", "handlersExceptionFails", "standardExceptionFails", "textFails",
                                 "oneRowFails(returns)", "oneRowFails(throws)", "oneRowFails(returns again)",
                                 "helperFails", "passesLast"}) {
        for (const char *what : {"init", "body", "cleanup"})
            expected.append(QStringLiteral("%1 %2").arg(QLatin1String(what), QLatin1String(function)));
    }
    expected.append(QStringLiteral("cleanupTestCase cleanupTestCase"));
    QCOMPARE(steps.join(QStringLiteral("; ")), expected.join(QStringLiteral("; "))); // each step in view
}

QTEST_GUILESS_MAIN(tst_NoThrow)
#include "tst_nothrow.moc"
