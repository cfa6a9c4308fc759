// The schema classes and SOAP-encoded arrays on the wire: every one is written with its members
// in declaration order under their exact names, read back equal, and read in any member order;
// missing, nil, self-closed and empty members give the documented values.
#include <QtTest>

#include "SoapTestContext.h"
#include "TypeIo.h"
#include "WireShape.h"
#include "soapH.h"

#include <map>

namespace {

// Table from class name to its reader and writer, which the tests reach through io(). The map is
// built by a lambda the first time the function is called and then shared, so the returned
// reference stays valid for the whole run.
const std::map<std::string, TypeIo> &schemaTypes()
{
    // The key is the name stored in the TypeIo itself, so it has to match the spelling WireShape
    // uses for the same type. emplace keeps the first entry if a name is listed twice. The list
    // holds 23 types, the 14 classes and 9 arrays that everyDeclaredTypeIsCovered counts.
    static const std::map<std::string, TypeIo> types = [] {
        std::map<std::string, TypeIo> m;
        for (const TypeIo &io : {
                 ZSL_CLASS_IO(ArrayOfStrings),
                 ZSL_CLASS_IO(omsitypes20__PhoneIdentifier),
                 ZSL_CLASS_IO(omsitypes20__PhoneInformation),
                 ZSL_CLASS_IO(omsitypes20__DeviceConnection),
                 ZSL_CLASS_IO(ArrayOfPhoneModelInformation),
                 ZSL_CLASS_IO(omsitypes20__PhoneModelInformation),
                 ZSL_CLASS_IO(omsitypes20__FunctionSupport),
                 ZSL_CLASS_IO(ArrayOfDeviceConnections),
                 ZSL_CLASS_IO(omsitypes20__SessionParameters),
                 ZSL_CLASS_IO(omsitypes20__ProxySettings),
                 ZSL_CLASS_IO(omsitypes20__FirmwareVersion),
                 ZSL_CLASS_IO(ArrayOfFirmwareVersions),
                 ZSL_CLASS_IO(omsitypes20__UpdateInformation),
                 ZSL_CLASS_IO(omsitypes20__PartialBackupOption),
                 ZSL_CLASS_IO(ArrayOfPartialBackupOptions),
                 ZSL_CLASS_IO(ZslArrayOfStrings),
                 ZSL_CLASS_IO(ct1__ZslUserGroup),
                 ZSL_CLASS_IO(ZslArrayOfUserGroups),
                 ZSL_CLASS_IO(ct1__ZslExtendedPhoneInfo),
                 ZSL_CLASS_IO(ct1__ZslSettingsFile),
                 ZSL_CLASS_IO(ZslArrayOfSettingsFiles),
                 ZSL_CLASS_IO(ct1__ZslVariantPackageInfo),
                 ZSL_CLASS_IO(ZslArrayOfVariantPackageInfo),
             })
            m.emplace(io.name, io);
        return m;
    }();
    return types;
}

const TypeIo &io(const QString &name)
{
    // at() throws std::out_of_range for a name missing from the table instead of adding an empty
    // entry. A type added to WireShape therefore needs an entry in schemaTypes() as well.
    return schemaTypes().at(name.toStdString());
}

/// Members of `className` as the defaults write them, except `member`, which stands as `xml`.
std::string defaultsExcept(const std::string &className, const std::string &member, const std::string &xml)
{
    std::string s;
    // Keeps the declaration order, because the writer emits members in that order and the result
    // is compared as text. For ct1__ZslUserGroup with Name given as <Name>n</Name>, the other
    // three members follow it as
    // <ZolUrl/><DorvaUrl/><AuthenticationNeeded>0</AuthenticationNeeded>. An empty xml leaves the
    // member out, which is how a null pointer is written. A member name the class does not have
    // changes nothing.
    for (const WireShape::Member &m : WireShape::parse(WireShape::classMembers(className)))
        s += m.name == member ? xml : WireShape::member(m, WireShape::Form::Default);
    return "<v>" + s + "</v>";
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot with the suffix _data first, to fill
// the table whose rows the test of the same name then runs through one by one. The two names must
// therefore stay in step. Q_OBJECT in a .cpp file also needs the moc output included at the end.
class tst_SoapSchema : public QObject
{
    Q_OBJECT
private slots:
    void everyDeclaredTypeIsCovered();
    void classIsWrittenInDeclarationOrderAndReadInAnyOrder_data();
    void classIsWrittenInDeclarationOrderAndReadInAnyOrder();
    void arrayRoundTrips_data();
    void arrayRoundTrips();
    void emptyElementGivesDefaults_data();
    void emptyElementGivesDefaults();
    void memberElementGivesDocumentedValue_data();
    void memberElementGivesDocumentedValue();
    void nullPointerWritesNothingAndEmptyStringAnEmptyElement();
    void textPassesUnchangedThroughEscaping();
    void arrayWithNullItemsWritesPositions();
    void arrayCountAndPositionsPlaceItems_data();
    void arrayCountAndPositionsPlaceItems();
};

// Compares the list of types in WireShape with the table of readers and writers, so that the
// data-driven tests, which take their rows from WireShape, find each type when they call io().
void tst_SoapSchema::everyDeclaredTypeIsCovered()
{
    // The tables below are the schema: 14 structure classes and 9 arrays, each with a reader
    // and a writer.
    QCOMPARE(int(WireShape::classNames().size()), 14);
    // The counts are fixed numbers, so a type dropped from WireShape fails here instead of quietly
    // removing its rows from the other tests.
    QCOMPARE(int(WireShape::arrayNames().size()), 9);
    for (const auto &name : WireShape::classNames())
        QVERIFY2(schemaTypes().count(name), name.c_str());
    for (const auto &name : WireShape::arrayNames())
        QVERIFY2(schemaTypes().count(name), name.c_str());
}

void tst_SoapSchema::classIsWrittenInDeclarationOrderAndReadInAnyOrder_data()
{
    QTest::addColumn<QString>("type");
    for (const auto &name : WireShape::classNames())
        QTest::newRow(name.c_str()) << QString::fromStdString(name);
}

// Reads three spellings of one class with rewrite, which reads the input and writes the value
// again. Comparing the text written covers the members without code for each class: a member lost
// or misread on the way in shows up as a difference on the way out.
void tst_SoapSchema::classIsWrittenInDeclarationOrderAndReadInAnyOrder()
{
    QFETCH(QString, type);
    // The member list is a textual description from WireShape; the inputs and the expected outputs
    // are all made from it, so they agree on names, types and order.
    const std::string memberList = WireShape::classMembers(type.toStdString());
    const std::string written = WireShape::element("v", memberList, WireShape::Form::Written);
    int error = SOAP_OK;

    // What we write reads back to the same value, written the same way again.
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", written, &error)), QString::fromStdString(written));
    QCOMPARE(error, SOAP_OK);

    // Members arrive in reverse order, numbers padded with blanks, booleans as 1, base64 broken
    // over lines, arrays without their xsi:type and with other item names: the same value.
    const std::string sent = WireShape::element("v", memberList, WireShape::Form::Sent, WireShape::Order::Reversed);
    // The expected text is the Written form again, not the one sent: the writer has one spelling
    // and one order, whatever the reader accepted.
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", sent, &error)), QString::fromStdString(written));
    QCOMPARE(error, SOAP_OK);

    // Members are taken by name: under other names every member keeps its default.
    const std::string renamed = WireShape::element("v", memberList, WireShape::Form::Sent, WireShape::Order::Positional);
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", renamed, &error)),
             QString::fromStdString(WireShape::element("v", memberList, WireShape::Form::Default)));
}

void tst_SoapSchema::arrayRoundTrips_data()
{
    QTest::addColumn<QString>("type");
    for (const auto &name : WireShape::arrayNames())
        QTest::newRow(name.c_str()) << QString::fromStdString(name);
}

// Both spellings of an array must come back in the Written form, so the item names and the missing
// type of the Sent form leave no trace in the value. Unlike the class test there is no reversed
// order here, since the place of an item in an array is part of its value.
void tst_SoapSchema::arrayRoundTrips()
{
    QFETCH(QString, type);
    const std::string written = WireShape::array("v", type.toStdString(), WireShape::Form::Written);
    const std::string sent = WireShape::array("v", type.toStdString(), WireShape::Form::Sent);
    int error = SOAP_OK;
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", written, &error)), QString::fromStdString(written));
    QCOMPARE(error, SOAP_OK);
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", sent, &error)), QString::fromStdString(written));
    QCOMPARE(error, SOAP_OK);
}

void tst_SoapSchema::emptyElementGivesDefaults_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("input");
    // Classes get two rows, because an element with no content and one holding just an unknown
    // child reach the defaults differently: in the second the reader has to skip the child and
    // carry on.
    for (const auto &name : WireShape::classNames()) {
        QTest::addRow("%s self-closed", name.c_str()) << QString::fromStdString(name) << "<v/>";
        QTest::addRow("%s no members", name.c_str()) << QString::fromStdString(name) << "<v><unknown>x</unknown></v>";
    }
    // Arrays get no row with an unknown child. Items are accepted under other names, so such a
    // child would be read as an item.
    for (const auto &name : WireShape::arrayNames())
        QTest::addRow("%s self-closed", name.c_str()) << QString::fromStdString(name) << "<v/>";
}

void tst_SoapSchema::emptyElementGivesDefaults()
{
    QFETCH(QString, type);
    QFETCH(QString, input);
    const std::string name = type.toStdString();
    // An empty member list marks the type as an array, whose default form comes from
    // WireShape::array; a class builds its default form from its members.
    const std::string expected = WireShape::classMembers(name).empty()
        ? WireShape::array("v", name, WireShape::Form::Default)
        : WireShape::element("v", WireShape::classMembers(name), WireShape::Form::Default);
    int error = SOAP_OK;
    QCOMPARE(QString::fromStdString(io(type).rewrite("v", input.toStdString(), &error)),
             QString::fromStdString(expected));
    QCOMPARE(error, SOAP_OK);
}

// Each row puts one member element into an otherwise empty object. The columns give the class, the
// member, the XML sent, the XML expected back for that member and the gSOAP error expected from
// the read.
void tst_SoapSchema::memberElementGivesDocumentedValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("input");
    // An empty text together with SOAP_OK means that the member is absent from the output, as for
    // a nil class or array pointer.
    QTest::addColumn<QString>("written"); // the member as written back; empty when the read fails
    QTest::addColumn<int>("error");

    // The classes are picked for the kinds of member they hold: strings and booleans here, then a
    // long, then a class pointer, an array pointer and base64 data, then an int, and last an array
    // of strings.
    const QString dc = "omsitypes20__DeviceConnection";
    const QString group = "ct1__ZslUserGroup";
    const QString info = "omsitypes20__PhoneInformation";
    const QString update = "omsitypes20__UpdateInformation";
    const QString model = "omsitypes20__PhoneModelInformation";

    // Strings: nil and empty give an empty string, blanks stay, any xsi:type is accepted.
    QTest::newRow("string nil") << dc << "description" << "<description xsi:nil=\"true\"/>" << "<description/>" << SOAP_OK;
    QTest::newRow("string self-closed") << dc << "description" << "<description/>" << "<description/>" << SOAP_OK;
    QTest::newRow("string empty") << dc << "description" << "<description></description>" << "<description/>" << SOAP_OK;
    QTest::newRow("string blanks kept") << dc << "description" << "<description>  a b  </description>"
                                        << "<description>  a b  </description>" << SOAP_OK;
    QTest::newRow("string any xsi:type") << dc << "description" << "<description xsi:type=\"xsd:int\">t</description>"
                                         << "<description>t</description>" << SOAP_OK;
    // A member is taken once. The second element of the same name is skipped like an unknown one,
    // so the first value stays and the read still succeeds.
    QTest::newRow("string first of two") << dc << "description" << "<description>a</description><description>b</description>"
                                         << "<description>a</description>" << SOAP_OK;
    // A default namespace on the element does not stop the match, whereas a prefix in the tag
    // does, as the row with the prefixed member shows.
    QTest::newRow("string in default namespace") << dc << "description" << "<description xmlns=\"urn:x\">d</description>"
                                                 << "<description>d</description>" << SOAP_OK;

    // Booleans: exactly true/false or 0/1; gSOAP 2.8 refuses an empty boolean with SOAP_EMPTY.
    QTest::newRow("bool true") << dc << "phoneConnected" << "<phoneConnected>true</phoneConnected>"
                               << "<phoneConnected>true</phoneConnected>" << SOAP_OK;
    QTest::newRow("bool 1") << dc << "phoneConnected" << "<phoneConnected>1</phoneConnected>"
                            << "<phoneConnected>true</phoneConnected>" << SOAP_OK;
    QTest::newRow("bool 0") << dc << "phoneConnected" << "<phoneConnected>0</phoneConnected>"
                            << "<phoneConnected>false</phoneConnected>" << SOAP_OK;
    // The words are case-sensitive, and a number other than 0 or 1 is refused instead of being
    // taken as true.
    QTest::newRow("bool TRUE") << dc << "phoneConnected" << "<phoneConnected>TRUE</phoneConnected>" << "" << SOAP_TYPE;
    QTest::newRow("bool yes") << dc << "phoneConnected" << "<phoneConnected>yes</phoneConnected>" << "" << SOAP_TYPE;
    QTest::newRow("bool 2") << dc << "phoneConnected" << "<phoneConnected>2</phoneConnected>" << "" << SOAP_TYPE;
    QTest::newRow("bool -1") << dc << "phoneConnected" << "<phoneConnected>-1</phoneConnected>" << "" << SOAP_TYPE;
    // The content 1 is valid for a boolean, as the row "bool 1" shows, so it is the xsi:type alone
    // that makes this read fail.
    QTest::newRow("bool typed int") << dc << "phoneConnected" << "<phoneConnected xsi:type=\"xsd:int\">1</phoneConnected>"
                                    << "" << SOAP_TYPE;
    QTest::newRow("bool empty") << dc << "phoneConnected" << "<phoneConnected></phoneConnected>" << "" << SOAP_EMPTY;
    QTest::newRow("bool self-closed") << dc << "phoneConnected" << "<phoneConnected/>" << "" << SOAP_EMPTY;
    // A nil boolean fails like an empty one, while a nil string is read as an empty string. Code
    // that sends optional booleans has to leave the element out to get the default.
    QTest::newRow("bool nil") << dc << "phoneConnected" << "<phoneConnected xsi:nil=\"true\"/>" << "" << SOAP_EMPTY;
    // The declared name has a small b in "backup" and the element sent has a capital one. Names
    // are compared by case, so the element is skipped and the member keeps its default false.
    QTest::newRow("bool other spelling skipped") << "omsitypes20__FunctionSupport" << "partialbackupSupported"
                                                 << "<partialBackupSupported>true</partialBackupSupported>"
                                                 << "<partialbackupSupported>false</partialbackupSupported>" << SOAP_OK;

    // 32-bit numbers: blanks trimmed, a number given as a boolean word or empty fails.
    QTest::newRow("long 2") << group << "AuthenticationNeeded" << "<AuthenticationNeeded> 2 </AuthenticationNeeded>"
                            << "<AuthenticationNeeded>2</AuthenticationNeeded>" << SOAP_OK;
    // The lowest value a signed 32-bit number can hold, which must pass without overflow and with
    // its sign.
    QTest::newRow("long negative") << group << "AuthenticationNeeded" << "<AuthenticationNeeded>-2147483648</AuthenticationNeeded>"
                                   << "<AuthenticationNeeded>-2147483648</AuthenticationNeeded>" << SOAP_OK;
    QTest::newRow("long true") << group << "AuthenticationNeeded" << "<AuthenticationNeeded>true</AuthenticationNeeded>"
                               << "" << SOAP_TYPE;
    QTest::newRow("long 42x") << group << "AuthenticationNeeded" << "<AuthenticationNeeded>42x</AuthenticationNeeded>"
                              << "" << SOAP_TYPE;
    QTest::newRow("long typed int") << group << "AuthenticationNeeded"
                                    << "<AuthenticationNeeded xsi:type=\"xsd:int\">3</AuthenticationNeeded>"
                                    << "<AuthenticationNeeded>3</AuthenticationNeeded>" << SOAP_OK;
    // A long accepts the types xsd:int and xsd:short, whose values fit into it. The type is not
    // kept: the member is written back without the attribute.
    QTest::newRow("long typed short") << group << "AuthenticationNeeded"
                                      << "<AuthenticationNeeded xsi:type=\"xsd:short\">3</AuthenticationNeeded>"
                                      << "<AuthenticationNeeded>3</AuthenticationNeeded>" << SOAP_OK;
    // The content 3 would be a valid number, but a string type on the element is refused before
    // the content can count.
    QTest::newRow("long typed string") << group << "AuthenticationNeeded"
                                       << "<AuthenticationNeeded xsi:type=\"xsd:string\">3</AuthenticationNeeded>"
                                       << "" << SOAP_TYPE;
    QTest::newRow("long empty") << group << "AuthenticationNeeded" << "<AuthenticationNeeded></AuthenticationNeeded>"
                                << "" << SOAP_EMPTY;
    QTest::newRow("long self-closed") << group << "AuthenticationNeeded" << "<AuthenticationNeeded/>" << "" << SOAP_EMPTY;
    QTest::newRow("long nil") << group << "AuthenticationNeeded" << "<AuthenticationNeeded xsi:nil=\"true\"/>" << ""
                              << SOAP_EMPTY;
    // Uses the string member Name of the same class: <name> differs from it in its first letter,
    // so it is skipped and Name stays empty.
    QTest::newRow("long first letter lower case skipped") << group << "Name" << "<name>n</name>" << "<Name/>" << SOAP_OK;
    QTest::newRow("int 1") << update << "firmwareUpdateRecommended"
                           << "<firmwareUpdateRecommended>1</firmwareUpdateRecommended>"
                           << "<firmwareUpdateRecommended>1</firmwareUpdateRecommended>" << SOAP_OK;
    // Although the name reads like a flag, the member is an int, so it takes the number 1 but not
    // the word true.
    QTest::newRow("int true") << update << "firmwareUpdateRecommended"
                              << "<firmwareUpdateRecommended>true</firmwareUpdateRecommended>" << "" << SOAP_TYPE;
    // The reverse of the long rows: an int refuses the wider type xsd:long even when the value,
    // here 1, would fit.
    QTest::newRow("int typed long") << update << "firmwareUpdateRecommended"
                                    << "<firmwareUpdateRecommended xsi:type=\"xsd:long\">1</firmwareUpdateRecommended>"
                                    << "" << SOAP_TYPE;

    // A member element is unqualified; gSOAP 2.8 takes no prefixed element for it.
    QTest::newRow("prefixed member skipped") << group << "Name" << "<ct1:Name>n</ct1:Name>" << "<Name/>" << SOAP_OK;

    // Class pointers: nil leaves null, an empty element gives an object of defaults, any
    // xsi:type still gives the declared class.
    const std::string emptyId = "<phoneID><IMEINumber/><ESNNumber/><MEID/></phoneID>";
    QTest::newRow("class nil") << info << "phoneID" << "<phoneID xsi:nil=\"true\"/>" << "" << SOAP_OK;
    QTest::newRow("class self-closed") << info << "phoneID" << "<phoneID/>" << QString::fromStdString(emptyId) << SOAP_OK;
    QTest::newRow("class empty") << info << "phoneID" << "<phoneID></phoneID>" << QString::fromStdString(emptyId) << SOAP_OK;
    // The xsi:type names a class with another set of members, yet the content is read as the
    // declared one: MEID is found and kept, and the output carries no type.
    QTest::newRow("class other xsi:type") << info << "phoneID"
                                          << "<phoneID xsi:type=\"omsitypes20:FirmwareVersion\"><MEID>m</MEID></phoneID>"
                                          << "<phoneID><IMEINumber/><ESNNumber/><MEID>m</MEID></phoneID>" << SOAP_OK;

    // Array pointers: nil leaves null, an element without content an array without storage.
    QTest::newRow("array nil") << info << "partialBackupOptions" << "<partialBackupOptions xsi:nil=\"true\"/>" << ""
                               << SOAP_OK;
    QTest::newRow("array self-closed") << info << "partialBackupOptions" << "<partialBackupOptions/>"
                                       << "<partialBackupOptions></partialBackupOptions>" << SOAP_OK;
    QTest::newRow("string array empty") << model << "connectionHardware" << "<connectionHardware></connectionHardware>"
                                        << "<connectionHardware></connectionHardware>" << SOAP_OK;
    // A count of 0 is kept apart from an element without a count. Here the type and the count [0]
    // are written back, while the rows before it give a bare element.
    QTest::newRow("array count 0") << model << "connectionHardware"
                                   << "<connectionHardware SOAP-ENC:arrayType=\"xsd:string[0]\"></connectionHardware>"
                                   << "<connectionHardware xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[0]\">"
                                      "</connectionHardware>"
                                   << SOAP_OK;
    // The announced xsd:int is ignored and the item is read as the declared string "7". On
    // writing, the type turns to xsd:string and the item name from i to item, with the count still
    // 1.
    QTest::newRow("member array any item type") << model << "connectionHardware"
                                                << "<connectionHardware SOAP-ENC:arrayType=\"xsd:int[1]\"><i>7</i></connectionHardware>"
                                                << "<connectionHardware xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[1]\">"
                                                   "<item>7</item></connectionHardware>"
                                                << SOAP_OK;

    // Base64: nil, self-closed and empty all give no data; hexBinary is refused.
    QTest::newRow("base64 nil") << info << "modelImage" << "<modelImage xsi:nil=\"true\"/>" << "<modelImage></modelImage>"
                                << SOAP_OK;
    QTest::newRow("base64 self-closed") << info << "modelImage" << "<modelImage/>" << "<modelImage></modelImage>" << SOAP_OK;
    // The type name from the SOAP encoding namespace is accepted for base64 data and, as with the
    // other members, is not written back.
    QTest::newRow("base64 typed base64") << info << "modelImage" << "<modelImage xsi:type=\"SOAP-ENC:base64\">QUJD</modelImage>"
                                         << "<modelImage>QUJD</modelImage>" << SOAP_OK;
    QTest::newRow("base64 typed hexBinary") << info << "modelImage"
                                            << "<modelImage xsi:type=\"xsd:hexBinary\">414243</modelImage>" << "" << SOAP_TYPE;
}

// Wraps the row's element in <v> and reads it as the class. The whole object is compared, not just
// the member, so an element that disturbed one of its neighbours would fail as well.
void tst_SoapSchema::memberElementGivesDocumentedValue()
{
    QFETCH(QString, type);
    QFETCH(QString, member);
    QFETCH(QString, input);
    QFETCH(QString, written);
    QFETCH(int, error);
    int readError = SOAP_OK;
    const std::string out = io(type).rewrite("v", "<v>" + input.toStdString() + "</v>", &readError);
    QCOMPARE(readError, error);
    // After a failed read there is no value to compare, so the rows that expect an error end with
    // the check of the error code.
    if (error == SOAP_OK)
        QCOMPARE(QString::fromStdString(out),
                 QString::fromStdString(defaultsExcept(type.toStdString(), member.toStdString(), written.toStdString())));
}

void tst_SoapSchema::nullPointerWritesNothingAndEmptyStringAnEmptyElement()
{
    // The session will hold only the address of this object, so it has to live until the second
    // write is done.
    omsitypes20__ProxySettings proxy;
    omsitypes20__SessionParameters session;
    session.language = "de";
    SoapTestContext ctx;
    // Captures session by reference, so the second call writes the pointer set in between.
    // soap_serialize is the gSOAP pass that marks the objects reached through pointers; soap_put
    // then writes the element.
    const auto write = [&ctx, &session] {
        return SoapTestContext::bodyContent(ctx.writeEnvelope([&](struct soap *s) { session.soap_serialize(s); },
                                                              [&](struct soap *s) { return session.soap_put(s, "v", ""); }));
    };
    // proxySettings is null and leaves no element, while the empty strings country and
    // clientWebServiceURL still appear as empty elements and the boolean is written with its
    // default false.
    QCOMPARE(QString::fromStdString(write()),
             QString("<v><language>de</language><country/><offlineMode>false</offlineMode><clientWebServiceURL/></v>"));
    session.proxySettings = &proxy;
    // With the pointer set, the element appears at its declared place between offlineMode and
    // clientWebServiceURL, not at the end. The empty strings inside the proxy follow the same rule
    // as those outside.
    QCOMPARE(QString::fromStdString(write()),
             QString("<v><language>de</language><country/><offlineMode>false</offlineMode><proxySettings><address/>"
                     "<port/><userName/><password/><autoConfigScript/></proxySettings><clientWebServiceURL/></v>"));
}

void tst_SoapSchema::textPassesUnchangedThroughEscaping()
{
    // gSOAP 2.8 escapes &, <, > and CR; it writes LF and tab as they are, which an XML reader
    // takes back unchanged.
    const std::string text = "a&b<c>d\"e'f\r\ng\nh\ti \xe2\x82\xac";
    ct1__ZslSettingsFile file;
    file.settingsType = text;
    SoapTestContext ctx;
    const std::string body = SoapTestContext::bodyContent(
        ctx.writeEnvelope([&](struct soap *s) { file.soap_serialize(s); },
                          [&](struct soap *s) { return file.soap_put(s, "SettingsFile", ""); }));
    // The CR has to leave as &#xD; because an XML parser turns a plain CR LF pair into a single
    // LF, and the text would come back one character shorter. Quotes need no escape in element
    // content.
    QCOMPARE(QString::fromStdString(body),
             QString::fromStdString("<SettingsFile><settingsType>a&amp;b&lt;c&gt;d\"e'f&#xD;\ng\nh\ti \xe2\x82\xac"
                                    "</settingsType><settingsFilePathName/></SettingsFile>"));

    // Reading uses a context of its own, so nothing left over from writing can help the
    // comparison.
    SoapTestContext in;
    QCOMPARE(in.beginFragment(body), SOAP_OK);
    ct1__ZslSettingsFile back;
    // soap_get fills the object it is called on, and a null result means that the read failed. The
    // check comes first because back would otherwise be compared half read.
    QVERIFY(back.soap_get(in.soap(), "SettingsFile", nullptr));
    QCOMPARE(back.settingsType, text);

    // Character references, as another writer may use them, give the same characters.
    SoapTestContext refs;
    // Mixes hexadecimal and decimal references. &#38; gives a plain & that is not parsed again,
    // and &#x20AC; becomes the three UTF-8 bytes of the euro sign.
    QCOMPARE(refs.beginFragment("<x>&#xA;&#xD;&#x9;&#38;&#x20AC;</x>"), SOAP_OK);
    std::string escaped;
    QVERIFY(soap_in_std__string(refs.soap(), "x", &escaped, nullptr));
    QCOMPARE(escaped, std::string("\n\r\t&\xe2\x82\xac"));
}

void tst_SoapSchema::arrayWithNullItemsWritesPositions()
{
    // The first item written after a run of null items carries its position; null items at the
    // end leave only the count.
    ct1__ZslUserGroup first, third;
    first.Name = "a";
    third.Name = "c";
    // The array of pointers and the two groups live on the stack, and groups just points to them,
    // so they must outlive the write.
    ct1__ZslUserGroup *items[4] = {&first, nullptr, &third, nullptr};
    ZslArrayOfUserGroups groups;
    groups.__ptr = items;
    groups.__size = 4;
    SoapTestContext ctx;
    const std::string body = SoapTestContext::bodyContent(
        ctx.writeEnvelope([&](struct soap *s) { groups.soap_serialize(s); },
                          [&](struct soap *s) { return groups.soap_put(s, "UserGroups", ""); }));
    // The members of a group after Name, all at their defaults, since the test sets nothing but
    // Name.
    const std::string group = "<ZolUrl/><DorvaUrl/><AuthenticationNeeded>0</AuthenticationNeeded>";
    // Slot 1 is null and writes no item, so the item for slot 2 carries position [2]; without it a
    // reader would put "c" in slot 1. Slot 3 is known only from the count [4].
    QCOMPARE(QString::fromStdString(body),
             QString::fromStdString("<UserGroups xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ct1:ZslUserGroup[4]\">"
                                    "<item><Name>a</Name>" + group + "</item><item SOAP-ENC:position=\"[2]\"><Name>c</Name>"
                                    + group + "</item></UserGroups>"));

    SoapTestContext in;
    QCOMPARE(in.beginFragment(body), SOAP_OK);
    // Passing a null pointer lets gSOAP allocate the array in memory that belongs to the context,
    // so back and its items can be used only as long as in exists.
    ZslArrayOfUserGroups *back = soap_get_ZslArrayOfUserGroups(in.soap(), nullptr, "UserGroups", nullptr);
    QVERIFY(back);
    QCOMPARE(back->__size, 4);
    // Checks the two filled slots before their names are read through the pointers; the null slots
    // are checked separately below.
    QVERIFY(back->__ptr[0] && back->__ptr[2]);
    QCOMPARE(back->__ptr[0]->Name, std::string("a"));
    QVERIFY(!back->__ptr[1]);
    QCOMPARE(back->__ptr[2]->Name, std::string("c"));
    QVERIFY(!back->__ptr[3]);
}

// Each row gives the attributes of the array element, its items, the strings expected by slot and
// the error expected from the read. Positions in the XML count from 0.
void tst_SoapSchema::arrayCountAndPositionsPlaceItems_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("expected"); // the strings read, in their slots
    QTest::addColumn<int>("error");

    // The count decides the size: three slots are made, and the one that gets no item stays an
    // empty string.
    QTest::newRow("fewer items than announced") << "SOAP-ENC:arrayType=\"xsd:string[3]\"" << "<i>a</i><i>b</i>"
                                                << QStringList{"a", "b", ""} << SOAP_OK;
    // An item beyond the announced count is dropped without an error, unlike an item whose
    // explicit position lies outside the array.
    QTest::newRow("more items than announced") << "SOAP-ENC:arrayType=\"xsd:string[2]\"" << "<i>a</i><i>b</i><i>c</i>"
                                               << QStringList{"a", "b"} << SOAP_OK;
    QTest::newRow("no count") << "" << "<i>a</i><i>b</i><i>c</i>" << QStringList{"a", "b", "c"} << SOAP_OK;
    // The offset is taken off both the count and the positions: 4 - 1 leaves three slots, "a"
    // starts at position 1 and lands in slot 0, and "b" at position 3 lands in slot 2. Slot 1
    // stays empty.
    QTest::newRow("offset and position") << "SOAP-ENC:arrayType=\"xsd:string[4]\" SOAP-ENC:offset=\"[1]\""
                                         << "<i>a</i><i SOAP-ENC:position=\"[3]\">b</i>" << QStringList{"a", "", "b"}
                                         << SOAP_OK;
    QTest::newRow("position past the count") << "SOAP-ENC:arrayType=\"xsd:string[3]\""
                                             << "<i SOAP-ENC:position=\"[5]\">a</i>" << QStringList{} << SOAP_IOB;
    // The same offset leaves slots 0 to 2, and position 4 becomes slot 4 - 1 = 3, the first one
    // past the end, so the read fails with SOAP_IOB.
    QTest::newRow("position past the offset count") << "SOAP-ENC:arrayType=\"xsd:string[4]\" SOAP-ENC:offset=\"[1]\""
                                                    << "<i SOAP-ENC:position=\"[4]\">a</i>" << QStringList{} << SOAP_IOB;
    // A nil item still uses up its slot, so "b" goes to slot 1 and not to slot 0.
    QTest::newRow("nil item") << "SOAP-ENC:arrayType=\"xsd:string[2]\"" << "<i xsi:nil=\"true\"/><i>b</i>"
                              << QStringList{"", "b"} << SOAP_OK;
}

void tst_SoapSchema::arrayCountAndPositionsPlaceItems()
{
    QFETCH(QString, attributes);
    QFETCH(QString, items);
    QFETCH(QStringList, expected);
    QFETCH(int, error);
    SoapTestContext in;
    // The row without attributes gives "<v >", which is still well-formed XML, so the blank needs
    // no special case.
    QCOMPARE(in.beginFragment("<v " + attributes.toStdString() + ">" + items.toStdString() + "</v>"), SOAP_OK);
    ZslArrayOfStrings *back = soap_get_ZslArrayOfStrings(in.soap(), nullptr, "v", nullptr);
    QCOMPARE(in.error(), error);
    // A failed read must return no array at all, not a partly filled one. The test returns here
    // because the lines below go through the pointer.
    if (error != SOAP_OK) {
        QVERIFY(!back);
        return;
    }
    QVERIFY(back);
    QStringList read;
    // The items are strings held by value, not pointers as in ZslArrayOfUserGroups, so a slot
    // without an item can be read and gives an empty string.
    for (int i = 0; i < back->__size; ++i)
        read << QString::fromStdString(back->__ptr[i]);
    QCOMPARE(read, expected);
}

// Makes a main() that runs the tests without creating a Qt application object, so tests added here
// cannot rely on an event loop.
QTEST_APPLESS_MAIN(tst_SoapSchema)
#include "tst_soap_schema.moc"
