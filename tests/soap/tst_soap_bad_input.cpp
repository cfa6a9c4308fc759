// What another process sends is read by these serializers first. Malformed XML, wrong types,
// numbers out of range, empty values, lying array counts, deep nesting, bad references and
// oversized messages must each end in a gSOAP error code or a documented value: never a crash,
// an unbounded allocation or a hang. The limits are those every context of the project runs with.
#include <QtTest>

#include "SoapContextSetup.h"
#include "SoapTestContext.h"
#include "ZslServiceNames.h"
#include "soapH.h"

namespace {

const char *const kAnyText = "*"; // the read succeeds; its text is not compared

/// Reads a whole message holding a "prt1:GetServiceResponse"; returns the first error met
/// (envelope, message or end) and the ServerURL read.
int readServiceResponse(const std::string &xml, std::string *url)
{
    SoapTestContext in;
    if (in.beginEnvelope(xml))
        return in.error();
    auto *m = soap_get_prt1__GetServiceResponse(in.soap(), nullptr, "prt1:GetServiceResponse", nullptr);
    if (!m)
        return in.error() ? in.error() : SOAP_ERR;
    if (in.endEnvelope())
        return in.error();
    *url = m->ServerURL;
    return SOAP_OK;
}

std::string serviceResponse(const std::string &content)
{
    return SoapTestContext::envelope("<prt1:GetServiceResponse>" + content + "</prt1:GetServiceResponse>");
}

// The start of an envelope whose Body holds `content` and then ends: the input stops there.
std::string envelopeCutAfter(const std::string &content)
{
    const std::string whole = SoapTestContext::envelope("@");
    return whole.substr(0, whole.find('@')) + content;
}

// Every SOAP-encoded array, read on its own as the element "v"; true if the read succeeded.
struct ArrayReader
{
    const char *name;
    bool (*read)(struct soap *);
};

template <class Array, Array *(*get)(struct soap *, Array *, const char *, const char *)> bool readArray(struct soap *soap)
{
    return get(soap, nullptr, "v", nullptr) != nullptr;
}

const ArrayReader arrayReaders[] = {
    {"ArrayOfStrings", readArray<ArrayOfStrings, soap_get_ArrayOfStrings>},
    {"ArrayOfPhoneModelInformation", readArray<ArrayOfPhoneModelInformation, soap_get_ArrayOfPhoneModelInformation>},
    {"ArrayOfDeviceConnections", readArray<ArrayOfDeviceConnections, soap_get_ArrayOfDeviceConnections>},
    {"ArrayOfFirmwareVersions", readArray<ArrayOfFirmwareVersions, soap_get_ArrayOfFirmwareVersions>},
    {"ArrayOfPartialBackupOptions", readArray<ArrayOfPartialBackupOptions, soap_get_ArrayOfPartialBackupOptions>},
    {"ZslArrayOfStrings", readArray<ZslArrayOfStrings, soap_get_ZslArrayOfStrings>},
    {"ZslArrayOfUserGroups", readArray<ZslArrayOfUserGroups, soap_get_ZslArrayOfUserGroups>},
    {"ZslArrayOfSettingsFiles", readArray<ZslArrayOfSettingsFiles, soap_get_ZslArrayOfSettingsFiles>},
    {"ZslArrayOfVariantPackageInfo", readArray<ZslArrayOfVariantPackageInfo, soap_get_ZslArrayOfVariantPackageInfo>},
};

std::string nested(const std::string &open, const std::string &close, int levels)
{
    std::string s;
    s.reserve((open.size() + close.size()) * std::size_t(levels));
    for (int i = 0; i < levels; ++i)
        s += open;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}

} // namespace

class tst_SoapBadInput : public QObject
{
    Q_OBJECT
private slots:
    void malformedXml_data();
    void malformedXml();
    void numberOutOfRangeOrEmpty_data();
    void numberOutOfRangeOrEmpty();
    void wrongXsiType_data();
    void wrongXsiType();
    void arrayCountIsBounded_data();
    void arrayCountIsBounded();
    void itemsWithoutCountAreBounded_data();
    void itemsWithoutCountAreBounded();
    void deepNestingIsBounded_data();
    void deepNestingIsBounded();
    void faultSubcodesNestOnlyToTheLimit_data();
    void faultSubcodesNestOnlyToTheLimit();
    void badReferences_data();
    void badReferences();
    void arrayItemReferringAheadInAFailedMessage_data();
    void arrayItemReferringAheadInAFailedMessage();
    void arrayStaysWholeWhereItsFailureIsSkipped_data();
    void arrayStaysWholeWhereItsFailureIsSkipped();
    void idsAndReferencesAreBounded_data();
    void idsAndReferencesAreBounded();
    void messageLengthIsBounded_data();
    void messageLengthIsBounded();
};

void tst_SoapBadInput::malformedXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("url");

    const std::string good = serviceResponse("<ServerURL>http://u/</ServerURL>");
    const auto row = [](const char *name, const std::string &xml, int error, const std::string &url = std::string()) {
        QTest::newRow(name) << QByteArray(xml.data(), int(xml.size())) << error << QByteArray(url.data(), int(url.size()));
    };
    row("well formed", good, SOAP_OK, "http://u/");
    row("empty input", "", SOAP_EOF);
    row("not XML", "this is not xml", SOAP_EOF);
    row("binary bytes", std::string("\0\1\2\3\xff\xfe<", 7), SOAP_UTF_ERROR);
    row("cut inside the message", good.substr(0, good.find("u/</ServerURL>")), SOAP_EOF);
    row("cut inside the envelope start", good.substr(0, 120), SOAP_EOF);
    row("element never closed", serviceResponse("<ServerURL>u"), SOAP_EOF);
    row("lone ampersand", serviceResponse("<ServerURL>a & b</ServerURL>"), SOAP_EOF);
    row("lone less-than", serviceResponse("<ServerURL>a < b</ServerURL>"), SOAP_EOF);
    row("unbound prefix", SoapTestContext::envelope("<nope:GetServiceResponse/>"), SOAP_SYNTAX_ERROR);
    row("envelope in an unknown namespace",
        "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"urn:not-soap\" xmlns:p=\"" + std::string(ZslServiceNames::PortManager)
            + "\"><e:Body><p:GetServiceResponse/></e:Body></e:Envelope>",
        SOAP_TAG_MISMATCH);
    // gSOAP compares end-tag names only in strict mode, which the project does not use.
    row("end tag of another name", serviceResponse("<ServerURL>u</Other>"), SOAP_OK, "u");
    // No document type is processed: entities are not expanded, so nothing can multiply.
    const std::string entities = serviceResponse("<ServerURL>&b;&b;&b;</ServerURL>");
    row("document type with entities",
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
            + entities.substr(entities.find("<SOAP-ENV:Envelope")),
        SOAP_OK, "\x7f\x7f\x7f");
    // gSOAP reads an entity it does not know as the character 0x7F.
    row("unknown entity", serviceResponse("<ServerURL>a&bogus;b</ServerURL>"), SOAP_OK, "a\x7f" "b");
    row("reference to NUL", serviceResponse("<ServerURL>a&#0;b</ServerURL>"), SOAP_OK, kAnyText);
    row("reference beyond Unicode", serviceResponse("<ServerURL>&#x110000;&#99999999999;</ServerURL>"), SOAP_OK, kAnyText);
    // Bytes that are not UTF-8 are taken as Latin-1: what is stored is still valid UTF-8.
    row("invalid UTF-8", serviceResponse("<ServerURL>a\xc3\x28\xff</ServerURL>"), SOAP_OK, "a\xc3\x83(\xc3\xbf");
    row("CDATA", serviceResponse("<ServerURL><![CDATA[a<b]]></ServerURL>"), SOAP_OK, "a<b");
    row("comment and processing instruction", serviceResponse("<!-- c --><?pi x?><ServerURL>u</ServerURL>"), SOAP_OK, "u");
    row("markup inside a string", serviceResponse("<ServerURL>a<b>c</b>d</ServerURL>"), SOAP_OK, "a<b>c</b>d");
    row("attribute without quotes", serviceResponse("<ServerURL a=b>u</ServerURL>"), SOAP_OK, kAnyText);
    row("very long element name",
        serviceResponse("<" + std::string(5000, 'R') + ">x</" + std::string(5000, 'R') + "><ServerURL>u</ServerURL>"),
        SOAP_OK, "u");
    row("very long attribute", serviceResponse("<ServerURL a=\"" + std::string(100000, 'x') + "\">u</ServerURL>"), SOAP_OK,
        "u");
    row("very long id", serviceResponse("<ServerURL id=\"" + std::string(100000, 'x') + "\">u</ServerURL>"), SOAP_OK, "u");
    row("two envelopes", good + good, SOAP_OK, "http://u/");
}

void tst_SoapBadInput::malformedXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, error);
    QFETCH(QByteArray, url);
    std::string read;
    QCOMPARE(readServiceResponse(xml.toStdString(), &read), error);
    if (error == SOAP_OK && url != kAnyText)
        QCOMPARE(QByteArray(read.data(), int(read.size())), url);
}

void tst_SoapBadInput::numberOutOfRangeOrEmpty_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("value");
    // xsd:long is 32 bits wide here, as xsd:int is.
    QTest::newRow("largest") << "<Result>2147483647</Result>" << SOAP_OK << 2147483647;
    QTest::newRow("smallest") << "<Result>-2147483648</Result>" << SOAP_OK << int(-2147483647 - 1);
    QTest::newRow("plus sign") << "<Result>+5</Result>" << SOAP_OK << 5;
    QTest::newRow("one past the largest") << "<Result>2147483648</Result>" << SOAP_TYPE << 0;
    QTest::newRow("one past the smallest") << "<Result>-2147483649</Result>" << SOAP_TYPE << 0;
    QTest::newRow("2^32, wrapping to 0") << "<Result>4294967296</Result>" << SOAP_TYPE << 0;
    QTest::newRow("twenty digits") << "<Result>99999999999999999999</Result>" << SOAP_TYPE << 0;
    QTest::newRow("exponent") << "<Result>1e3</Result>" << SOAP_TYPE << 0;
    QTest::newRow("hexadecimal") << "<Result>0x10</Result>" << SOAP_TYPE << 0;
    QTest::newRow("two numbers") << "<Result>7 7</Result>" << SOAP_TYPE << 0;
    QTest::newRow("full-width digit") << "<Result>\xef\xbc\x97</Result>" << SOAP_TYPE << 0;
    // gSOAP 2.8 refuses an empty number (the older generator read 0).
    QTest::newRow("empty") << "<Result></Result>" << SOAP_EMPTY << 0;
    QTest::newRow("self-closed") << "<Result/>" << SOAP_EMPTY << 0;
    QTest::newRow("nil") << "<Result xsi:nil=\"true\"/>" << SOAP_EMPTY << 0;
    QTest::newRow("missing") << "" << SOAP_OK << 0;
}

void tst_SoapBadInput::numberOutOfRangeOrEmpty()
{
    QFETCH(QString, result);
    QFETCH(int, error);
    QFETCH(int, value);
    // The same text in an xsd:long response and in an xsd:int member read by position.
    {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<dwn1:LoginResponse>" + result.toStdString() + "</dwn1:LoginResponse>"), SOAP_OK);
        auto *m = soap_get_dwn1__LoginResponse(in.soap(), nullptr, "dwn1:LoginResponse", nullptr);
        QCOMPARE(in.error(), error);
        if (error == SOAP_OK) {
            QVERIFY(m);
            QCOMPARE(m->Result, value);
        }
    }
    if (!result.isEmpty()) {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<omsiclient20:actionFailed><a>x</a>" + result.toStdString() + "<c>d</c>"
                                  "</omsiclient20:actionFailed>"),
                 SOAP_OK);
        auto *m = soap_get_omsiclient20__actionFailed(in.soap(), nullptr, "omsiclient20:actionFailed", nullptr);
        QCOMPARE(in.error(), error);
        if (error == SOAP_OK) {
            QVERIFY(m);
            QCOMPARE(m->_resultCode, value);
        }
    }
}

void tst_SoapBadInput::wrongXsiType_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("error");
    QTest::newRow("string") << "<Result xsi:type=\"xsd:string\">1</Result>" << SOAP_TYPE;
    QTest::newRow("boolean") << "<Result xsi:type=\"xsd:boolean\">1</Result>" << SOAP_TYPE;
    QTest::newRow("unsigned") << "<Result xsi:type=\"xsd:unsignedInt\">1</Result>" << SOAP_TYPE;
    QTest::newRow("class") << "<Result xsi:type=\"ct1:ZslUserGroup\">1</Result>" << SOAP_TYPE;
    QTest::newRow("array") << "<Result xsi:type=\"SOAP-ENC:Array\">1</Result>" << SOAP_TYPE;
    QTest::newRow("own type") << "<Result xsi:type=\"xsd:long\">1</Result>" << SOAP_OK;
    QTest::newRow("narrower type") << "<Result xsi:type=\"xsd:short\">1</Result>" << SOAP_OK;
}

void tst_SoapBadInput::wrongXsiType()
{
    QFETCH(QString, result);
    QFETCH(int, error);
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<dwn1:LoginResponse>" + result.toStdString() + "</dwn1:LoginResponse>"), SOAP_OK);
    auto *m = soap_get_dwn1__LoginResponse(in.soap(), nullptr, "dwn1:LoginResponse", nullptr);
    QCOMPARE(in.error(), error);
    QCOMPARE(m != nullptr, error == SOAP_OK);
}

void tst_SoapBadInput::arrayCountIsBounded_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("size");
    const int maxOccurs = int(ZslSoap::MaxOccurs);
    // A count is trusted up to the limit: storage for it is allocated before the first item.
    QTest::newRow("larger than the items, within the limit") << QString::number(maxOccurs) << SOAP_OK << maxOccurs;
    QTest::newRow("one past the limit") << QString::number(maxOccurs + 1) << SOAP_OCCURS << 0;
    QTest::newRow("largest int") << "2147483647" << SOAP_OCCURS << 0;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << SOAP_OCCURS << 0;
    QTest::newRow("negative") << "-1" << SOAP_OCCURS << 0;
    QTest::newRow("2^32-1, negative as int") << "4294967295" << SOAP_OCCURS << 0;
    // A count that is no number reads as 0: the items are dropped, nothing is allocated.
    QTest::newRow("not a number") << "abc" << SOAP_OK << 0;
    QTest::newRow("no digits") << "" << SOAP_OK << 0;
}

void tst_SoapBadInput::arrayCountIsBounded()
{
    QFETCH(QString, count);
    QFETCH(int, error);
    QFETCH(int, size);
    for (const char *type : {"xsd:string", "ct1:ZslUserGroup"}) {
        SoapTestContext in;
        const std::string items = std::string(type) == "xsd:string" ? "<i>a</i><i>b</i>" : "<i><Name>a</Name></i><i/>";
        QCOMPARE(in.beginFragment("<v SOAP-ENC:arrayType=\"" + std::string(type) + "[" + count.toStdString() + "]\">"
                                  + items + "</v>"),
                 SOAP_OK);
        int itemsRead = -1;
        if (std::string(type) == "xsd:string") {
            auto *a = soap_get_ZslArrayOfStrings(in.soap(), nullptr, "v", nullptr);
            if (a)
                itemsRead = a->__size;
        } else {
            auto *a = soap_get_ZslArrayOfUserGroups(in.soap(), nullptr, "v", nullptr);
            if (a)
                itemsRead = a->__size;
        }
        QCOMPARE(in.error(), error);
        if (error == SOAP_OK)
            QCOMPARE(itemsRead, size);
        else
            QCOMPARE(itemsRead, -1);
    }
}

void tst_SoapBadInput::itemsWithoutCountAreBounded_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("error");
    const int maxOccurs = int(ZslSoap::MaxOccurs);
    QTest::newRow("below the limit") << maxOccurs - 1 << SOAP_OK;
    QTest::newRow("past the limit") << maxOccurs + 2 << SOAP_OCCURS;
}

void tst_SoapBadInput::itemsWithoutCountAreBounded()
{
    // Without a count the items are counted as they come, up to the limit.
    QFETCH(int, items);
    QFETCH(int, error);
    std::string list;
    list.reserve(std::size_t(items) * 4);
    for (int i = 0; i < items; ++i)
        list += "<i/>";
    {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<v>" + list + "</v>"), SOAP_OK);
        auto *a = soap_get_ZslArrayOfStrings(in.soap(), nullptr, "v", nullptr);
        QCOMPARE(in.error(), error);
        if (error == SOAP_OK)
            QCOMPARE(a->__size, items);
    }
    {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<v>" + list + "</v>"), SOAP_OK);
        auto *a = soap_get_ZslArrayOfUserGroups(in.soap(), nullptr, "v", nullptr);
        QCOMPARE(in.error(), error);
        if (error == SOAP_OK)
            QCOMPARE(a->__size, items);
    }
}

void tst_SoapBadInput::deepNestingIsBounded_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("url");
    const int deep = 100000;
    const auto row = [](const char *name, const std::string &xml, int error, const char *url = "") {
        QTest::newRow(name) << QString::fromStdString(xml) << error << QString(url);
    };
    // An unknown element is skipped without descending into it.
    row("deep unknown element", serviceResponse(nested("<n>", "</n>", deep) + "<ServerURL>u</ServerURL>"), SOAP_OK, "u");
    // Unknown elements with ids are read through the registry, one level of calls per level of
    // nesting; past the nesting limit they are skipped instead. Without the limit this nesting
    // exhausts the stack.
    std::string withIds;
    for (int i = 0; i < deep; ++i)
        withIds += "<x id=\"_" + std::to_string(i + 1) + "\" xsi:type=\"ct1:ZslUserGroup\">";
    for (int i = 0; i < deep; ++i)
        withIds += "</x>";
    row("deep elements with ids", serviceResponse(withIds + "<ServerURL>u</ServerURL>"), SOAP_OK, "u");
    row("deep and never closed", serviceResponse(nested("<n>", "", deep)), SOAP_EOF);
}

void tst_SoapBadInput::deepNestingIsBounded()
{
    QFETCH(QString, xml);
    QFETCH(int, error);
    QFETCH(QString, url);
    std::string read;
    QCOMPARE(readServiceResponse(xml.toStdString(), &read), error);
    if (error == SOAP_OK)
        QCOMPARE(QString::fromStdString(read), url);
}

void tst_SoapBadInput::faultSubcodesNestOnlyToTheLimit_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("error");
    // Fault subcodes are read recursively, one level per subcode: the nesting limit ends them.
    QTest::newRow("within the limit") << 20 << SOAP_OK;
    QTest::newRow("past the limit") << int(ZslSoap::MaxNestingLevel) << SOAP_LEVEL;
    QTest::newRow("far past the limit") << 100000 << SOAP_LEVEL;
}

void tst_SoapBadInput::faultSubcodesNestOnlyToTheLimit()
{
    QFETCH(int, levels);
    QFETCH(int, error);
    SoapTestContext in;
    QCOMPARE(in.beginEnvelope("<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
                              "<e:Body><e:Fault><e:Code><e:Value>e:Sender</e:Value>"
                              + nested("<e:Subcode><e:Value>e:X</e:Value>", "</e:Subcode>", levels)
                              + "</e:Code></e:Fault></e:Body></e:Envelope>"),
             SOAP_OK);
    soap_getfault(in.soap());
    QCOMPARE(in.error(), error);
}

void tst_SoapBadInput::badReferences_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("error");
    const std::string message = "<omsiclient20:phoneConnected><a>s</a><b href=\"#_1\"/></omsiclient20:phoneConnected>";
    QTest::newRow("target missing") << QString::fromStdString(message) << SOAP_MISSING_ID;
    QTest::newRow("target twice") << QString::fromStdString(message + "<id id=\"_1\"><description>a</description></id>"
                                                                      "<id id=\"_1\"><description>b</description></id>")
                                  << SOAP_DUPLICATE_ID;
    QTest::newRow("target of another type")
        << QString::fromStdString("<omsimodule20:getUsageInfo><a>s</a><b>d</b><c id=\"_1\"><MEID>1</MEID></c><d>x</d>"
                                  "</omsimodule20:getUsageInfo>"
                                  + message)
        << SOAP_HREF;
    QTest::newRow("references in a circle")
        << QString::fromStdString(message + "<id id=\"_1\" href=\"#_2\"/><id id=\"_2\" href=\"#_1\"/>") << SOAP_HREF;
    QTest::newRow("value referring to itself") << "<dwn1:Logout href=\"#_1\"/><id id=\"_1\" href=\"#_1\"/>" << SOAP_HREF;
    QTest::newRow("string references in a circle")
        << "<dwn1:Logout><SessionID href=\"#_1\"/></dwn1:Logout><id id=\"_1\" href=\"#_2\"/><id id=\"_2\" href=\"#_1\"/>"
        << SOAP_HREF;
    QTest::newRow("attachment reference") << "<omsiclient20:getSettingsResult><a>x</a><b href=\"cid:x\"/>"
                                             "</omsiclient20:getSettingsResult>"
                                          << SOAP_DIME_HREF;
}

void tst_SoapBadInput::badReferences()
{
    // Every message here is read by the registry, as an independent element would be; the error
    // comes from the read or, for references left open, from the end of the message.
    QFETCH(QString, body);
    QFETCH(int, error);
    SoapTestContext in;
    QCOMPARE(in.beginFragment(body.toStdString()), SOAP_OK);
    int failed = SOAP_OK;
    for (int type = 0; !failed && soap_peek_element(in.soap()) == SOAP_OK;) {
        if (!soap_getelement(in.soap(), nullptr, &type) || soap_getindependent(in.soap()))
            failed = in.error();
    }
    if (!failed) {
        in.soap()->error = SOAP_OK;
        failed = in.endEnvelope();
    }
    QCOMPARE(failed, error);
}

void tst_SoapBadInput::arrayItemReferringAheadInAFailedMessage_data()
{
    // An array without a count is read item by item into slots of a growing block; an item that
    // refers ahead (href to an id yet to come) leaves its slot's address with the runtime, which
    // updates it when the block is copied into place. When that item is the last one and the
    // message fails in it, the slot must still exist: the runtime follows the address into it.
    QTest::addColumn<int>("array");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("error");
    const struct
    {
        const char *name;
        std::string input;
        int error;
    } shapes[] = {
        {"message ends inside the item", envelopeCutAfter("<v><i/><i href=\"#_1\">"), SOAP_EOF},
        {"message ends inside the only item", envelopeCutAfter("<v><i href=\"#_1\">"), SOAP_EOF},
        {"item's end tag is broken",
         SoapTestContext::envelope("<v><i/><i href=\"#_1\"></i x></v><t id=\"_1\"/>"), SOAP_SYNTAX_ERROR},
        {"message ends after the item", envelopeCutAfter("<v><i/><i href=\"#_1\"/>"), SOAP_EOF},
    };
    for (int a = 0; a < int(std::size(arrayReaders)); ++a)
        for (const auto &shape : shapes)
            QTest::addRow("%s, %s", arrayReaders[a].name, shape.name)
                << a << QString::fromStdString(shape.input) << shape.error;
}

void tst_SoapBadInput::arrayItemReferringAheadInAFailedMessage()
{
    QFETCH(int, array);
    QFETCH(QString, input);
    QFETCH(int, error);
    SoapTestContext in;
    QCOMPARE(in.beginEnvelope(input.toStdString()), SOAP_OK);
    QVERIFY(!arrayReaders[array].read(in.soap()));
    QCOMPARE(in.error(), error);
}

void tst_SoapBadInput::arrayStaysWholeWhereItsFailureIsSkipped_data()
{
    // An unknown element with an id is read by the registry, and a failure inside it is skipped:
    // the message reads on, and a member that refers to the element gets what was read of it.
    // That array must be whole: its storage holds its count of items. Each row is read as an
    // array of strings and as an array of structures; in `target`, %t stands for the item type
    // and %a for an item's content "a".
    QTest::addColumn<QString>("target"); // the element the array member refers to
    QTest::addColumn<QString>("after");  // what follows the message
    QTest::addColumn<int>("size");
    QTest::newRow("item fails after its reference")
        << "<t id=\"_2\"><i>%a</i><i href=\"#_3\"></i x></t>" << "<s id=\"_3\" xsi:type=\"%t\">late</s>" << 1;
    QTest::newRow("only item fails after its reference")
        << "<t id=\"_2\"><i href=\"#_3\"></i x></t>" << "<s id=\"_3\" xsi:type=\"%t\">late</s>" << 0;
    QTest::newRow("count past the limit")
        << "<t id=\"_2\" SOAP-ENC:arrayType=\"%t[" + QString::number(ZslSoap::MaxOccurs + 1) + "]\"><i>%a</i></t>"
        << "" << 0;
    QTest::newRow("negative count") << "<t id=\"_2\" SOAP-ENC:arrayType=\"%t[-5]\"><i>%a</i></t>" << "" << 0;
}

void tst_SoapBadInput::arrayStaysWholeWhereItsFailureIsSkipped()
{
    QFETCH(QString, target);
    QFETCH(QString, after);
    QFETCH(int, size);
    const auto filled = [&](const QString &text, const char *type, const char *item) {
        return QString(text).replace("%t", QLatin1String(type)).replace("%a", QLatin1String(item)).toStdString();
    };
    {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<oee1:GetPhoneModelInfoAsyncResult><ActionId>a</ActionId><PhoneModelInformation>"
                                  "<modelName>m</modelName><connectionHardware href=\"#_2\"/>"
                                  + filled(target, "xsd:string", "a")
                                  + "</PhoneModelInformation></oee1:GetPhoneModelInfoAsyncResult>"
                                  + filled(after, "xsd:string", "a")),
                 SOAP_OK);
        auto *m = soap_get_oee1__GetPhoneModelInfoAsyncResult(in.soap(), nullptr, "oee1:GetPhoneModelInfoAsyncResult",
                                                              nullptr);
        QVERIFY(m);
        QCOMPARE(in.endEnvelope(), SOAP_OK);
        const ArrayOfStrings *hardware = m->PhoneModelInformation->connectionHardware;
        QVERIFY(hardware);
        QCOMPARE(hardware->__size, size);
        if (size > 0) {
            QVERIFY(hardware->__ptr);
            QCOMPARE(hardware->__ptr[0], std::string("a"));
        }
    }
    {
        SoapTestContext in;
        QCOMPARE(in.beginFragment("<omsiclient20:getPhoneInfoResult><a>a</a><b><partialBackupOptions href=\"#_2\"/>"
                                  + filled(target, "omsitypes20:PartialBackupOption", "<optionID>a</optionID>")
                                  + "</b></omsiclient20:getPhoneInfoResult>"
                                  + filled(after, "omsitypes20:PartialBackupOption", "<optionID>a</optionID>")),
                 SOAP_OK);
        auto *m = soap_get_omsiclient20__getPhoneInfoResult(in.soap(), nullptr, "omsiclient20:getPhoneInfoResult",
                                                            nullptr);
        QVERIFY(m);
        QCOMPARE(in.endEnvelope(), SOAP_OK);
        const ArrayOfPartialBackupOptions *options = m->_phoneInformation->partialBackupOptions;
        QVERIFY(options);
        QCOMPARE(options->__size, size);
        if (size > 0) {
            QVERIFY(options->__ptr && options->__ptr[0]);
            QCOMPARE(options->__ptr[0]->optionID, std::string("a"));
        }
    }
}

void tst_SoapBadInput::idsAndReferencesAreBounded_data()
{
    // A list of strings whose items all refer ahead to values that follow the message: an id and
    // a reference for every item. The count is taken as input arrives, so a message past the
    // limit is refused as soon as it has passed it, before its references are resolved.
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("withIds"); // false: the references stay open
    QTest::addColumn<int>("error");
    const int limit = int(ZslSoap::MaxReferences);
    QTest::newRow("at the limit") << limit / 2 << true << SOAP_OK;
    QTest::newRow("one item past the limit") << limit / 2 + 1 << true << SOAP_OCCURS;
    QTest::newRow("ten times the limit") << limit * 5 << true << SOAP_OCCURS;
    QTest::newRow("past the limit, targets missing") << limit << false << SOAP_OCCURS;
    // Ids alone count too: each unknown element with an id is read and kept. (A message may go
    // past the limit by one buffer of input before the count is taken again.)
    QTest::newRow("ids alone at the limit") << -limit << true << SOAP_OK;
    QTest::newRow("ids alone past the limit") << -2 * limit << true << SOAP_OCCURS;
}

void tst_SoapBadInput::idsAndReferencesAreBounded()
{
    QFETCH(int, items);
    QFETCH(bool, withIds);
    QFETCH(int, error);
    std::string list;
    std::string targets;
    for (int i = 0; i < std::abs(items); ++i) {
        if (items > 0)
            list += "<i href=\"#s" + std::to_string(i) + "\"/>";
        if (withIds)
            targets += "<s id=\"s" + std::to_string(i) + "\" xsi:type=\"xsd:string\">v" + std::to_string(i) + "</s>";
    }
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<dwe1:GetListOfTplFilesResult><SessionID>s</SessionID><TplList>" + list
                              + "</TplList></dwe1:GetListOfTplFilesResult>" + targets),
             SOAP_OK);
    auto *m = soap_get_dwe1__GetListOfTplFilesResult(in.soap(), nullptr, "dwe1:GetListOfTplFilesResult", nullptr);
    const int read = m ? in.endEnvelope() : in.error();
    QCOMPARE(read, error);
    if (error == SOAP_OK && items > 0) {
        QCOMPARE(m->TplList->__size, items);
        QCOMPARE(m->TplList->__ptr[items - 1], "v" + std::to_string(items - 1));
    }
}

void tst_SoapBadInput::messageLengthIsBounded_data()
{
    QTest::addColumn<qlonglong>("length");
    QTest::addColumn<int>("error");
    const auto limit = qlonglong(ZslSoap::MaxMessageLength);
    QTest::newRow("just below the limit") << limit - 4096 << SOAP_OK;
    QTest::newRow("past the limit") << limit + 1 << SOAP_EOF;
}

void tst_SoapBadInput::messageLengthIsBounded()
{
    QFETCH(qlonglong, length);
    QFETCH(int, error);
    const std::string head = serviceResponse("<ServerURL>");
    const std::string tail = "</ServerURL></prt1:GetServiceResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    std::string xml = head.substr(0, head.find("<ServerURL>") + 11);
    xml += std::string(std::size_t(length) - xml.size() - tail.size(), 'u');
    xml += tail;
    QCOMPARE(qlonglong(xml.size()), length);
    std::string read;
    QCOMPARE(readServiceResponse(xml, &read), error);
}

QTEST_APPLESS_MAIN(tst_SoapBadInput)
#include "tst_soap_bad_input.moc"
