// Entry and exit lines and free messages of the handler: registered plug-in id, the file and
// function names in the log's form, and the exit line written on every way out.
#include <QtTest>

#include "DebugTraceScope.h"
#include "LogCapture.h"

#include "Containers/DeviceConnection.h"
#include "Containers/GetAllConnections.h"
#include "Exceptions/BadParamException.h"
#include "Exceptions/UnknownException.h"
#include "Exceptions/ZsuException.h"

#include "soapZerloServiceLayerDownloadManager1Proxy.h"

#include <cstring>
#include <stdexcept>

namespace {

// Fixture for the scope macros outside the handler sources. It has no traced constructor or
// destructor, so using it as a temporary adds no log lines beyond those of the method called, and
// the tests can count records exactly.
struct TracedThing
{
    // Offers both ways out of one traced scope, a plain return and an exception passing through
    // it. The returned value means nothing to the tests.
    int leaveBy(bool throwing)
    {
        ZSL_TRACE(TracedThing);
        if (throwing)
            throw std::runtime_error("leaving");
        return 1;
    }

    void say(const QString &text)
    {
        // The message must stay on the line directly after this one:
        // freeMessageCarriesItsOwnLineAndFunction expects its line to be the entry's line plus
        // one, so even a comment in between would make that test fail.
        ZSL_TRACE(TracedThing);
        ZSL_LOG_WARNING(text);
    }

    static void helper()
    {
        ZSL_TRACE_STATIC(TracedThing);
    }
};

template <typename T>
struct TracedTemplate
{
    // The macro gets the template argument separately, so each instantiation logs under its own
    // name, for example TracedTemplate<int>::method.
    void method()
    {
        ZSL_TRACE_TEMPLATE(TracedTemplate, T);
    }
};

// Runs the path conversion at run time for the data rows. The result is read by the returned
// length, not up to a terminator.
QString fileForm(const char *path)
{
    // The form can outgrow its input: a source gains ".\" in front, and a path without an
    // extension loses nothing in exchange. Hence the room beyond the path's own length.
    QByteArray out(int(qstrlen(path)) + 3, '\0');
    const std::size_t n = ZslTraceNames::convertFile(path, qstrlen(path), out.data());
    return QString::fromUtf8(out.constData(), qsizetype(n));
}

// The forms are made at compile time, in UTF-16 too.
static_assert(ZslTraceNames::fileForm("/src/Application/OmsiService.cpp").data[0] == '.');
static_assert(ZslTraceNames::qualified("A", "b").data[1] == ':');
// Nineteen UTF-16 units: 2 for ".\", 11 for "Application", 1 for the backslash and 5 for the name,
// whose a-umlaut is two bytes in UTF-8 but a single unit here.
static_assert(ZslTraceNames::utf16(ZslTraceNames::fileForm("/src/Application/Ger\xc3\xa4t.cpp")).size == 19);
// The joined text is "A::b", which puts the function name at index 3, after the class and two
// colons.
static_assert(ZslTraceNames::utf16(ZslTraceNames::qualified("A", "b")).data[3] == u'b');

} // namespace

class tst_DebugTraceScope : public QObject
{
    Q_OBJECT
private slots:
    void libraryRegisteredAtLoad();
    void sourcePathsTakeTheLogForm_data();
    void sourcePathsTakeTheLogForm();
    void handlerFunctionsLogTheirNames_data();
    void handlerFunctionsLogTheirNames();
    void templateMemberCarriesItsArgument();
    void exitIsLoggedOnEveryWayOut_data();
    void exitIsLoggedOnEveryWayOut();
    void rethrowLogsItsExitWhileTheExceptionLeaves();
    void freeMessageCarriesItsOwnLineAndFunction();
    void traceTextsReachTheLogAsUtf8Reads_data();
    void traceTextsReachTheLogAsUtf8Reads();
};

void tst_DebugTraceScope::libraryRegisteredAtLoad()
{
    // The id has to be set before any test has logged something. Registering the same name again
    // must give the same id, which the next check relies on.
    QVERIFY(s_loggerPluginId != 0);
    QCOMPARE(CDebugInfo::RegisterPluginToLogger(QStringLiteral("ZerloServiceLayerHandler")),
             s_loggerPluginId);

    LogCapture capture;
    // The temporary dies at the end of this statement, so its destructor's lines are already
    // captured when the records are read.
    ZsuException(1, QStringLiteral("x")).code();
    const QList<LogRecord> records = capture.records();
    // Without this check an empty capture would pass, since the loop below would compare nothing.
    QVERIFY(!records.isEmpty());
    for (const LogRecord &r : records)
        QCOMPARE(r.pluginId, s_loggerPluginId);
}

void tst_DebugTraceScope::sourcePathsTakeTheLogForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logged");

    QTest::newRow("class source") << "/work/project/Application/OmsiService.cpp"
                                  << ".\\Application\\OmsiService";
    QTest::newRow("source in a subfolder")
        << "/work/project/Application/Containers/DeviceConnection.cpp"
        << ".\\Application\\Containers\\DeviceConnection";
    QTest::newRow("relative source") << "Application/Exceptions/ZsuException.cpp"
                                     << ".\\Application\\Exceptions\\ZsuException";
    // Headers take another form than sources: a lower-case "application\" in front, no leading
    // ".\", and the slashes after it kept as they are.
    QTest::newRow("header") << "/work/project/Application/Exceptions/BadParamException.h"
                            << "application\\Exceptions/BadParamException";
    QTest::newRow("header in the top folder") << "/p/Application/AbstractProxy.h"
                                              << "application\\AbstractProxy";
    QTest::newRow("header deeper down") << "/p/Application/A/B/C.hpp" << "application\\A/B/C";
    // The path is cut at the second Application folder; cutting at the first would leave "src" in
    // the logged name.
    QTest::newRow("last Application folder counts")
        << "/home/Application/src/Application/RootService.cpp" << ".\\Application\\RootService";
    // The folder name has to match as a whole. "MyApplication" does not, so only the file name
    // remains, with the ".\" of a source.
    QTest::newRow("a folder that only ends in Application")
        << "/p/MyApplication/X.cpp" << ".\\X";
    QTest::newRow("outside the handler") << "/p/tests/records/tst_trace.cpp" << ".\\tst_trace";
    QTest::newRow("header outside the handler") << "/p/tests/Helper.h" << "Helper";
    // Only the extension after the last dot goes; the dot in "v1.2" belongs to a folder and stays.
    QTest::newRow("dots in folders") << "/p.q/Application/v1.2/File.cpp"
                                     << ".\\Application\\v1.2\\File";
}

void tst_DebugTraceScope::sourcePathsTakeTheLogForm()
{
    QFETCH(QString, path);
    QFETCH(QString, logged);
    QCOMPARE(fileForm(path.toUtf8().constData()), logged);
}

void tst_DebugTraceScope::handlerFunctionsLogTheirNames_data()
{
    // Number of the case in the test function's switch; a new row needs a matching case there.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("functions");

    QTest::newRow("operation in a source")
        << 0 << ".\\Application\\Exceptions\\ZsuException"
        << QStringList{"ZsuException::ZsuException", "ZsuException::code",
                       "ZsuException::~ZsuException"};
    QTest::newRow("constructor defined in a header")
        << 1 << "application\\Exceptions/BadParamException"
        << QStringList{"BadParamException::BadParamException"};
    QTest::newRow("fixed-code class with a source")
        << 2 << ".\\Application\\Exceptions\\UnknownException"
        << QStringList{"UnknownException::UnknownException"};
    QTest::newRow("record constructor and destructor")
        << 3 << ".\\Application\\Containers\\DeviceConnection"
        << QStringList{"DeviceConnection::DeviceConnection", "DeviceConnection::~DeviceConnection"};
    QTest::newRow("record destructor")
        << 4 << ".\\Application\\Containers\\GetAllConnections"
        << QStringList{"GetAllConnections::GetAllConnections",
                       "GetAllConnections::~GetAllConnections"};
}

void tst_DebugTraceScope::handlerFunctionsLogTheirNames()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    QFETCH(QStringList, functions);

    // Has to exist before the switch, as the objects are created and destroyed within their own
    // case statements.
    LogCapture capture;
    switch (which) {
    case 0: ZsuException(3, QStringLiteral("c")).code(); break;
    case 1: BadParamException(QStringLiteral("bad")); break;
    case 2: UnknownException(); break;
    case 3: DeviceConnection(nullptr); break;
    case 4: GetAllConnections(std::string("id"), nullptr); break;
    }

    QStringList seen; // entries of functions logged from the expected file, in order
    // Entries from other files are passed over, so a row lists just the functions of its own file.
    // The comparison then checks order and number as well: a missing, repeated or additional entry
    // fails.
    for (const LogRecord &r : capture.records(LogRecord::Begin)) {
        if (r.file == file)
            seen.append(r.function);
    }
    QCOMPARE(seen, functions);
}

void tst_DebugTraceScope::templateMemberCarriesItsArgument()
{
    LogCapture capture;
    TracedTemplate<ZerloServiceLayerDownloadManager1Proxy>().method();
    TracedTemplate<int>().method();
    const QList<LogRecord> entries = capture.records(LogRecord::Begin);
    QCOMPARE(entries.size(), 2);
    // A class type is logged with "class " before its name, while a built-in type such as int
    // appears bare.
    QCOMPARE(entries[0].function, QStringLiteral("TracedTemplate<class ZerloServiceLayerDownloadManager1Proxy>::method"));
    QCOMPARE(entries[1].function, QStringLiteral("TracedTemplate<int>::method"));
    QCOMPARE(entries[0].file, QStringLiteral(".\\tst_trace"));
}

void tst_DebugTraceScope::exitIsLoggedOnEveryWayOut_data()
{
    QTest::addColumn<bool>("throwing");
    QTest::newRow("return") << false;
    QTest::newRow("exception") << true;
}

void tst_DebugTraceScope::exitIsLoggedOnEveryWayOut()
{
    QFETCH(bool, throwing);

    LogCapture capture;
    bool thrown = false;
    try {
        TracedThing().leaveBy(throwing);
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    // Proves that the scope let the exception through and that the chosen way out was really
    // taken.
    QCOMPARE(thrown, throwing);

    const QList<LogRecord> records = capture.records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].kind, LogRecord::Begin);
    QCOMPARE(records[1].kind, LogRecord::End);
    QCOMPARE(records[1].function, QStringLiteral("TracedThing::leaveBy"));
    // The exit line repeats the position of the entry, not the place where the function was left,
    // so both records of a call can be matched.
    QCOMPARE(records[1].line, records[0].line);
    QCOMPARE(records[1].file, records[0].file);
}

void tst_DebugTraceScope::rethrowLogsItsExitWhileTheExceptionLeaves()
{
    LogCapture capture;
    try {
        try {
            throw ZsuException(1, QStringLiteral("cause"));
        } catch (ZsuException &e) {
            // Drops the lines logged while the first exception was built, leaving those from
            // rethrow onwards.
            capture.clear();
            e.rethrow(2, QStringLiteral("layer"));
        }
    } catch (ZsuException &) {
    }
    QList<LogRecord> rethrowLines;
    for (const LogRecord &r : capture.records()) {
        // Other traced functions may log while rethrow runs, so its own two lines are picked out
        // by name.
        if (r.function == QLatin1String("ZsuException::rethrow"))
            rethrowLines.append(r);
    }
    QCOMPARE(rethrowLines.size(), 2);
    QCOMPARE(rethrowLines[0].kind, LogRecord::Begin);
    QCOMPARE(rethrowLines[1].kind, LogRecord::End);
    QCOMPARE(rethrowLines[1].line, rethrowLines[0].line);
}

void tst_DebugTraceScope::freeMessageCarriesItsOwnLineAndFunction()
{
    const QString text = QString::fromUtf8("Modell \xc3\xa4 \xe2\x82\xac");
    LogCapture capture;
    TracedThing().say(text);
    TracedThing::helper();

    const QList<LogRecord> records = capture.records();
    // Entry, message and exit of say, then entry and exit of helper, which puts helper's entry at
    // index 3.
    QCOMPARE(records.size(), 5);
    const LogRecord &entry = records[0];
    const LogRecord &message = records[1];
    QCOMPARE(message.kind, LogRecord::Message);
    QCOMPARE(message.level, int(CDebugInfo::eWarning));
    QCOMPARE(message.message, text);
    QCOMPARE(message.function, QStringLiteral("TracedThing::say"));
    QCOMPARE(message.file, entry.file);
    QCOMPARE(message.line, entry.line + 1);
    QCOMPARE(message.pluginId, s_loggerPluginId);
    QCOMPARE(records[3].function, QStringLiteral("TracedThing::helper"));
}

void tst_DebugTraceScope::traceTextsReachTheLogAsUtf8Reads_data()
{
    // A trace site's texts are converted once, at compile time; what reaches the logging library
    // must be what QString::fromUtf8 makes of them, also where the UTF-8 is broken.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ASCII") << QByteArray(".\\Application\\OmsiService");
    // The four-byte character lies beyond U+FFFF and needs a surrogate pair in UTF-16.
    QTest::newRow("two-, three- and four-byte characters") << QByteArray("Ger\xc3\xa4t \xe2\x82\xac \xf0\x9f\x93\xb1");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("stray continuation byte") << QByteArray("a\x80z");
    QTest::newRow("sequence cut short") << QByteArray("a\xe2\x82");
    // These two bytes would encode "/" in more bytes than needed, which UTF-8 forbids.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf");
    // Would decode to U+D800, half of a surrogate pair and no character by itself.
    QTest::newRow("surrogate written in UTF-8") << QByteArray("\xed\xa0\x80");
    // Would decode to U+110000, one past the last code point, U+10FFFF.
    QTest::newRow("beyond the last character") << QByteArray("\xf4\x90\x80\x80");
}

void tst_DebugTraceScope::traceTextsReachTheLogAsUtf8Reads()
{
    QFETCH(QByteArray, text);

    // Zero-filled because the copy below brings no terminator; a row's text must therefore stay
    // shorter than 64 bytes.
    ZslTraceNames::Text<64> site {};
    std::memcpy(site.data, text.constData(), std::size_t(text.size()));
    const auto wide = ZslTraceNames::utf16(site);
    LogCapture capture;
    {
        // Built by hand because the macros take their names from the code, not from test data. The
        // inner block ends the scope before the records are read, so the exit line is among them.
        const DebugTraceScope zslTrace_(7, site.data, wide.view(), site.data, wide.view());
        // No names are passed here, yet this record too must carry the text given to the enclosing
        // scope object.
        ZSL_LOG(CDebugInfo::eInformation, QStringLiteral("inside"));
    }
    const QList<LogRecord> records = capture.records();
    QCOMPARE(records.size(), 3); // entry, message, exit
    for (const LogRecord &r : records) {
        QCOMPARE(r.file, QString::fromUtf8(text));
        QCOMPARE(r.function, QString::fromUtf8(text));
    }
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_DebugTraceScope)
#include "tst_trace.moc"
