// Values reached more than once (SOAP 1.1 multi-reference): written once, after the message, as
// an independent element "id" with id="_N" that every place refers to by href="#_N", and read
// back as one object, whether the reference comes before its target or after it.
#include <QtTest>

#include "SoapTestContext.h"
#include "soapH.h"

#include <functional>
#include <regex>

namespace {

struct SharedCase
{
    const char *name;
    const char *independentType; ///< the xsi:type of the one independent element
    /// Writes a message in which one value is reached twice; returns the XML.
    std::function<std::string(SoapTestContext &)> write;
    /// Reads it back from the context; true when both places hold one object with its values.
    std::function<bool(struct soap *)> readBack;
};

/// Writes "omsiclient20:getAllPhoneModelsResult" holding the two models.
std::string writeModels(SoapTestContext &ctx, omsitypes20__PhoneModelInformation &a, omsitypes20__PhoneModelInformation &b)
{
    omsitypes20__PhoneModelInformation *items[2] = {&a, &b};
    ArrayOfPhoneModelInformation models;
    models.__ptr = items;
    models.__size = 2;
    omsiclient20__getAllPhoneModelsResult m;
    soap_default_omsiclient20__getAllPhoneModelsResult(ctx.soap(), &m);
    m._result = &models;
    return ctx.writeEnvelope(
        [&](struct soap *s) { soap_serialize_omsiclient20__getAllPhoneModelsResult(s, &m); },
        [&](struct soap *s) {
            return soap_put_omsiclient20__getAllPhoneModelsResult(s, &m, "omsiclient20:getAllPhoneModelsResult", "");
        });
}

/// Reads the message that writeModels() writes; both models, or two nulls.
std::pair<omsitypes20__PhoneModelInformation *, omsitypes20__PhoneModelInformation *> readModels(struct soap *s)
{
    auto *m = soap_get_omsiclient20__getAllPhoneModelsResult(s, nullptr, "omsiclient20:getAllPhoneModelsResult", nullptr);
    if (!m || !m->_result || m->_result->__size != 2 || !m->_result->__ptr[0] || !m->_result->__ptr[1])
        return {nullptr, nullptr};
    return {m->_result->__ptr[0], m->_result->__ptr[1]};
}

const std::vector<SharedCase> &sharedCases()
{
    static const std::vector<SharedCase> cases = {
        {"class reached from a member and from an array item", "omsitypes20:FirmwareVersion",
         [](SoapTestContext &ctx) {
             omsitypes20__FirmwareVersion version;
             version.version = "1.2";
             omsitypes20__FirmwareVersion *items[1] = {&version};
             ArrayOfFirmwareVersions versions;
             versions.__ptr = items;
             versions.__size = 1;
             omsitypes20__PhoneInformation phone;
             phone.firmwareVersion = &version;
             omsitypes20__UpdateInformation update;
             update.firmwareVersions = &versions;
             omsiclient20__getPhoneInfoResult m;
             soap_default_omsiclient20__getPhoneInfoResult(ctx.soap(), &m);
             m._phoneInformation = &phone;
             m._updateInformation = &update;
             return ctx.writeEnvelope(
                 [&](struct soap *s) { soap_serialize_omsiclient20__getPhoneInfoResult(s, &m); },
                 [&](struct soap *s) {
                     return soap_put_omsiclient20__getPhoneInfoResult(s, &m, "omsiclient20:getPhoneInfoResult", "");
                 });
         },
         [](struct soap *s) {
             auto *m = soap_get_omsiclient20__getPhoneInfoResult(s, nullptr, "omsiclient20:getPhoneInfoResult", nullptr);
             return m && m->_phoneInformation && m->_updateInformation && m->_updateInformation->firmwareVersions
                 && m->_updateInformation->firmwareVersions->__size == 1
                 && m->_phoneInformation->firmwareVersion == m->_updateInformation->firmwareVersions->__ptr[0]
                 && m->_phoneInformation->firmwareVersion->version == "1.2";
         }},
        {"class shared by two array items", "omsitypes20:FunctionSupport",
         [](SoapTestContext &ctx) {
             omsitypes20__FunctionSupport functions;
             functions.backupSupported = true;
             omsitypes20__PhoneModelInformation a, b;
             a.modelName = "a";
             b.modelName = "b";
             a.supportedFunctions = b.supportedFunctions = &functions;
             return writeModels(ctx, a, b);
         },
         [](struct soap *s) {
             const auto [a, b] = readModels(s);
             return a && a->modelName == "a" && b->modelName == "b" && a->supportedFunctions
                 && a->supportedFunctions == b->supportedFunctions && a->supportedFunctions->backupSupported;
         }},
        {"array shared by two classes", "SOAP-ENC:Array",
         [](SoapTestContext &ctx) {
             std::string cables[2] = {"usb", "bt"};
             ArrayOfStrings hardware;
             hardware.__ptr = cables;
             hardware.__size = 2;
             omsitypes20__PhoneModelInformation a, b;
             a.connectionHardware = b.connectionHardware = &hardware;
             return writeModels(ctx, a, b);
         },
         [](struct soap *s) {
             const auto [a, b] = readModels(s);
             return a && a->connectionHardware && a->connectionHardware == b->connectionHardware
                 && a->connectionHardware->__size == 2 && a->connectionHardware->__ptr[0] == "usb"
                 && a->connectionHardware->__ptr[1] == "bt";
         }},
        {"one item twice in an array", "ct1:ZslUserGroup",
         [](SoapTestContext &ctx) {
             ct1__ZslUserGroup group;
             group.Name = "g";
             group.AuthenticationNeeded = 1;
             ct1__ZslUserGroup *items[2] = {&group, &group};
             ZslArrayOfUserGroups groups;
             groups.__ptr = items;
             groups.__size = 2;
             dwe1__GetUserGroupsResult m;
             soap_default_dwe1__GetUserGroupsResult(ctx.soap(), &m);
             m.UserGroups = &groups;
             return ctx.writeEnvelope(
                 [&](struct soap *s) { soap_serialize_dwe1__GetUserGroupsResult(s, &m); },
                 [&](struct soap *s) { return soap_put_dwe1__GetUserGroupsResult(s, &m, "dwe1:GetUserGroupsResult", ""); });
         },
         [](struct soap *s) {
             auto *m = soap_get_dwe1__GetUserGroupsResult(s, nullptr, "dwe1:GetUserGroupsResult", nullptr);
             return m && m->UserGroups && m->UserGroups->__size == 2 && m->UserGroups->__ptr[0]
                 && m->UserGroups->__ptr[0] == m->UserGroups->__ptr[1] && m->UserGroups->__ptr[0]->Name == "g"
                 && m->UserGroups->__ptr[0]->AuthenticationNeeded == 1;
         }},
    };
    return cases;
}

} // namespace

class tst_SoapMultiRef : public QObject
{
    Q_OBJECT
private slots:
    void sharedValueIsWrittenOnceAndReadAsOneObject_data();
    void sharedValueIsWrittenOnceAndReadAsOneObject();
    void referenceIsResolvedBeforeOrAfterItsTarget_data();
    void referenceIsResolvedBeforeOrAfterItsTarget();
    void valueReachedOnceIsWrittenInPlace();
};

void tst_SoapMultiRef::sharedValueIsWrittenOnceAndReadAsOneObject_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < sharedCases().size(); ++i)
        QTest::newRow(sharedCases()[i].name) << int(i);
}

void tst_SoapMultiRef::sharedValueIsWrittenOnceAndReadAsOneObject()
{
    QFETCH(int, index);
    const SharedCase &c = sharedCases()[std::size_t(index)];
    SoapTestContext out;
    const std::string xml = c.write(out);
    QVERIFY2(!xml.empty(), "write failed");
    const std::string body = SoapTestContext::bodyContent(xml);

    // One independent element "id", after the message element, typed, with id="_N" ...
    const std::regex independent("<id id=\"_(\\d+)\" xsi:type=\"([^\"]+)\"");
    std::smatch match;
    QVERIFY2(std::regex_search(body, match, independent), body.c_str());
    const std::string n = match[1];
    QCOMPARE(QString::fromStdString(match[2]), QString(c.independentType));
    const std::string message = body.substr(1, body.find_first_of(" />") - 1);
    const std::string before = body.substr(0, std::size_t(match.position(0)));
    QVERIFY2(before.size() > message.size() + 3
                 && before.compare(before.size() - message.size() - 3, std::string::npos, "</" + message + ">") == 0,
             "the independent element follows the message element");
    const auto count = [&body](const std::string &what) {
        std::size_t k = 0;
        for (auto pos = body.find(what); pos != std::string::npos; pos = body.find(what, pos + 1))
            ++k;
        return k;
    };
    QCOMPARE(count("<id "), std::size_t(1));
    QCOMPARE(count(" id=\"_"), std::size_t(1));
    // ... and both places refer to it with an empty element.
    QCOMPARE(count(" href=\"#_" + n + "\"/>"), std::size_t(2));

    SoapTestContext in;
    QCOMPARE(in.beginEnvelope(xml), SOAP_OK);
    QVERIFY(c.readBack(in.soap()));
    QCOMPARE(in.endEnvelope(), SOAP_OK);
}

void tst_SoapMultiRef::referenceIsResolvedBeforeOrAfterItsTarget_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");

    // Forward references: the target follows the message as an independent element.
    QTest::newRow("class pointer") << "<omsiclient20:phoneConnected><a>s</a><b href=\"#_7\"/></omsiclient20:phoneConnected>"
                                      "<id id=\"_7\"><deviceConnectionId>d</deviceConnectionId>"
                                      "<phoneConnected>true</phoneConnected></id>"
                                   << "phoneConnected";
    QTest::newRow("string by value") << "<dwn1:Logout><SessionID href=\"#_3\"/></dwn1:Logout><id id=\"_3\">s</id>"
                                     << "Logout";
    QTest::newRow("number by value") << "<dwn1:LogoutResponse><Result href=\"#_3\"/></dwn1:LogoutResponse>"
                                        "<id id=\"_3\" xsi:type=\"xsd:long\">6</id>"
                                     << "LogoutResponse";
    QTest::newRow("base64 by value")
        << "<omsiclient20:getSettingsResult><a>x</a><b href=\"#_2\"/></omsiclient20:getSettingsResult><id id=\"_2\">QUJD</id>"
        << "getSettingsResult";
    QTest::newRow("the message itself") << "<dwn1:Logout href=\"#_1\"/><id id=\"_1\"><SessionID>s</SessionID></id>"
                                        << "Logout";
    QTest::newRow("array item, counted array")
        << "<dwe1:GetUserGroupsResult><UserGroups SOAP-ENC:arrayType=\"ct1:ZslUserGroup[2]\"><item href=\"#_4\"/>"
           "<item><Name>b</Name></item></UserGroups></dwe1:GetUserGroupsResult><id id=\"_4\"><Name>a</Name></id>"
        << "GetUserGroupsResult";
    // Without a count the items are collected first and moved to their final storage; the
    // reference must follow them there.
    QTest::newRow("array item, uncounted array")
        << "<dwe1:GetUserGroupsResult><UserGroups><item href=\"#_4\"/><item><Name>b</Name></item></UserGroups>"
           "</dwe1:GetUserGroupsResult><id id=\"_4\"><Name>a</Name></id>"
        << "GetUserGroupsResult";
    QTest::newRow("string item, uncounted array")
        << "<dwe1:GetListOfTplFilesResult><TplList><item href=\"#_4\"/><item>b</item></TplList>"
           "</dwe1:GetListOfTplFilesResult><id id=\"_4\">a</id>"
        << "GetListOfTplFilesResult";
    QTest::newRow("array object")
        << "<dwe1:GetListOfTplFilesResult><TplList href=\"#_9\"/></dwe1:GetListOfTplFilesResult>"
           "<id id=\"_9\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[2]\"><item>a</item><item>b</item></id>"
        << "GetListOfTplFilesResult";
    // A backward reference: the target stands in place, with an id, before the reference.
    QTest::newRow("backward reference")
        << "<dwe1:GetUserGroupsResult><UserGroups SOAP-ENC:arrayType=\"ct1:ZslUserGroup[2]\">"
           "<item id=\"_4\"><Name>a</Name></item><item href=\"#_4\"/></UserGroups></dwe1:GetUserGroupsResult>"
        << "GetUserGroupsResultSame";
    // An element that no member takes but that carries an id is still read, for references.
    QTest::newRow("target inside the message")
        << "<dwe1:GetUserGroupsResult><UserGroups SOAP-ENC:arrayType=\"ct1:ZslUserGroup[2]\"><item href=\"#_4\"/>"
           "<item><Name>b</Name></item></UserGroups><extra id=\"_4\"><Name>a</Name></extra></dwe1:GetUserGroupsResult>"
        << "GetUserGroupsResult";
}

void tst_SoapMultiRef::referenceIsResolvedBeforeOrAfterItsTarget()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    SoapTestContext in;
    QCOMPARE(in.beginFragment(body.toStdString()), SOAP_OK);
    struct soap *s = in.soap();
    // Values held in place are filled in when the message has been read to its end.
    const auto finish = [&in] { return in.endEnvelope() == SOAP_OK; };
    if (message == "phoneConnected") {
        auto *m = soap_get_omsiclient20__phoneConnected(s, nullptr, "omsiclient20:phoneConnected", nullptr);
        QVERIFY(m && finish() && m->_connection);
        QCOMPARE(m->_connection->deviceConnectionId, std::string("d"));
        QVERIFY(m->_connection->phoneConnected);
    } else if (message == "Logout") {
        auto *m = soap_get_dwn1__Logout(s, nullptr, "dwn1:Logout", nullptr);
        QVERIFY(m && finish());
        QCOMPARE(m->SessionID, std::string("s"));
    } else if (message == "LogoutResponse") {
        auto *m = soap_get_dwn1__LogoutResponse(s, nullptr, "dwn1:LogoutResponse", nullptr);
        QVERIFY(m && finish());
        QCOMPARE(m->Result, 6);
    } else if (message == "getSettingsResult") {
        auto *m = soap_get_omsiclient20__getSettingsResult(s, nullptr, "omsiclient20:getSettingsResult", nullptr);
        QVERIFY(m && finish());
        QCOMPARE(m->_actionID, std::string("x"));
        QCOMPARE(m->_settingsValues.__size, 3);
        QCOMPARE(std::string(reinterpret_cast<const char *>(m->_settingsValues.__ptr), 3), std::string("ABC"));
    } else if (message.startsWith("GetUserGroupsResult")) {
        auto *m = soap_get_dwe1__GetUserGroupsResult(s, nullptr, "dwe1:GetUserGroupsResult", nullptr);
        QVERIFY(m && finish() && m->UserGroups);
        QCOMPARE(m->UserGroups->__size, 2);
        QVERIFY(m->UserGroups->__ptr[0] && m->UserGroups->__ptr[1]);
        QCOMPARE(m->UserGroups->__ptr[0]->Name, std::string("a"));
        if (message.endsWith("Same"))
            QCOMPARE(m->UserGroups->__ptr[1], m->UserGroups->__ptr[0]);
        else
            QCOMPARE(m->UserGroups->__ptr[1]->Name, std::string("b"));
    } else if (message == "GetListOfTplFilesResult") {
        auto *m = soap_get_dwe1__GetListOfTplFilesResult(s, nullptr, "dwe1:GetListOfTplFilesResult", nullptr);
        QVERIFY(m && finish() && m->TplList);
        QCOMPARE(m->TplList->__size, 2);
        QCOMPARE(m->TplList->__ptr[0], std::string("a"));
        QCOMPARE(m->TplList->__ptr[1], std::string("b"));
    } else {
        QFAIL("unknown message");
    }
}

void tst_SoapMultiRef::valueReachedOnceIsWrittenInPlace()
{
    // Equal values that are distinct objects are not shared.
    ct1__ZslUserGroup a, b;
    a.Name = b.Name = "same";
    ct1__ZslUserGroup *items[2] = {&a, &b};
    ZslArrayOfUserGroups groups;
    groups.__ptr = items;
    groups.__size = 2;
    SoapTestContext ctx;
    const std::string body = SoapTestContext::bodyContent(
        ctx.writeEnvelope([&](struct soap *s) { groups.soap_serialize(s); },
                          [&](struct soap *s) { return groups.soap_put(s, "UserGroups", ""); }));
    QVERIFY2(body.find("href") == std::string::npos && body.find(" id=") == std::string::npos, body.c_str());
}

QTEST_APPLESS_MAIN(tst_SoapMultiRef)
#include "tst_soap_multiref.moc"
