// Foreign failures become the handler's codes: the service layer's failure descriptions, gSOAP's
// errors and the loader's results.
#include <QtTest>

#include "Exceptions/FailureException.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/ZslLoadException.h"

#include "stdsoap2.h"

using Pairs = QList<QPair<int, QString>>;

namespace {
Pairs pairsOf(const ZsuException &e)
{
    return Pairs(e.stack());
}
} // namespace

class tst_FailureMapping : public QObject
{
    Q_OBJECT
private slots:
    void descriptionsBecomePairs_data();
    void descriptionsBecomePairs();
    void serviceLayerCodesMapToHandlerCodes_data();
    void serviceLayerCodesMapToHandlerCodes();
    void emptyFailureWritesNothing();
    void soapErrorsMapBySymbol_data();
    void soapErrorsMapBySymbol();
    void loaderResultsMapByAction_data();
    void loaderResultsMapByAction();
};

void tst_FailureMapping::descriptionsBecomePairs_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<Pairs>("pairs");           // bottom first
    QTest::addColumn<QStringList>("debugLines"); // as written to Qt's debug output

    QTest::newRow("coded first part, plain last part")
        << 21012 << "(21018)A|B" << Pairs{{403, "B"}, {403, "A"}}
        << QStringList{"### actionFailed exception code: 21012, message: (21018)A|B ###",
                       "### actionFailed message line #1, code: 21012, message: B ###",
                       "### actionFailed message line #0, code: 21018, message: A ###"};
    QTest::newRow("plain parts before the last get 630")
        << 100 << "first|second|last" << Pairs{{601, "last"}, {630, "second"}, {630, "first"}}
        << QStringList{"### actionFailed exception code: 100, message: first|second|last ###",
                       "### actionFailed message line #2, code: 100, message: last ###",
                       "### actionFailed message line #1, code: 630, message: second ###",
                       "### actionFailed message line #0, code: 630, message: first ###"};
    QTest::newRow("code 5, empty description")
        << 5 << "" << Pairs{{630, ""}}
        << QStringList{"### actionFailed exception code: 5, message:  ###",
                       "### actionFailed message line #0, code: 5, message:  ###"};
    QTest::newRow("code 0, one plain part")
        << 0 << "Phone disconnected" << Pairs{{630, "Phone disconnected"}}
        << QStringList{"### actionFailed exception code: 0, message: Phone disconnected ###",
                       "### actionFailed message line #0, code: 0, message: Phone disconnected ###"};
    QTest::newRow("only a number in parentheses is kept whole")
        << 21200 << "(21018)" << Pairs{{625, "(21018)"}}
        << QStringList{"### actionFailed exception code: 21200, message: (21018) ###",
                       "### actionFailed message line #0, code: 21200, message: (21018) ###"};
    QTest::newRow("parts are trimmed, the text after the code is not")
        << 1 << "  (900) spaced text  |\t" << Pairs{{630, ""}, {618, " spaced text"}}
        << QStringList{"### actionFailed exception code: 1, message:   (900) spaced text  |\t ###",
                       "### actionFailed message line #1, code: 1, message:  ###",
                       "### actionFailed message line #0, code: 900, message:  spaced text ###"};
    QTest::newRow("empty parts are kept")
        << 300 << "||" << Pairs{{605, ""}, {630, ""}, {630, ""}}
        << QStringList{"### actionFailed exception code: 300, message: || ###",
                       "### actionFailed message line #2, code: 300, message:  ###",
                       "### actionFailed message line #1, code: 630, message:  ###",
                       "### actionFailed message line #0, code: 630, message:  ###"};
    QTest::newRow("text across a line feed")
        << 0 << "(401)two\nlines" << Pairs{{610, "two\nlines"}}
        << QStringList{"### actionFailed exception code: 0, message: (401)two\nlines ###",
                       "### actionFailed message line #0, code: 401, message: two\nlines ###"};
    QTest::newRow("code too large for an int reads as 0")
        << 100 << "(99999999999)big" << Pairs{{630, "big"}}
        << QStringList{"### actionFailed exception code: 100, message: (99999999999)big ###",
                       "### actionFailed message line #0, code: 0, message: big ###"};
    QTest::newRow("not a code: a sign or a letter")
        << 102 << "(-5)neg|(x1)letter" << Pairs{{629, "(x1)letter"}, {630, "(-5)neg"}}
        << QStringList{"### actionFailed exception code: 102, message: (-5)neg|(x1)letter ###",
                       "### actionFailed message line #1, code: 102, message: (x1)letter ###",
                       "### actionFailed message line #0, code: 630, message: (-5)neg ###"};
}

void tst_FailureMapping::descriptionsBecomePairs()
{
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(Pairs, pairs);
    QFETCH(QStringList, debugLines);

    for (const QString &line : debugLines)
        QTest::ignoreMessage(QtDebugMsg, line.toUtf8().constData()); // fails the test if missing
    const FailureException e(code, description);
    QCOMPARE(pairsOf(e), pairs);
    // The first part describes the failure the host sees first.
    QCOMPARE(e.code(), pairs.last().first);
    QCOMPARE(e.firstMessage(), pairs.first().second);
}

void tst_FailureMapping::serviceLayerCodesMapToHandlerCodes_data()
{
    QTest::addColumn<int>("serviceLayer");
    QTest::addColumn<int>("handler");

    const QList<QPair<int, int>> table{
        {100, 601},   {101, 602},   {102, 629},   {200, 603},   {201, 604},   {300, 605},
        {301, 606},   {302, 607},   {303, 608},   {400, 609},   {401, 610},   {500, 611},
        {501, 612},   {502, 613},   {600, 614},   {700, 615},   {800, 616},   {801, 617},
        {900, 618},   {901, 619},   {1000, 620},  {1100, 621},  {1101, 622},  {1200, 626},
        {1300, 624},  {20053, 623}, {21012, 403}, {21015, 623}, {21018, 403}, {21021, 626},
        {21028, 628}, {21053, 623}, {21077, 626}, {21092, 626}, {21107, 627}, {21109, 626},
        {21200, 625},
        // anything else
        {0, 630},     {1, 630},     {-100, 630},  {103, 630},   {630, 630},   {21019, 630}};
    for (const auto &[from, to] : table)
        QTest::addRow("%d", from) << from << to;
}

void tst_FailureMapping::serviceLayerCodesMapToHandlerCodes()
{
    QFETCH(int, serviceLayer);
    QFETCH(int, handler);
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &) {}); // the debug lines
    // Given as the callback's code, and as a code inside the description: the same mapping.
    const int fromCallback = FailureException(serviceLayer, QStringLiteral("x")).code();
    const int fromDescription =
        FailureException(7, QStringLiteral("(%1)x").arg(serviceLayer)).code();
    qInstallMessageHandler(previous);
    QCOMPARE(fromCallback, handler);
    if (serviceLayer >= 0) // a sign is no code in a description
        QCOMPARE(fromDescription, handler);
}

void tst_FailureMapping::emptyFailureWritesNothing()
{
    bool written = false;
    static bool *flag = nullptr;
    flag = &written;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &) { *flag = true; });
    const FailureException e(0, QString());
    qInstallMessageHandler(previous);
    QVERIFY(!written);
    QVERIFY(e.stack().isEmpty());
    QCOMPARE(e.code(), 0);
}

void tst_FailureMapping::soapErrorsMapBySymbol_data()
{
    QTest::addColumn<int>("soapError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

#define ROW(symbol, code, text) QTest::newRow(#symbol) << int(symbol) << code << QStringLiteral(text)
    ROW(SOAP_EOF, 136, "SOAP_EOF: Unexpected end of file, no input, or timeout while receiving data");
    ROW(SOAP_OK, 0, "SOAP_OK: No error");
    ROW(SOAP_CLI_FAULT, 101, "SOAP_CLI_FAULT: The service returned a client fault (SOAP 1.2 Sender fault)");
    ROW(SOAP_SVR_FAULT, 102, "SOAP_SVR_FAULT: The service returned a server fault (SOAP 1.2 Receiver fault)");
    ROW(SOAP_TAG_MISMATCH, 103, "SOAP_TAG_MISMATCH: An XML element didn't correspond to anything expected");
    ROW(SOAP_TYPE, 104, "SOAP_TYPE: An XML Schema type mismatch");
    ROW(SOAP_SYNTAX_ERROR, 105, "SOAP_SYNTAX_ERROR: An XML syntax error occurred on the input");
    ROW(SOAP_NO_TAG, 106, "SOAP_NO_TAG: Begin of an element expected, but not found");
    ROW(SOAP_IOB, 107, "SOAP_IOB: Array index out of bounds");
    ROW(SOAP_MUSTUNDERSTAND, 108, "SOAP_MUSTUNDERSTAND: An element needs to be ignored that need to be understood");
    ROW(SOAP_NAMESPACE, 109, "SOAP_NAMESPACE: Namespace name mismatch (validation error)");
    ROW(SOAP_FATAL_ERROR, 110, "SOAP_FATAL_ERROR: Internal error");
    ROW(SOAP_FAULT, 111, "SOAP_FAULT: An exception raised by the service");
    ROW(SOAP_NO_METHOD, 112, "SOAP_NO_METHOD: The dispatcher did not find a matching operation for the request");
    ROW(SOAP_NO_DATA, 113, "SOAP_NO_DATA: No data in HTTP message");
    ROW(SOAP_GET_METHOD, 114, "SOAP_GET_METHOD: HTTP GET operation not handled");
    ROW(SOAP_EOM, 115, "SOAP_EOM: Out of memory");
    ROW(SOAP_NULL, 116, "SOAP_NULL: An element was null, while it is not supposed to be null");
    ROW(SOAP_MISSING_ID, 117, "SOAP_MISSING_ID: Element ID missing for an HREF on the input");
    ROW(SOAP_HREF, 118, "SOAP_HREF: Reference to object is incompatible with the object refered to");
    ROW(SOAP_UDP_ERROR, 119, "SOAP_UDP_ERROR: Message too large to store in UDP packet");
    ROW(SOAP_TCP_ERROR, 120, "SOAP_TCP_ERROR: A connection error occured");
    ROW(SOAP_HTTP_ERROR, 121, "SOAP_HTTP_ERROR: An HTTP error occured");
    ROW(SOAP_SSL_ERROR, 122, "SOAP_SSL_ERROR: An SSL error occured");
    ROW(SOAP_ZLIB_ERROR, 123, "SOAP_ZLIB_ERROR: A Zlib error occured");
    ROW(SOAP_PLUGIN_ERROR, 124, "SOAP_PLUGIN_ERROR: Failed to register plugin");
    ROW(SOAP_MIME_ERROR, 125, "SOAP_MIME_ERROR: MIME parsing error");
    ROW(SOAP_DIME_ERROR, 126, "SOAP_DIME_ERROR: DIME parsing error");
    ROW(SOAP_DIME_END, 127, "SOAP_DIME_END: End of DIME error");
    ROW(SOAP_DIME_HREF, 128, "SOAP_DIME_HREF: DIME attachment has no href from SOAP body");
    ROW(SOAP_DIME_MISMATCH, 129, "SOAP_DIME_MISMATCH: DIME version/transmission error");
    ROW(SOAP_VERSIONMISMATCH, 130, "SOAP_VERSIONMISMATCH: SOAP version mismatch or no SOAP message");
    ROW(SOAP_DATAENCODINGUNKNOWN, 131, "SOAP_DATAENCODINGUNKNOWN: SOAP 1.2 DataEncodingUnknown fault");
    ROW(SOAP_REQUIRED, 132, "SOAP_REQUIRED: Attributed required validation error");
    ROW(SOAP_PROHIBITED, 133, "SOAP_PROHIBITED: Attributed prohibited validation error");
    ROW(SOAP_OCCURS, 134, "SOAP_OCCURS: Element minOccurs/maxOccurs validation error");
    ROW(SOAP_LENGTH, 135, "SOAP_LENGTH: Element length validation error");
    // Errors without a code of their own, among them those the older runtime did not have.
    ROW(SOAP_USER_ERROR, 137, "Unknown error");
    ROW(SOAP_PUT_METHOD, 137, "Unknown error");
    ROW(SOAP_PATCH_METHOD, 137, "Unknown error");
    ROW(SOAP_DEL_METHOD, 137, "Unknown error");
    ROW(SOAP_HTTP_METHOD, 137, "Unknown error");
    ROW(SOAP_MOE, 137, "Unknown error");
    ROW(SOAP_HDR, 137, "Unknown error");
    ROW(SOAP_DUPLICATE_ID, 137, "Unknown error");
    ROW(SOAP_MIME_HREF, 137, "Unknown error");
    ROW(SOAP_MIME_END, 137, "Unknown error");
    ROW(SOAP_PATTERN, 137, "Unknown error");
    ROW(SOAP_FD_EXCEEDED, 137, "Unknown error");
    ROW(SOAP_UTF_ERROR, 137, "Unknown error");
    ROW(SOAP_NTLM_ERROR, 137, "Unknown error");
    ROW(SOAP_LEVEL, 137, "Unknown error");
    ROW(SOAP_FIXED, 137, "Unknown error");
    ROW(SOAP_EMPTY, 137, "Unknown error");
    ROW(SOAP_END_TAG, 137, "Unknown error");
    ROW(SOAP_ERR, 137, "Unknown error");
#undef ROW
    QTest::newRow("HTTP 404") << 404 << 137 << "Unknown error";
    QTest::newRow("HTTP 500") << 500 << 137 << "Unknown error";
    QTest::newRow("below SOAP_EOF") << -2 << 137 << "Unknown error";
}

void tst_FailureMapping::soapErrorsMapBySymbol()
{
    QFETCH(int, soapError);
    QFETCH(int, code);
    QFETCH(QString, text);

    const Pairs expected{{code, text}};
    QCOMPARE(pairsOf(SoapCallException(soapError)), expected);
    // The caller's message does not survive: the error's own text replaces it.
    QCOMPARE(pairsOf(SoapCallException(QStringLiteral("Failed when tried to login."), soapError)),
             expected);
    SoapCallException later(SOAP_TCP_ERROR);
    later.setErrorCode(soapError);
    QCOMPARE(pairsOf(later), expected);
}

void tst_FailureMapping::loaderResultsMapByAction_data()
{
    QTest::addColumn<long>("result");
    QTest::addColumn<int>("action");
    QTest::addColumn<Pairs>("pairs");

    const int load = ZslLoadException::Load;
    const int unload = ZslLoadException::Unload;
    const int count = ZslLoadException::GetReferenceCount;
    QTest::newRow("load -13") << -13L << load << Pairs{{2, "Invalid parameter"}};
    QTest::newRow("load -12") << -12L << load << Pairs{{7, "ZSL loader threw an exception"}};
    QTest::newRow("load -9") << -9L << load
                             << Pairs{{3, "Another instance of ZSL loader is already running"}};
    QTest::newRow("load -5") << -5L << load << Pairs{{4, "ZSL host is running but not responding"}};
    QTest::newRow("load -4") << -4L << load << Pairs{{6, "ZSL host process failed to start"}};
    QTest::newRow("load -2") << -2L << load << Pairs{{5, "Cannot find ZSL host process binary"}};
    QTest::newRow("load other") << -1L << load
                                << Pairs{{8, "Unknown error while launching ZSL (code: -1)"}};
    QTest::newRow("load 0") << 0L << load << Pairs{{8, "Unknown error while launching ZSL (code: 0)"}};
    QTest::newRow("unload -13") << -13L << unload << Pairs{{50, "Invalid parameter"}};
    QTest::newRow("unload -12") << -12L << unload << Pairs{{53, "ZSL loader threw an exception"}};
    QTest::newRow("unload -9") << -9L << unload
                               << Pairs{{51, "Another instance of ZSL unload is already running"}};
    QTest::newRow("unload -3") << -3L << unload << Pairs{{52, "ZSL host proccess was not stopped"}};
    QTest::newRow("unload other") << -7L << unload
                                  << Pairs{{54, "Unknown error while unloading ZSL (code: -7)"}};
    QTest::newRow("count -11") << -11L << count << Pairs{{55, "Can not read root port"}};
    QTest::newRow("count -2") << -2L << count << Pairs{{56, "Reference count error"}};
    QTest::newRow("count other")
        << -13L << count << Pairs{{57, "Unknown error while getting ZSL reference count (code: -13)"}};
    QTest::newRow("action outside the three") << -2L << 3 << Pairs{};
}

void tst_FailureMapping::loaderResultsMapByAction()
{
    QFETCH(long, result);
    QFETCH(int, action);
    QFETCH(Pairs, pairs);
    const ZslLoadException e(result, static_cast<ZslLoadException::Action>(action));
    QCOMPARE(pairsOf(e), pairs);
    if (pairs.isEmpty()) {
        QCOMPARE(e.code(), 0);
        QCOMPARE(e.message(), QString());
    }
}

QTEST_GUILESS_MAIN(tst_FailureMapping)
#include "tst_failure_mapping.moc"
