// The logging library's stand-in: every call becomes one record and one whole line, from any
// number of threads at once, and names threads for the kernel within its 15 bytes. What a line
// keeps from one record to the next (the time up to the second, the thread's name) follows every
// change of the time zone and of the name; a sink that is the null device writes nothing but
// still feeds the captures. Where the log goes, in a process with an environment of its own: the
// user's state folder, made for the user alone, unless ZSL_LOG_FILE names a file, a pipe or
// standard error; a log that cannot be written there goes to standard error after one note, and
// never into a file, pipe, link or folder that someone planted in its place or on the way. No
// opening waits for a pipe's reader.
#include <QtTest>

#include "CDebugInfo.h"
#include "CWindowsUtils.h"
#include "LogCapture.h"
#include "LogSink.h"
#include "LogTimeStamp.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

// Drives the logging calls and compares what two observers saw: a LogCapture, which holds the
// records and lines made while it lives, and the sink file, which sinkLines() reads back. The sink
// belongs to the whole process and gathers the lines of all tests, so tests that look into it pick
// out their own lines. The sink's path has to be in the environment before the first log call,
// which initTestCase() sees to; the null device test moves the sink away and must bring it back.
// Thread names are tested in short-lived threads, which are joined before their results are read.
Q_DECLARE_METATYPE(LogRecord::Kind)

class tst_Logging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void callBecomesOneRecordAndLine_data();
    void callBecomesOneRecordAndLine();
    void textsAreEscapedIntoOneLine_data();
    void textsAreEscapedIntoOneLine();
    void registrationGivesOneIdPerName();
    void threadNameIsCutForTheKernel_data();
    void threadNameIsCutForTheKernel();
    void concurrentCallsWriteWholeLines();
    void captureSeesOnlyItsOwnLifetime();
    void timeStampFollowsTheTimeZone();
    void timeStampIsRightAcrossAChangeOfOffset_data();
    void timeStampIsRightAcrossAChangeOfOffset();
    void threadNameIsTheLatestOne_data();
    void threadNameIsTheLatestOne();
    void nullDeviceSinkWritesNothingButFeedsCaptures();
    void logGoesWhereTheEnvironmentSays_data();
    void logGoesWhereTheEnvironmentSays();
    void logThatCannotBeWrittenGoesToStandardErrorAfterOneNote_data();
    void logThatCannotBeWrittenGoesToStandardErrorAfterOneNote();

private:
    QStringList sinkLines() const;

    QTemporaryDir dir_;
    // Kept beyond initTestCase() because sinkLines() reads this file and the null device test
    // points the sink back to it.
    QString sinkPath_;
};

void tst_Logging::initTestCase()
{
    // Before the first log call of the process: the sink reads the variable once.
    QVERIFY(dir_.isValid());
    sinkPath_ = dir_.filePath(QStringLiteral("log.txt"));
    qputenv("ZSL_LOG_FILE", sinkPath_.toUtf8());
}

// Returns the sink's complete lines without their line feeds. An unreadable file gives an empty
// list; a file whose end is not a line feed gives a single explanatory text, which has no tabs and
// so fails the callers' checks on fields or content.
QStringList tst_Logging::sinkLines() const
{
    QFile file(sinkPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(file.readAll());
    if (!all.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("sink does not end with a line feed")};
    QStringList lines = all.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty text after the last line feed; that last one
    // is no line.
    lines.removeLast();
    return lines;
}

void tst_Logging::callBecomesOneRecordAndLine_data()
{
    QTest::addColumn<LogRecord::Kind>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("levelText");

    // Entry and exit calls take neither a level nor a message, so their records must show level 0
    // and an empty text.
    QTest::newRow("entry") << LogRecord::Begin << 0 << QString() << "BEGIN";
    QTest::newRow("exit") << LogRecord::End << 0 << QString() << "END";
    QTest::newRow("information") << LogRecord::Message << 1 << "Library iconv loaded" << "INFO";
    QTest::newRow("warning") << LogRecord::Message << 2 << "Releasing but not yet blocked"
                             << "WARNING";
    QTest::newRow("error") << LogRecord::Message << 4 << "Pointer to object is null" << "ERROR";
    // 3 lies between warning (2) and error (4) and has no name of its own, so the line must spell
    // out the number.
    QTest::newRow("level outside the three") << LogRecord::Message << 3 << "odd" << "LEVEL3";
    QTest::newRow("non-ASCII text unchanged")
        << LogRecord::Message << 1 << QString::fromUtf8("Modell \xc3\xa4\xe2\x82\xac \xf0\x9f\x93\xb1")
        << "INFO";
}

void tst_Logging::callBecomesOneRecordAndLine()
{
    QFETCH(LogRecord::Kind, kind);
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QString, levelText);

    const int pluginId = 7;
    const int line = 123;
    const QString file = QStringLiteral(".\\Application\\OmsiService");
    const QString function = QStringLiteral("OmsiService::getPhoneInfo");

    LogCapture capture;
    if (kind == LogRecord::Begin)
        CDebugInfo::PrintDebugBegin(pluginId, line, file, function);
    else if (kind == LogRecord::End)
        CDebugInfo::PrintDebugEnd(pluginId, line, file, function);
    else
        CDebugInfo::PrintDebug(pluginId, CDebugInfo::eDebugType(level), line, file, message,
                               function);

    const QList<LogRecord> records = capture.records();
    QCOMPARE(records.size(), 1);
    const LogRecord &r = records.first();
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.pluginId, pluginId);
    QCOMPARE(r.level, level);
    QCOMPARE(r.line, line);
    QCOMPARE(r.file, file);
    QCOMPARE(r.function, function);
    QCOMPARE(r.message, message);
    QVERIFY(r.time.isValid());

    // time, thread, plug-in id, level, file, line, function, message
    const QStringList fields = capture.lines().first().split(QLatin1Char('\t'));
    // Splitting at tabs is sound only while no field holds a raw tab, which the escaping test
    // below covers.
    QCOMPARE(fields.size(), 8);
    QVERIFY(QDateTime::fromString(fields[0], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
    QCOMPARE(fields[1], r.threadName);
    // The line puts the function before the message, the reverse of the argument order of
    // PrintDebug.
    QCOMPARE(fields.mid(2), (QStringList{QString::number(pluginId), levelText, file,
                                         QString::number(line), function, message}));
    // The file is read right after the call, so the line has to have reached it by the time the
    // call returns, and it must equal the captured one character for character.
    QVERIFY(sinkLines().contains(capture.lines().first()));
}

void tst_Logging::textsAreEscapedIntoOneLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written");

    QTest::newRow("line feed") << "### Exception caught! ###\nZsuException\n"
                               << "### Exception caught! ###\\nZsuException\\n";
    QTest::newRow("carriage return and tab") << "a\r\tb" << "a\\r\\tb";
    QTest::newRow("zero and other control characters")
        << QString(QStringLiteral("x") + QChar(0) + QChar(0x1b) + QChar(0x7f))
        << "x\\x00\\x1b\\x7f";
    // A backslash is not doubled, so paths such as the file argument stay readable in the log.
    QTest::newRow("backslashes stay") << ".\\Application\\A" << ".\\Application\\A";
    // Holds characters of two, three and four UTF-8 bytes, and also U+0085 and U+FFFF: the
    // escaping of control characters applies to ASCII and must not reach these.
    const QString beyondAscii = QString::fromUtf8("Modell \xc3\xa4 \xe2\x82\xac \xf0\x9f\x93\xb1 \xc2\x85 \xef\xbf\xbf");
    QTest::newRow("characters beyond ASCII stay") << beyondAscii << beyondAscii;
    // Half a surrogate pair has no UTF-8 form. The three cases are a high half before a letter, a
    // low half without a high one, and a high half at the end of the text, where looking ahead for
    // its partner must stop.
    QTest::newRow("a lone surrogate becomes a question mark")
        << QString(QChar(0xd800) + QStringLiteral("a") + QChar(0xdc00) + QStringLiteral("b") + QChar(0xd83d))
        << "?a?b?";
    QTest::newRow("longer than any line before")
        << QString::fromUtf8("\xc3\xa4\t").repeated(3000) << QString::fromUtf8("\xc3\xa4\\t").repeated(3000);
}

void tst_Logging::textsAreEscapedIntoOneLine()
{
    QFETCH(QString, message);
    QFETCH(QString, written);

    LogCapture capture;
    // The same text serves as file, message and function, so one call shows the escaping in fields
    // 4, 6 and 7.
    CDebugInfo::PrintDebug(1, CDebugInfo::eWarning, 1, message, message, message);
    QCOMPARE(capture.messages(), QStringList{message}); // the record keeps the text as given
    const QString line = capture.lines().first();
    QVERIFY(!line.contains(QLatin1Char('\n')));
    const QStringList fields = line.split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields[4], written);
    QCOMPARE(fields[6], written);
    QCOMPARE(fields[7], written);
}

void tst_Logging::registrationGivesOneIdPerName()
{
    LogCapture capture;
    const int first = CDebugInfo::RegisterPluginToLogger(QStringLiteral("ZerloServiceLayerHandler"));
    const int other = CDebugInfo::RegisterPluginToLogger(QStringLiteral("AnotherPlugin"));
    const int again = CDebugInfo::RegisterPluginToLogger(QStringLiteral("ZerloServiceLayerHandler"));
    QVERIFY(first != 0);
    QVERIFY(other != 0);
    QVERIFY(other != first);
    QCOMPARE(again, first);

    const QList<LogRecord> records = capture.records(LogRecord::Registration);
    // The repeated registration returns the known id but still leaves a record of its own.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].message, QStringLiteral("AnotherPlugin"));
    QCOMPARE(records[1].pluginId, other);
}

void tst_Logging::threadNameIsCutForTheKernel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("kernelName");

    QTest::newRow("short") << "worker" << QByteArray("worker");
    QTest::newRow("fifteen bytes") << "abcdefghijklmno" << QByteArray("abcdefghijklmno");
    // "## ZSL Omsi pro" is exactly 15 bytes; these characters take one byte each, so the cut falls
    // between any two.
    QTest::newRow("callback server") << "## ZSL Omsi proxy ##" << QByteArray("## ZSL Omsi pro");
    // Eight characters make 16 bytes. Cutting at 15 would halve the eighth, so seven remain, 14
    // bytes.
    QTest::newRow("two-byte characters")
        << QString::fromUtf8("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4")
        << QByteArray("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4");
    // 13 digits and a three-byte character make 16 bytes. Only two of its bytes would fit, so the
    // character goes as a whole.
    QTest::newRow("three-byte character across the cut")
        << QString::fromUtf8("1234567890123\xe2\x82\xac") << QByteArray("1234567890123");
}

void tst_Logging::threadNameIsCutForTheKernel()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, kernelName);

    LogCapture capture;
    QByteArray seenByKernel;
    // The naming happens in a thread of its own, so the thread that runs the tests keeps its name.
    // Capturing by reference is sound because the join comes before the locals are read or
    // destroyed.
    std::thread worker([&] {
        CWindowsUtils::setThreadName(name);
        // Room for the kernel's 15 bytes and the terminating zero.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seenByKernel = buffer;
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), QStringLiteral("named"),
                               QString());
    });
    worker.join();

    QCOMPARE(seenByKernel, kernelName);
    const QList<LogRecord> messages = capture.records(LogRecord::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().threadName, name); // the log shows the whole name
    // Naming a thread is itself logged, as one record that carries the full name as its message.
    const QList<LogRecord> naming = capture.records(LogRecord::ThreadName);
    QCOMPARE(naming.size(), 1);
    QCOMPARE(naming.first().message, name);
}

void tst_Logging::concurrentCallsWriteWholeLines()
{
    const int threads = 8;
    const int perThread = 400;
    const QString padding(300, QLatin1Char('x')); // long lines make torn writes likely

    LogCapture capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Captured by copy: a reference to t would follow the loop, and a late thread would log
        // under another thread's number.
        workers.emplace_back([=] {
            CWindowsUtils::setThreadName(QStringLiteral("writer %1").arg(t));
            for (int i = 0; i < perThread; ++i) {
                CDebugInfo::PrintDebugBegin(t, i, QStringLiteral("file"), QStringLiteral("f"));
                CDebugInfo::PrintDebug(t, CDebugInfo::eInformation, i, QStringLiteral("file"),
                                       QStringLiteral("concurrent %1 %2 %3").arg(t).arg(i).arg(padding),
                                       QStringLiteral("f"));
                CDebugInfo::PrintDebugEnd(t, i, QStringLiteral("file"), QStringLiteral("f"));
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();

    // Only the 8 * 400 = 3200 messages count here; the entry, exit and thread name records are not
    // among them.
    QCOMPARE(capture.messages().size(), threads * perThread);

    // Every message line in the sink is whole, appears once, and each thread's are in order.
    QVector<int> next(threads, 0);
    int found = 0;
    for (const QString &line : sinkLines()) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // This comes before the filter, so it also holds for the lines of earlier tests and for
        // entry and exit lines: a torn or merged line of whatever kind fails here.
        QCOMPARE(fields.size(), 8);
        if (!fields[7].startsWith(QLatin1String("concurrent ")))
            continue;
        const QStringList words = fields[7].split(QLatin1Char(' '));
        // The padding has no spaces, so a whole message is four words: the marker, the thread, the
        // running number and the padding.
        QCOMPARE(words.size(), 4);
        const int t = words[1].toInt();
        const int i = words[2].toInt();
        QCOMPARE(words[3], padding);
        QCOMPARE(fields[1], QStringLiteral("writer %1").arg(t));
        QCOMPARE(fields[2], QString::number(t));
        QCOMPARE(fields[5], QString::number(i));
        QCOMPARE(i, next[t]);
        ++next[t];
        ++found;
    }
    // The order check cannot notice lines missing at the end of a thread's run, since nothing
    // follows them; the total does.
    QCOMPARE(found, threads * perThread);
}

void tst_Logging::captureSeesOnlyItsOwnLifetime()
{
    const auto say = [](const QString &text) {
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), text, QString());
    };
    LogCapture outer;
    say(QStringLiteral("one"));
    {
        LogCapture inner;
        say(QStringLiteral("two"));
        QCOMPARE(inner.messages(), QStringList{QStringLiteral("two")});
        inner.clear();
        QVERIFY(inner.records().isEmpty());
    }
    say(QStringLiteral("three"));
    // The outer capture still has "two", although the inner one saw it as well and was cleared:
    // captures do not take records from each other.
    QCOMPARE(outer.messages(), (QStringList{QStringLiteral("one"), QStringLiteral("two"),
                                            QStringLiteral("three")}));

    // What the secret checks rest on: each line once, however many texts it holds, and an empty
    // text (an unset secret) holds nothing.
    const QStringList found = outer.linesHolding({QString(), QStringLiteral("two"), QStringLiteral("tw"),
                                                  QStringLiteral("three")});
    // "two" matches two of the texts and is still listed once. If the empty text matched, the line
    // with "one" would be a third result.
    QCOMPARE(found.size(), 2);
    QVERIFY(found.at(0).contains(QLatin1String("two")));
    QVERIFY(found.at(1).contains(QLatin1String("three")));
    QVERIFY(outer.linesHolding({QString()}).isEmpty());
}

namespace {

// Sets TZ for as long as it lives, then puts the earlier value back.
class TimeZoneSetting
{
public:
    TimeZoneSetting()
    {
        if (qEnvironmentVariableIsSet("TZ"))
            saved_ = qgetenv("TZ");
    }
    // Runs on the early return of a failed check too, so a zone set by one test does not carry
    // over into the next.
    ~TimeZoneSetting()
    {
        if (saved_)
            qputenv("TZ", *saved_);
        else
            qunsetenv("TZ");
    }
    void set(const QByteArray &zone) { qputenv("TZ", zone); }

private:
    // Empty means that TZ was not set at all. That differs from set to an empty value, so the
    // destructor then removes the variable.
    std::optional<QByteArray> saved_;
};

} // namespace

// In these rules the sign is what has to be added to local time to get UTC, so "ZSL-05:30" lies
// east: 5.5 * 3600 = +19800 seconds. Neighbouring rows differ by at least that much, far more than
// the moments between two records, so a kept offset cannot pass.
void tst_Logging::timeStampFollowsTheTimeZone()
{
    // Zones given by rule, so no zone files are needed; one after the other within moments, so that
    // a time kept from the previous record would show.
    const QList<QPair<QByteArray, int>> zones = {{"UTC0", 0},           {"ZSL-05:30", 19800}, {"ZSL+11", -39600},
                                                 {"ZSL-05:30", 19800}, {"UTC0", 0}};
    TimeZoneSetting zone;
    LogCapture capture;
    for (const auto &[rule, offsetSeconds] : zones) {
        zone.set(rule);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), QString::fromLatin1(rule), QString());
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QString stamp = capture.lines().last().section(QLatin1Char('\t'), 0, 0);
        QDateTime shown = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY2(shown.isValid(), qPrintable(stamp));
        // Relabels the parsed time as UTC without moving its digits, which keeps the current zone
        // out of the sum. 17:30 under "ZSL-05:30" becomes 17:30 UTC, and taking off 19800 seconds
        // leaves the true 12:00 UTC.
        shown.setTimeSpec(Qt::UTC);
        const qint64 moment = shown.toMSecsSinceEpoch() - qint64(offsetSeconds) * 1000;
        QVERIFY2(moment >= before && moment <= after,
                 qPrintable(QStringLiteral("%1 under TZ=%2").arg(stamp, QString::fromLatin1(rule))));
    }
}

void tst_Logging::timeStampIsRightAcrossAChangeOfOffset_data()
{
    // Central European time, summer time from the last Sunday of March to the last of October;
    // in 2024 it began at 01:00 UTC on 31 March and ended at 01:00 UTC on 27 October. The rows run
    // one after the other in one thread, each after the one before it.
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("winter time, last millisecond") << "2024-03-31T00:59:59.999Z" << "2024-03-31 01:59:59.999";
    // One millisecond after the row before, the clock jumps from 01:59:59.999 to 03:00: the offset
    // grows from one hour to two.
    QTest::newRow("summer time begins") << "2024-03-31T01:00:00.000Z" << "2024-03-31 03:00:00.000";
    QTest::newRow("same second, later millisecond") << "2024-03-31T01:00:00.640Z" << "2024-03-31 03:00:00.640";
    // Time runs backwards here, so an offset kept from the previous row must not be reused just
    // because it was the latest.
    QTest::newRow("back in winter time") << "2024-03-31T00:59:59.000Z" << "2024-03-31 01:59:59.000";
    QTest::newRow("summer time, last millisecond") << "2024-10-27T00:59:59.999Z" << "2024-10-27 02:59:59.999";
    QTest::newRow("summer time ends") << "2024-10-27T01:00:00.000Z" << "2024-10-27 02:00:00.000";
    // 02:59:59 is shown at 00:59:59 UTC in summer time and again at 01:59:59 UTC in winter time,
    // so the stamp must be worked out from the moment and not from the local time.
    QTest::newRow("the hour that comes twice, its second time") << "2024-10-27T01:59:59.005Z"
                                                                << "2024-10-27 02:59:59.005";
    QTest::newRow("a leap day") << "2024-02-29T23:30:00.007Z" << "2024-03-01 00:30:00.007";
}

// Calls the stamp writer directly, since a log call takes the current time and could not be placed
// at a chosen moment.
void tst_Logging::timeStampIsRightAcrossAChangeOfOffset()
{
    QFETCH(QString, utc);
    QFETCH(QString, stamp);

    TimeZoneSetting zone;
    // Written out as a rule, so no zone files are needed. March changes at 02:00 winter time and
    // October at 03:00 summer time; both are 01:00 UTC.
    zone.set("CET-1CEST,M3.5.0,M10.5.0/3");
    const qint64 ms = QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch();
    // Splits milliseconds into whole seconds and nanoseconds: a rest of 640 becomes 640000000.
    const timespec moment {time_t(ms / 1000), long(ms % 1000) * 1000000};
    char text[LogTimeStamp::MaxLength];
    // The text is taken by the returned length, so the buffer needs no terminating zero.
    QCOMPARE(QString::fromLatin1(text, qsizetype(LogTimeStamp::write(moment, text))), stamp);
}

void tst_Logging::threadNameIsTheLatestOne_data()
{
    QTest::addColumn<QByteArray>("kernelName"); // given to the kernel before the first record
    QTest::addColumn<QString>("libraryName");   // given through the library after it (null: none)
    QTest::addColumn<QString>("firstName");     // what the first record shows
    QTest::addColumn<QString>("lastName");      // what the second one shows
    QTest::addColumn<QString>("lastInLine");    // and its line

    QTest::newRow("the kernel's name, read at the first record")
        << QByteArray("kern-worker") << QString() << "kern-worker" << "kern-worker" << "kern-worker";
    QTest::newRow("named through the library after a first record")
        << QByteArray("kern-worker") << "## ZSL Omsi proxy ##" << "kern-worker" << "## ZSL Omsi proxy ##"
        << "## ZSL Omsi proxy ##";
    QTest::newRow("a tab in a name escaped in the line")
        << QByteArray("kern-worker") << "a\tb" << "kern-worker" << "a\tb" << "a\\tb";
}

void tst_Logging::threadNameIsTheLatestOne()
{
    QFETCH(QByteArray, kernelName);
    QFETCH(QString, libraryName);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, lastInLine);

    LogCapture capture;
    // A new thread for each row, so its first record cannot show a name kept from the row before.
    std::thread worker([&] {
        // Goes past the library on purpose: the first record can show this name only if the logger
        // asks the kernel for it.
        pthread_setname_np(pthread_self(), kernelName.constData());
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), QStringLiteral("first"), QString());
        // Tests for null rather than empty, since null is the table's sign for not naming the
        // thread at all.
        if (!libraryName.isNull())
            CWindowsUtils::setThreadName(libraryName);
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), QStringLiteral("second"), QString());
    });
    worker.join();

    const QList<LogRecord> messages = capture.records(LogRecord::Message);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].threadName, firstName);
    QCOMPARE(messages[1].threadName, lastName);
    // The worker's second message is the last thing logged before the join, so the last line is
    // its line. An unescaped tab would split the name and leave only "a" in this field.
    QCOMPARE(capture.lines().last().split(QLatin1Char('\t')).at(1), lastInLine);
}

void tst_Logging::nullDeviceSinkWritesNothingButFeedsCaptures()
{
    const auto say = [](const QString &text) {
        CDebugInfo::PrintDebug(1, CDebugInfo::eInformation, 1, QString(), text, QString());
    };
    // Set up before the sink is moved, so that a failed check, which returns early, still leaves
    // the later log calls with the real file.
    const auto restore = qScopeGuard([this] {
        qputenv("ZSL_LOG_FILE", sinkPath_.toUtf8());
        LogSink::reopen();
    });
    qputenv("ZSL_LOG_FILE", "/dev/null");
    // Changing the variable alone has no effect on a sink that is already open; it has to be
    // reopened after each change.
    LogSink::reopen();
    // Logged while no capture lives, so the null device has to cope with a record that nobody
    // wants.
    say(QStringLiteral("seen by nobody"));
    {
        LogCapture capture;
        say(QStringLiteral("seen by a capture"));
        QCOMPARE(capture.messages(), QStringList(QStringLiteral("seen by a capture")));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().endsWith(QLatin1String("\tseen by a capture")));
    }

    // Back to the file: appended to, and nothing of the discarded lines in it.
    qputenv("ZSL_LOG_FILE", sinkPath_.toUtf8());
    LogSink::reopen();
    say(QStringLiteral("written again"));
    const QStringList lines = sinkLines();
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.last().endsWith(QLatin1String("\twritten again")));
    // Both discarded messages contain "seen by", so this one search finds either of them if it got
    // into the file.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QLatin1String("seen by")), qPrintable(line));
}

namespace {

// What zsl_log_writer did, run in `folder` with HOME, XDG_STATE_HOME and ZSL_LOG_FILE as given
// (a null text leaves the variable unset), and a umask that takes nothing away.
struct Written
{
    bool ended = false;
    QString fileName; // as the sink reported it
    QStringList errorLines;
};

Written runWriter(const QString &folder, const QString &home, const QString &stateHome, const QString &logFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : {std::pair{QStringLiteral("HOME"), home},
                                      std::pair{QStringLiteral("XDG_STATE_HOME"), stateHome},
                                      std::pair{QStringLiteral("ZSL_LOG_FILE"), logFile}}) {
        environment.remove(name);
        if (!value.isNull())
            environment.insert(name, value);
    }
    QProcess writer;
    writer.setProcessEnvironment(environment);
    writer.setWorkingDirectory(folder);
    writer.setChildProcessModifier([] { ::umask(0); });
    writer.start(QStringLiteral(LOG_WRITER), QStringList());
    Written written;
    // The watchdog: the writer needs a moment, and a log that blocks its opening holds it for
    // good (the process is killed when `writer` goes).
    written.ended = writer.waitForFinished(20000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
    written.fileName = QString::fromUtf8(writer.readAllStandardOutput());
    written.errorLines = QString::fromUtf8(writer.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return written;
}

// Every file and folder under `folder`, as paths relative to it; links are listed, not followed.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

mode_t permissions(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The writer's two records, as lines of the log.
bool areTheWritersLines(const QStringList &lines)
{
    return lines.size() == 2 && lines[0].endsWith(QLatin1String("\tmain\tfirst line"))
           && lines[1].endsWith(QLatin1String("\tmain\tsecond line"));
}

// What a row puts into the test's folder before the writer runs, one entry a text, paths under
// the folder: "folder PATH [MODE]", "file PATH" (empty, and it must stay so), "link PATH TARGET",
// "hardlink PATH TARGET", "fifo PATH" (nothing may come through it unless the row expects the
// log there), "reader PATH" (the test holds that pipe open for reading), "theirs PATH" (a folder
// of another user's, 0707), "theirlink PATH TARGET" (a link of another user's).
class Planted
{
public:
    explicit Planted(const QString &folder)
        : folder_(folder)
    {
    }
    ~Planted()
    {
        for (const auto &[path, fd] : readers_)
            ::close(fd);
    }
    Planted(const Planted &) = delete;
    Planted &operator=(const Planted &) = delete;

    static bool needsRoot(const QStringList &entries)
    {
        for (const QString &entry : entries) {
            if (entry.startsWith(QLatin1String("theirs ")) || entry.startsWith(QLatin1String("theirlink ")))
                return true;
        }
        return false;
    }

    /// Empty, or the entry that could not be made.
    QString plant(const QStringList &entries)
    {
        for (const QString &entry : entries) {
            const QStringList words = entry.split(QLatin1Char(' '));
            const QByteArray path = QFile::encodeName(filePath(words.value(1)));
            const QByteArray target = QFile::encodeName(filePath(words.value(2)));
            const QString &kind = words[0];
            bool made = false;
            if (kind == QLatin1String("folder")) {
                made = ::mkdir(path.constData(), 0700) == 0
                       && (words.size() < 3 || ::chmod(path.constData(), mode_t(words[2].toUInt(nullptr, 8))) == 0);
            } else if (kind == QLatin1String("file")) {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                made = fd >= 0 && ::close(fd) == 0;
                mustStayEmpty_.append(words[1]);
            } else if (kind == QLatin1String("link")) {
                made = ::symlink(target.constData(), path.constData()) == 0;
            } else if (kind == QLatin1String("hardlink")) {
                made = ::link(target.constData(), path.constData()) == 0;
            } else if (kind == QLatin1String("fifo")) {
                made = ::mkfifo(path.constData(), 0600) == 0;
                mustStayEmpty_.append(words[1]);
            } else if (kind == QLatin1String("reader")) {
                const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    readers_[words[1]] = fd;
                made = fd >= 0;
            } else if (kind == QLatin1String("theirs")) {
                made = ::mkdir(path.constData(), 0707) == 0 && ::chmod(path.constData(), 0707) == 0
                       && ::chown(path.constData(), 65534, 65534) == 0;
            } else if (kind == QLatin1String("theirlink")) {
                made = ::symlink(target.constData(), path.constData()) == 0
                       && ::lchown(path.constData(), 65534, 65534) == 0;
            }
            if (!made)
                return entry + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        return QString();
    }

    /// What came through the pipe at `path` (relative) that the test reads.
    QByteArray readPipe(const QString &path) const
    {
        QByteArray bytes;
        const auto reader = readers_.find(path);
        if (reader == readers_.end())
            return bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(reader->second, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }

    /// The planted files and pipes that got something, but for `except` (relative).
    QStringList written(const QString &except = QString()) const
    {
        QStringList found;
        for (const QString &path : mustStayEmpty_) {
            if (path == except)
                continue;
            QFile file(filePath(path));
            if (readers_.count(path) ? !readPipe(path).isEmpty() : QFileInfo(file).size() != 0)
                found.append(path);
        }
        return found;
    }

private:
    QString filePath(const QString &relative) const { return relative.isEmpty() ? QString() : folder_ + '/' + relative; }

    QString folder_;
    QStringList mustStayEmpty_;
    std::map<QString, int> readers_;
};

} // namespace

void tst_Logging::logGoesWhereTheEnvironmentSays_data()
{
    // Paths under the test's folder; "home" is there before the writer runs.
    QTest::addColumn<QStringList>("there"); // what else is there before (Planted)
    QTest::addColumn<QString>("stateHome"); // XDG_STATE_HOME (null: unset)
    QTest::addColumn<QString>("logFile");   // ZSL_LOG_FILE (null: unset)
    QTest::addColumn<QString>("expected");  // the file that gets the lines, "-" for standard error
    QTest::addColumn<QStringList>("made");  // the folders made on the way, for the user alone

    QTest::newRow("the user's state folder") << QStringList() << "state" << QString() << "state/zsl/handler.log"
                                             << QStringList{"state", "state/zsl"};
    QTest::newRow("the home's state folder when XDG_STATE_HOME is not set")
        << QStringList() << QString() << QString() << "home/.local/state/zsl/handler.log"
        << QStringList{"home/.local", "home/.local/state", "home/.local/state/zsl"};
    QTest::newRow("a relative XDG_STATE_HOME is passed over")
        << QStringList() << "relative/state" << QString() << "home/.local/state/zsl/handler.log"
        << QStringList{"home/.local", "home/.local/state", "home/.local/state/zsl"};
    QTest::newRow("an empty ZSL_LOG_FILE names nothing") << QStringList() << "state" << "" << "state/zsl/handler.log"
                                                         << QStringList{"state", "state/zsl"};
    QTest::newRow("a link of the user's on the way is followed")
        << QStringList{"folder real", "link state real"} << "state" << QString() << "state/zsl/handler.log"
        << QStringList{"real/zsl"};
    QTest::newRow("ZSL_LOG_FILE names a file") << QStringList() << "state" << "named.log" << "named.log" << QStringList();
    QTest::newRow("ZSL_LOG_FILE names a pipe that a process reads")
        << QStringList{"fifo named.pipe", "reader named.pipe"} << "state" << "named.pipe" << "named.pipe"
        << QStringList();
    QTest::newRow("ZSL_LOG_FILE - is standard error") << QStringList() << "state" << "-" << "-" << QStringList();
}

void tst_Logging::logGoesWhereTheEnvironmentSays()
{
    QFETCH(QStringList, there);
    QFETCH(QString, stateHome);
    QFETCH(QString, logFile);
    QFETCH(QString, expected);
    QFETCH(QStringList, made);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("home")));
    Planted planted(dir.path());
    const QString notPlanted = planted.plant(there);
    QVERIFY2(notPlanted.isEmpty(), qPrintable(notPlanted));
    const auto underDir = [&](const QString &path) {
        return path.isEmpty() || path == QLatin1String("-") || path.startsWith(QLatin1String("relative"))
                   ? path
                   : dir.filePath(path);
    };
    const Written written = runWriter(dir.path(), dir.filePath(QStringLiteral("home")), underDir(stateHome),
                                      logFile.isNull() ? QString() : underDir(logFile));
    QVERIFY2(written.ended, qPrintable(written.errorLines.join(QLatin1Char('\n'))));

    QStringList everything = QStringList{QStringLiteral("home")} + made;
    for (const QString &entry : there) {
        if (!entry.startsWith(QLatin1String("reader ")))
            everything.append(entry.section(QLatin1Char(' '), 1, 1));
    }
    if (expected == QLatin1String("-")) {
        QVERIFY2(areTheWritersLines(written.errorLines), qPrintable(written.errorLines.join(QLatin1Char('\n'))));
        QCOMPARE(written.fileName, QString());
    } else {
        QVERIFY2(written.errorLines.isEmpty(), qPrintable(written.errorLines.join(QLatin1Char('\n'))));
        QCOMPARE(written.fileName, dir.filePath(expected));
        QByteArray lines;
        if (QFileInfo(dir.filePath(expected)).isFile()) {
            QFile log(dir.filePath(expected));
            QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
            lines = log.readAll();
            QCOMPARE(permissions(log.fileName()), mode_t(0600));
        } else {
            lines = planted.readPipe(expected);
        }
        QVERIFY2(areTheWritersLines(QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)),
                 lines.constData());
        // Where the file is, past the links on the way.
        const QString reached = QDir(QFileInfo(dir.path()).canonicalFilePath())
                                    .relativeFilePath(QFileInfo(dir.filePath(expected)).canonicalFilePath());
        if (!everything.contains(reached))
            everything.append(reached);
    }
    for (const QString &folder : made)
        QVERIFY2(permissions(dir.filePath(folder)) == 0700, qPrintable(folder));
    // Nothing else is made: no folder of the default's when another file is named.
    everything.sort();
    QCOMPARE(everythingIn(dir.path()), everything);
}

void tst_Logging::logThatCannotBeWrittenGoesToStandardErrorAfterOneNote_data()
{
    // Paths under the test's folder; what is there before the writer runs, as Planted takes it.
    QTest::addColumn<QString>("stateHome"); // XDG_STATE_HOME (null: unset)
    QTest::addColumn<QString>("logFile");   // ZSL_LOG_FILE (null: unset)
    QTest::addColumn<bool>("home");         // HOME is the test's folder
    QTest::addColumn<QStringList>("there");
    QTest::addColumn<QString>("named");     // in the note

    const QStringList logFolder{"folder state", "folder state/zsl"};
    QTest::newRow("the log's folder cannot be made")
        << "state" << QString() << true << QStringList{"file state"} << "state/zsl/handler.log";
    QTest::newRow("the file that ZSL_LOG_FILE names cannot be made")
        << "state" << "missing/handler.log" << true << QStringList() << "missing/handler.log";
    QTest::newRow("a link in place of the log file")
        << "state" << QString() << true << QStringList{"file elsewhere.log"} + logFolder + QStringList{"link state/zsl/handler.log elsewhere.log"}
        << "state/zsl/handler.log";
    QTest::newRow("a hard link to another file of the user's in place of the log file")
        << "state" << QString() << true
        << QStringList{"file elsewhere.log"} + logFolder + QStringList{"hardlink state/zsl/handler.log elsewhere.log"}
        << "state/zsl/handler.log";
    QTest::newRow("a named pipe that nobody reads in place of the log file")
        << "state" << QString() << true << logFolder + QStringList{"fifo state/zsl/handler.log"}
        << "state/zsl/handler.log";
    QTest::newRow("a named pipe that a process reads in place of the log file")
        << "state" << QString() << true
        << logFolder + QStringList{"fifo state/zsl/handler.log", "reader state/zsl/handler.log"}
        << "state/zsl/handler.log";
    QTest::newRow("a link in place of the log's folder")
        << "state" << QString() << true << QStringList{"folder other", "folder state", "link state/zsl other"}
        << "state/zsl/handler.log";
    QTest::newRow("a folder of another user's in place of the log's folder")
        << "state" << QString() << true << QStringList{"folder state", "theirs state/zsl"} << "state/zsl/handler.log";
    QTest::newRow("the log's folder open to everyone (0777)")
        << "state" << QString() << true << QStringList{"folder state", "folder state/zsl 0777"} << "state/zsl/handler.log";
    QTest::newRow("the log's folder open to its group (0770)")
        << "state" << QString() << true << QStringList{"folder state", "folder state/zsl 0770"} << "state/zsl/handler.log";
    QTest::newRow("a folder on the way open to everyone")
        << "state" << QString() << true << QStringList{"folder state 0777"} << "state/zsl/handler.log";
    QTest::newRow("a link on the way that another user made")
        << "state" << QString() << true << QStringList{"folder real", "theirlink state real"} << "state/zsl/handler.log";
    QTest::newRow("a pipe that ZSL_LOG_FILE names and nobody reads")
        << "state" << "named.pipe" << true << QStringList{"fifo named.pipe"} << "named.pipe";
    QTest::newRow("no home to keep it in") << QString() << QString() << false << QStringList() << "the user's state folder";
}

void tst_Logging::logThatCannotBeWrittenGoesToStandardErrorAfterOneNote()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, logFile);
    QFETCH(bool, home);
    QFETCH(QStringList, there);
    QFETCH(QString, named);

    if (Planted::needsRoot(there) && ::geteuid() != 0)
        QSKIP("only root can make a folder or a link of another user's");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Planted planted(dir.path());
    const QString notPlanted = planted.plant(there);
    QVERIFY2(notPlanted.isEmpty(), qPrintable(notPlanted));
    const QStringList before = everythingIn(dir.path());
    const Written written = runWriter(dir.path(), home ? dir.path() : QString(),
                                      stateHome.isNull() ? QString() : dir.filePath(stateHome),
                                      logFile.isNull() ? QString() : dir.filePath(logFile));
    const QString errors = written.errorLines.join(QLatin1Char('\n'));
    QVERIFY2(written.ended, qPrintable(errors));
    QCOMPARE(written.fileName, QString());
    // One note that names the log, then the lines.
    QVERIFY2(written.errorLines.size() == 3, qPrintable(errors));
    const QString note = QStringLiteral("logging: cannot write the log to %1: ")
                             .arg(named.startsWith(QLatin1String("the ")) ? named : dir.filePath(named));
    QVERIFY2(written.errorLines[0].startsWith(note), qPrintable(errors));
    QVERIFY2(written.errorLines[0].endsWith(QLatin1String("; writing it to standard error")), qPrintable(errors));
    QVERIFY2(areTheWritersLines(written.errorLines.mid(1)), qPrintable(errors));
    // Nothing reached what was there, and nothing was made.
    QCOMPARE(planted.written(), QStringList());
    QCOMPARE(everythingIn(dir.path()), before);
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
