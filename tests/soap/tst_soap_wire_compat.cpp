// Where gSOAP 2.8's generated code would differ on the wire from the form the service layer
// speaks, the build closes the gap (Soap/GenerateSoap.cmake); these tests show each gap closed.
// See docs/wire-compatibility.md.
#include <QtTest>

#include "SoapContextSetup.h"
#include "SoapTestContext.h"
#include "soapH.h"

#include "soapClientInterfaceSOAPBindingProxy.h"
#include "soapClientInterfaceSOAPBindingService.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapModuleInterfaceSOAPBindingService.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"
#include "soapZerloServiceLayerDownloadManager1Service.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Service.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiEx1Service.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerPortManager1Service.h"
#include "soapZerloServiceLayerRoot1Proxy.h"
#include "soapZerloServiceLayerRoot1Service.h"

#include <functional>
#include <sstream>

// The program's own table, the reference for bindingsUseTheProgramNamespaceTable. A row with a
// null id ends it.
extern SOAP_NMAC struct Namespace namespaces[];

namespace {

/// Lets a proxy read `bodyContent` as the answer to one call; returns the call's result and
/// what it handed out.
template <class Proxy, class Out>
int receive(const std::string &bodyContent, int (Proxy::*recv)(Out &), QString *value)
{
    // The proxy is itself the soap context, so the limits and the input stream are set directly on
    // it. Its answer comes from the string stream, and no request is sent first.
    Proxy proxy(ZslSoap::ContextMode);
    ZslSoap::applyLimits(&proxy);
    std::istringstream in(SoapTestContext::envelope(bodyContent));
    proxy.is = &in;
    // Value-initialised, so a number starts at 0 and a string empty. A refused answer then shows
    // as "0" or "" and not as a leftover that could look like the expected value.
    Out out{};
    const int rc = (proxy.*recv)(out);
    // Strings and numbers are turned into text so that one QString column can hold every expected
    // value. Any other result type gives "-", which means that only the return code counts for
    // that call.
    if constexpr (std::is_same_v<Out, std::string>)
        *value = QString::fromStdString(out);
    else if constexpr (std::is_same_v<Out, int>)
        *value = QString::number(out);
    else
        *value = "-";
    // Frees what the proxy read. The result has been copied into value by now, so nothing handed
    // to the caller points into the proxy's memory.
    proxy.destroy();
    return rc;
}

// One operation with an answer it must take and one it must refuse. The std::function hides the
// proxy class and the result type, which differ from row to row, so that all cases fit in one
// list.
struct AnswerCase
{
    const char *name;
    std::string own;   ///< the operation's own response
    std::string other; ///< another operation's response, holding what this one would take
    QString value;     ///< what the call hands out for its own response
    std::function<int(const std::string &, QString *)> call;
};

const std::vector<AnswerCase> &answerCases()
{
    static const std::vector<AnswerCase> cases = {
        {"root GetService", "<root1:GetServiceResponse><ServerURL>http://a/</ServerURL></root1:GetServiceResponse>",
         "<root1:GetPathResponse><ServerURL>http://a/</ServerURL></root1:GetPathResponse>", "http://a/",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerRoot1Proxy::recv_GetService, v);
         }},
        {"root GetPath", "<root1:GetPathResponse><any>/p</any></root1:GetPathResponse>",
         "<root1:GetServiceResponse><Path>/p</Path></root1:GetServiceResponse>", "/p",
         [](const std::string &b, QString *v) { return receive(b, &ZerloServiceLayerRoot1Proxy::recv_GetPath, v); }},
        {"port manager GetPort", "<prt1:GetPortResponse><Result>4711</Result></prt1:GetPortResponse>",
         "<prt1:FreePortResponse><Result>4711</Result></prt1:FreePortResponse>", "4711",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerPortManager1Proxy::recv_GetPort, v);
         }},
        {"download manager Login2", "<dwn1:Login2Response><Result>1</Result></dwn1:Login2Response>",
         "<dwn1:LoginResponse><Result>1</Result></dwn1:LoginResponse>", "1",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerDownloadManager1Proxy::recv_Login2, v);
         }},
        {"OMSI extension GetTerminalPsn", "<oex1:GetTerminalPsnResponse><Psn>P</Psn></oex1:GetTerminalPsnResponse>",
         "<oex1:LoadSettingsFromFileResponse><Psn>P</Psn></oex1:LoadSettingsFromFileResponse>", "P",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerOmsiEx1Proxy::recv_GetTerminalPsn, v);
         }},
        {"OMSI module login", "<omsimodule20:loginResponse/>", "<omsimodule20:logoutResponse/>", "-",
         [](const std::string &b, QString *v) { return receive(b, &ModuleInterfaceSOAPBindingProxy::recv_login, v); }},
        {"OMSI client progressReport", "<omsiclient20:progressReportResponse/>",
         "<omsiclient20:loginResultResponse/>", "-",
         [](const std::string &b, QString *v) {
             return receive(b, &ClientInterfaceSOAPBindingProxy::recv_progressReport, v);
         }},
        {"download-manager events CheckVersionResult",
         "<dwe1:CheckVersionResultResponse><Result>3</Result></dwe1:CheckVersionResultResponse>",
         "<dwe1:ProgressReportResponse><Result>3</Result></dwe1:ProgressReportResponse>", "3",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerDownloadManagerEvents1Proxy::recv_CheckVersionResult, v);
         }},
        {"OMSI-extension events ActionFailed",
         "<oee1:ActionFailedResponse><Result>5</Result></oee1:ActionFailedResponse>",
         "<oee1:ProgressReportResponse><Result>5</Result></oee1:ProgressReportResponse>", "5",
         [](const std::string &b, QString *v) {
             return receive(b, &ZerloServiceLayerOmsiExEvents1Proxy::recv_ActionFailed, v);
         }},
    };
    return cases;
}

// Names a generated class and tells how to get at its namespace table. A plain function pointer is
// enough because the lambda stored in it captures nothing.
struct Binding
{
    const char *name;
    const Namespace *(*table)(); ///< the table a new binding object installs (static data)
};

// Builds the entry for one generated class without creating an object yet; that happens only when
// the test calls table().
template <class T>
Binding binding(const char *name)
{
    return {name, [] {
                // The constructor is what installs the table, so an object has to be made to learn
                // which one it is. The object ends with this call and only the table's address
                // leaves it.
                T binding(ZslSoap::ContextMode);
                return static_cast<const Namespace *>(binding.namespaces);
            }};
}

// The proxy and the service class of each interface, listed by hand: a newly generated binding is
// checked only once it has a line here.
const std::vector<Binding> &bindings()
{
    static const std::vector<Binding> all = {
        binding<ZerloServiceLayerRoot1Proxy>("ZerloServiceLayerRoot1Proxy"),
        binding<ZerloServiceLayerRoot1Service>("ZerloServiceLayerRoot1Service"),
        binding<ZerloServiceLayerPortManager1Proxy>("ZerloServiceLayerPortManager1Proxy"),
        binding<ZerloServiceLayerPortManager1Service>("ZerloServiceLayerPortManager1Service"),
        binding<ZerloServiceLayerDownloadManager1Proxy>("ZerloServiceLayerDownloadManager1Proxy"),
        binding<ZerloServiceLayerDownloadManager1Service>("ZerloServiceLayerDownloadManager1Service"),
        binding<ZerloServiceLayerDownloadManagerEvents1Proxy>("ZerloServiceLayerDownloadManagerEvents1Proxy"),
        binding<ZerloServiceLayerDownloadManagerEvents1Service>("ZerloServiceLayerDownloadManagerEvents1Service"),
        binding<ZerloServiceLayerOmsiEx1Proxy>("ZerloServiceLayerOmsiEx1Proxy"),
        binding<ZerloServiceLayerOmsiEx1Service>("ZerloServiceLayerOmsiEx1Service"),
        binding<ZerloServiceLayerOmsiExEvents1Proxy>("ZerloServiceLayerOmsiExEvents1Proxy"),
        binding<ZerloServiceLayerOmsiExEvents1Service>("ZerloServiceLayerOmsiExEvents1Service"),
        binding<ModuleInterfaceSOAPBindingProxy>("ModuleInterfaceSOAPBindingProxy"),
        binding<ModuleInterfaceSOAPBindingService>("ModuleInterfaceSOAPBindingService"),
        binding<ClientInterfaceSOAPBindingProxy>("ClientInterfaceSOAPBindingProxy"),
        binding<ClientInterfaceSOAPBindingService>("ClientInterfaceSOAPBindingService"),
    };
    return all;
}

} // namespace

// Each test is driven by its _data function: Qt Test runs that one first and then calls the test
// once for each row, with the row's values read by QFETCH.
class tst_SoapWireCompat : public QObject
{
    Q_OBJECT
private slots:
    void proxyTakesOnlyItsOwnResponse_data();
    void proxyTakesOnlyItsOwnResponse();
    void arrayCarriesItsSoapEncodingType_data();
    void arrayCarriesItsSoapEncodingType();
    void bindingsUseTheProgramNamespaceTable_data();
    void bindingsUseTheProgramNamespaceTable();
};

void tst_SoapWireCompat::proxyTakesOnlyItsOwnResponse_data()
{
    // A row carries only the index of its case, since an int needs no meta-type registration while
    // AnswerCase would.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < answerCases().size(); ++i)
        QTest::newRow(answerCases()[i].name) << int(i);
}

void tst_SoapWireCompat::proxyTakesOnlyItsOwnResponse()
{
    // gSOAP 2.8's proxies would take any element as the answer; the build makes each insist on
    // its operation's response element, so another operation's answer is not taken for it.
    QFETCH(int, index);
    const AnswerCase &c = answerCases()[std::size_t(index)];
    QString value;
    // The right answer comes first: it proves that the envelope and the call work at all, so the
    // refusal checked below can't be put down to a broken test message.
    QCOMPARE(c.call(c.own, &value), SOAP_OK);
    QCOMPARE(value, c.value);
    QVERIFY(c.call(c.other, &value) != SOAP_OK);
    // The refused answer must not leak its content either. For GetPort the foreign
    // FreePortResponse also holds 4711, and the call has to leave something else in value. Rows
    // with "-" have no content to compare.
    if (c.value != "-")
        QCOMPARE_NE(value, c.value);
}

void tst_SoapWireCompat::arrayCarriesItsSoapEncodingType_data()
{
    // The version is the number given to soap_set_version, 1 for SOAP 1.1 and 2 for SOAP 1.2;
    // startTag is the text that the written array must begin with.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("startTag");
    // SOAP 1.1 encoding peers expect the array type beside the item type and count.
    QTest::newRow("SOAP 1.1") << 1 << "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ct1:ZslUserGroup[1]\">";
    // SOAP 1.2 encoding has no array type; gSOAP's own form stays.
    QTest::newRow("SOAP 1.2") << 2 << "<v SOAP-ENC:itemType=\"ct1:ZslUserGroup\" SOAP-ENC:arraySize=\"1\">";
}

void tst_SoapWireCompat::arrayCarriesItsSoapEncodingType()
{
    QFETCH(int, version);
    QFETCH(QString, startTag);
    ct1__ZslUserGroup group;
    // The array holds pointers to its items, so both group and items must outlive the writing
    // below. The size of 1 is what appears as [1] in the SOAP 1.1 tag and as arraySize="1" in the
    // SOAP 1.2 one.
    ct1__ZslUserGroup *items[1] = {&group};
    ZslArrayOfUserGroups groups;
    groups.__ptr = items;
    groups.__size = 1;
    SoapTestContext ctx;
    const std::string body = SoapTestContext::bodyContent(ctx.writeEnvelope(
        [&](struct soap *s) {
            // The context gets its own copy of the namespace table before the version is chosen,
            // because the version decides the envelope and encoding namespaces in it. The shared
            // table stays as it is for the other row.
            soap_set_local_namespaces(s);
            soap_set_version(s, short(version));
            groups.soap_serialize(s);
        },
        [&](struct soap *s) { return groups.soap_put(s, "v", ""); }));
    // Only the start tag is compared, as the items after it don't matter here; on a mismatch the
    // whole body is printed.
    QVERIFY2(QString::fromStdString(body).startsWith(startTag), body.c_str());
}

void tst_SoapWireCompat::bindingsUseTheProgramNamespaceTable_data()
{
    QTest::addColumn<int>("index");
    const auto &all = bindings();
    for (std::size_t i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << int(i);
}

void tst_SoapWireCompat::bindingsUseTheProgramNamespaceTable()
{
    // gSOAP 2.8's bindings install a table of their own, made from the service description;
    // it must say exactly what the hand-written program table says, row by row.
    QFETCH(int, index);
    // Points at static data, so it is still valid although the binding object that supplied it is
    // gone.
    const Namespace *own = bindings()[std::size_t(index)].table();
    QVERIFY(own);
    int row = 0;
    for (; namespaces[row].id; ++row) {
        // Checked before the row is compared: a failed check leaves the test at once, so a shorter
        // table is never read beyond its closing row.
        QVERIFY2(own[row].id, "the binding's table is shorter");
        QCOMPARE(QString(own[row].id), QString(namespaces[row].id));
        QCOMPARE(QString(own[row].ns), QString(namespaces[row].ns));
        // The pattern may be null in both tables; QString turns a null pointer into a null string,
        // and two of those compare equal.
        QCOMPARE(QString(own[row].in), QString(namespaces[row].in));
    }
    // Keeps the loop from passing on an empty or cut table. Whoever adds a namespace to the
    // program's table or removes one must change this number too.
    QCOMPARE(row, 14);
    // row now stands at the closing row of the program's table, and the binding's table has to end
    // at the same place.
    QVERIFY2(!own[row].id, "the binding's table is longer");
}

QTEST_APPLESS_MAIN(tst_SoapWireCompat)
#include "tst_soap_wire_compat.moc"
