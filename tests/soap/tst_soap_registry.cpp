// The type registry: an element of unknown type is read by the type recorded for its id, else by
// the first name test that its xsi:type (or, without one, its name) passes, in the order that the
// declarations give; unexpected elements are skipped whole unless they must not be; what follows
// the message element is read as the message's shared values.
#include <QtTest>

#include "SoapTestContext.h"
#include "soapH.h"

class tst_SoapRegistry : public QObject
{
    Q_OBJECT
private slots:
    void nameTestsChooseTheType_data();
    void nameTestsChooseTheType();
    void recordedIdComesBeforeTheNameTests();
    void unmatchedElementIsLeftUnread();
    void ignoredElementIsSkippedWithItsContent();
    void ignoringRefuses_data();
    void ignoringRefuses();
    void elementsAfterTheMessage_data();
    void elementsAfterTheMessage();
};

void tst_SoapRegistry::nameTestsChooseTheType_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written"); // the value read, written back by the registry as "v"

    const QString anyType = "xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=";
    QTest::newRow("xsd:string type") << "<v xsi:type=\"xsd:string\">abc</v>" << SOAP_TYPE_std__string
                                     << "<v xsi:type=\"xsd:string\">abc</v>";
    QTest::newRow("xsd:string name") << "<xsd:string>abc</xsd:string>" << SOAP_TYPE_std__string
                                     << "<v xsi:type=\"xsd:string\">abc</v>";
    // Of the two string arrays, the one declared later wins every name test.
    QTest::newRow("string array") << "<v " + anyType + "\"xsd:string[1]\"><item>a</item></v>" << SOAP_TYPE_ZslArrayOfStrings
                                  << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[1]\"><item>a</item></v>";
    // anyType and ur-type items pass every array test; the first is the last declared array.
    QTest::newRow("anyType array") << "<v " + anyType + "\"xsd:anyType[1]\"><item><strSwVersion>1</strSwVersion></item></v>"
                                   << SOAP_TYPE_ZslArrayOfVariantPackageInfo
                                   << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ct1:ZslVariantPackageInfo[1]\"><item>"
                                      "<strSwVersion>1</strSwVersion><strReleaseVersion/><strProductCode/>"
                                      "<strVariantPackageDescription/><lDorvaReleaseId>0</lDorvaReleaseId>"
                                      "<lDorvaVariantPackageId>0</lDorvaVariantPackageId></item></v>";
    QTest::newRow("ur-type array") << "<v " + anyType + "\"xsd:ur-type[0]\"></v>" << SOAP_TYPE_ZslArrayOfVariantPackageInfo
                                   << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ct1:ZslVariantPackageInfo[0]\"></v>";
    // A class named as xsi:type beside an arrayType of its own items: the class test comes
    // before the array test only for PhoneModelInformation.
    QTest::newRow("PhoneModelInformation typed, with arrayType")
        << "<v xsi:type=\"omsitypes20:PhoneModelInformation\" SOAP-ENC:arrayType=\"omsitypes20:PhoneModelInformation[1]\">"
           "<modelName>m</modelName></v>"
        << SOAP_TYPE_omsitypes20__PhoneModelInformation
        << "<v xsi:type=\"omsitypes20:PhoneModelInformation\"><modelName>m</modelName><modelImage></modelImage></v>";
    QTest::newRow("PhoneModelInformation array")
        << "<v " + anyType + "\"omsitypes20:PhoneModelInformation[0]\"></v>" << SOAP_TYPE_ArrayOfPhoneModelInformation
        << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"omsitypes20:PhoneModelInformation[0]\"></v>";
    QTest::newRow("DeviceConnection typed, with arrayType")
        << "<v xsi:type=\"omsitypes20:DeviceConnection\" SOAP-ENC:arrayType=\"omsitypes20:DeviceConnection[0]\"></v>"
        << SOAP_TYPE_ArrayOfDeviceConnections
        << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"omsitypes20:DeviceConnection[0]\"></v>";
    QTest::newRow("UserGroup typed, with arrayType")
        << "<v xsi:type=\"ct1:ZslUserGroup\" SOAP-ENC:arrayType=\"ct1:ZslUserGroup[0]\"></v>" << SOAP_TYPE_ZslArrayOfUserGroups
        << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ct1:ZslUserGroup[0]\"></v>";
    QTest::newRow("class by type") << "<v xsi:type=\"ct1:ZslUserGroup\"><Name>n</Name></v>" << SOAP_TYPE_ct1__ZslUserGroup
                                   << "<v xsi:type=\"ct1:ZslUserGroup\"><Name>n</Name><ZolUrl/><DorvaUrl/>"
                                      "<AuthenticationNeeded>0</AuthenticationNeeded></v>";
    QTest::newRow("class by name") << "<omsitypes20:PhoneIdentifier><MEID>m</MEID></omsitypes20:PhoneIdentifier>"
                                   << SOAP_TYPE_omsitypes20__PhoneIdentifier
                                   << "<v xsi:type=\"omsitypes20:PhoneIdentifier\"><IMEINumber/><ESNNumber/><MEID>m</MEID></v>";
    // A message's name loses to a scalar's xsi:type.
    QTest::newRow("message typed int") << "<dwn1:Login xsi:type=\"xsd:int\">5</dwn1:Login>" << SOAP_TYPE_int
                                       << "<v xsi:type=\"xsd:int\">5</v>";
    QTest::newRow("message by name") << "<dwn1:Logout><SessionID>s</SessionID></dwn1:Logout>" << SOAP_TYPE_dwn1__Logout
                                     << "<v xsi:type=\"dwn1:Logout\"><SessionID>s</SessionID></v>";
    QTest::newRow("xsd:long is 32 bits") << "<v xsi:type=\"xsd:long\">-2147483648</v>" << SOAP_TYPE_xsd__long
                                         << "<v xsi:type=\"xsd:long\">-2147483648</v>";
    QTest::newRow("xsd:int") << "<v xsi:type=\"xsd:int\">7</v>" << SOAP_TYPE_int << "<v xsi:type=\"xsd:int\">7</v>";
    QTest::newRow("xsd:int, 1999 schema namespaces")
        << "<v xmlns:xs=\"http://www.w3.org/1999/XMLSchema\" xmlns:xi=\"http://www.w3.org/1999/XMLSchema-instance\""
           " xi:type=\"xs:int\">7</v>"
        << SOAP_TYPE_int << "<v xsi:type=\"xsd:int\">7</v>";
    QTest::newRow("xsd:byte") << "<v xsi:type=\"xsd:byte\">-7</v>" << SOAP_TYPE_byte << "<v xsi:type=\"xsd:byte\">-7</v>";
    QTest::newRow("xsd:boolean") << "<v xsi:type=\"xsd:boolean\">1</v>" << SOAP_TYPE_bool
                                 << "<v xsi:type=\"xsd:boolean\">true</v>";
    QTest::newRow("xsd:base64Binary") << "<v xsi:type=\"xsd:base64Binary\">QUJD</v>" << SOAP_TYPE_xsd__base64Binary
                                      << "<v xsi:type=\"xsd:base64Binary\">QUJD</v>";
    // gSOAP 2.8 tests the qualified-name type on the xsi:type too, and after the messages.
    QTest::newRow("xsd:QName name") << "<xsd:QName>xsd:int</xsd:QName>" << SOAP_TYPE__QName << "";
    QTest::newRow("xsd:QName type") << "<v xsi:type=\"xsd:QName\">xsd:int</v>" << SOAP_TYPE__QName << "";
}

void tst_SoapRegistry::nameTestsChooseTheType()
{
    QFETCH(QString, element);
    QFETCH(int, type);
    QFETCH(QString, written);
    SoapTestContext in;
    QCOMPARE(in.beginFragment(element.toStdString()), SOAP_OK);
    int read = 0;
    void *value = soap_getelement(in.soap(), nullptr, &read);
    QCOMPARE(in.error(), SOAP_OK);
    QVERIFY(value);
    QCOMPARE(read, type);
    QCOMPARE(in.endEnvelope(), SOAP_OK);
    if (written.isEmpty())
        return;
    SoapTestContext out;
    const std::string xml = out.writeEnvelope([&](struct soap *s) { soap_markelement(s, value, read); },
                                              [&](struct soap *s) { return soap_putelement(s, value, "v", -1, read); });
    QCOMPARE(QString::fromStdString(SoapTestContext::bodyContent(xml)), written);
}

void tst_SoapRegistry::recordedIdComesBeforeTheNameTests()
{
    // The reference recorded the connection's type for "_7": the element is read as a
    // connection although its xsi:type names a string.
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<omsiclient20:phoneConnected><a>s</a><b href=\"#_7\"/></omsiclient20:phoneConnected>"
                              "<id id=\"_7\" xsi:type=\"xsd:string\"><deviceConnectionId>d</deviceConnectionId>"
                              "<phoneConnected>true</phoneConnected></id>"),
             SOAP_OK);
    auto *m = soap_get_omsiclient20__phoneConnected(in.soap(), nullptr, "omsiclient20:phoneConnected", nullptr);
    QVERIFY(m);
    QCOMPARE(in.endEnvelope(), SOAP_OK);
    QVERIFY(m->_connection);
    QCOMPARE(m->_connection->deviceConnectionId, std::string("d"));
    QVERIFY(m->_connection->phoneConnected);

    // The recorded type's reader judges the element: a number refuses text.
    SoapTestContext typed;
    QCOMPARE(typed.beginFragment("<dwn1:LogoutResponse><Result href=\"#_3\"/></dwn1:LogoutResponse>"
                                 "<id id=\"_3\" xsi:type=\"xsd:string\">six</id>"),
             SOAP_OK);
    QVERIFY(!soap_get_dwn1__LogoutResponse(typed.soap(), nullptr, "dwn1:LogoutResponse", nullptr));
    QCOMPARE(typed.error(), SOAP_TYPE);

    // gSOAP 2.8's message readers compare no xsi:type: a referenced message is read as the
    // message that refers to it, whatever its target's xsi:type says.
    SoapTestContext message;
    QCOMPARE(message.beginFragment("<dwn1:LogoutResponse href=\"#_1\"/>"
                                   "<id id=\"_1\" xsi:type=\"dwn1:LoginResponse\"><Result>5</Result></id>"),
             SOAP_OK);
    auto *logout = soap_get_dwn1__LogoutResponse(message.soap(), nullptr, "dwn1:LogoutResponse", nullptr);
    QVERIFY(logout);
    QCOMPARE(message.endEnvelope(), SOAP_OK);
    QCOMPARE(logout->Result, 5);
}

void tst_SoapRegistry::unmatchedElementIsLeftUnread()
{
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<unknown>x</unknown><prt1:GetPort/>"), SOAP_OK);
    int type = -1;
    QVERIFY(!soap_getelement(in.soap(), nullptr, &type));
    QCOMPARE(in.error(), SOAP_TAG_MISMATCH);
    // Still the next element: skipping it leads to the one behind it.
    QCOMPARE(soap_ignore_element(in.soap()), SOAP_OK);
    QVERIFY(soap_getelement(in.soap(), nullptr, &type));
    QCOMPARE(type, SOAP_TYPE_prt1__GetPort);
}

void tst_SoapRegistry::ignoredElementIsSkippedWithItsContent()
{
    // The skipped element holds elements named like members, deeper nesting, text and
    // attributes; none of it reaches the class.
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<v><junk a=\"1\"><IMEINumber>bad</IMEINumber><deep><deeper><MEID>bad</MEID></deeper>"
                              "</deep>text<empty/></junk><IMEINumber>good</IMEINumber></v>"),
             SOAP_OK);
    auto *id = soap_get_omsitypes20__PhoneIdentifier(in.soap(), nullptr, "v", nullptr);
    QVERIFY(id);
    QCOMPARE(id->IMEINumber, std::string("good"));
    QCOMPARE(id->MEID, std::string());
    QCOMPARE(in.endEnvelope(), SOAP_OK);
}

void tst_SoapRegistry::ignoringRefuses_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("envelope namespace") << "<SOAP-ENV:x>1</SOAP-ENV:x>" << SOAP_TAG_MISMATCH << false;
    QTest::newRow("mustUnderstand 1") << "<x SOAP-ENV:mustUnderstand=\"1\">1</x>" << SOAP_MUSTUNDERSTAND << false;
    QTest::newRow("mustUnderstand true") << "<x SOAP-ENV:mustUnderstand=\"true\"/>" << SOAP_MUSTUNDERSTAND << false;
    QTest::newRow("mustUnderstand 0") << "<x SOAP-ENV:mustUnderstand=\"0\">1</x>" << SOAP_OK << true;
    QTest::newRow("mustUnderstand for another actor")
        << "<x SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:actor=\"urn:other\">1</x>" << SOAP_OK << true;
    QTest::newRow("nested unknown") << "<x><y><z>1</z></y></x>" << SOAP_OK << true;
}

void tst_SoapRegistry::ignoringRefuses()
{
    QFETCH(QString, element);
    QFETCH(int, error);
    QFETCH(bool, consumed);
    SoapTestContext in;
    QCOMPARE(in.beginFragment(element.toStdString() + "<after/>"), SOAP_OK);
    QCOMPARE(soap_ignore_element(in.soap()), error);
    in.soap()->error = SOAP_OK;
    QCOMPARE(soap_peek_element(in.soap()), SOAP_OK);
    QCOMPARE(QString(in.soap()->tag), consumed ? QString("after") : element.mid(1, element.indexOf(QRegularExpression("[ >/]")) - 1));
}

void tst_SoapRegistry::elementsAfterTheMessage_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("error");
    QTest::newRow("nothing") << "" << SOAP_OK;
    QTest::newRow("independent value") << "<id id=\"_1\" xsi:type=\"xsd:string\">x</id>" << SOAP_OK;
    // gSOAP 2.8 skips an unknown element after the message; the older generator refused it.
    QTest::newRow("unknown element") << "<unknown><a>1</a></unknown>" << SOAP_OK;
    QTest::newRow("envelope namespace") << "<SOAP-ENV:Fault/>" << SOAP_TAG_MISMATCH;
    QTest::newRow("mustUnderstand") << "<x SOAP-ENV:mustUnderstand=\"1\"/>" << SOAP_MUSTUNDERSTAND;
}

void tst_SoapRegistry::elementsAfterTheMessage()
{
    QFETCH(QString, after);
    QFETCH(int, error);
    SoapTestContext in;
    QCOMPARE(in.beginFragment("<prt1:GetPortResponse><Result>4</Result></prt1:GetPortResponse>" + after.toStdString()),
             SOAP_OK);
    auto *m = soap_get_prt1__GetPortResponse(in.soap(), nullptr, "prt1:GetPortResponse", nullptr);
    QCOMPARE(in.error(), error);
    QCOMPARE(m != nullptr, error == SOAP_OK);
    if (m) {
        QCOMPARE(m->Result, 4);
        QCOMPARE(in.endEnvelope(), SOAP_OK);
    }
}

QTEST_APPLESS_MAIN(tst_SoapRegistry)
#include "tst_soap_registry.moc"
