// The SOAP envelope around every message: faults in their SOAP 1.1 and SOAP 1.2 shapes, written
// and read with all their fields; a SOAP 1.2 envelope accepted; header entries skipped unless
// they must be understood.
#include <QtTest>

#include "SoapTestContext.h"
#include "ZslServiceNames.h"
#include "soapH.h"

namespace {

// Turns one fault into envelope XML in the requested SOAP version. The first lambda prepares the
// context and marks the fault for serialization, the second puts the fault element. The caller's
// setFault only has to call a gSOAP fault setter, so the same fault can be produced in either
// version.
std::string writeFault(int version, const std::function<void(struct soap *)> &setFault)
{
    SoapTestContext ctx;
    return ctx.writeEnvelope(
        [&](struct soap *s) {
            // Gives the context its own namespace table, because soap_set_version rewrites the
            // envelope and encoding URIs in that table.
            soap_set_local_namespaces(s);
            // The version has to be set before setFault runs: gSOAP's fault setters look at it to
            // choose between the SOAP 1.1 members and the SOAP 1.2 Code, Reason and Detail
            // structures.
            soap_set_version(s, short(version));
            setFault(s);
            s->error = SOAP_OK; // the fault setters report the fault as the context's error
            soap_serializefault(s);
        },
        [](struct soap *s) { return soap_putfault(s); });
}

// Makes gSOAP strings comparable with QCOMPARE. A null pointer becomes "(null)", so a field that
// was absent stays distinct from one that was read as an empty string, and a data row can expect
// absence by that text.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString("(null)");
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which QtTest runs
// once per row. Every test builds its own SoapTestContext, so no fault, version or namespace state
// carries over from one row to the next.
class tst_SoapEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void faultIsWrittenInTheShapeOfItsVersion_data();
    void faultIsWrittenInTheShapeOfItsVersion();
    void faultIsReadWithItsFields_data();
    void faultIsReadWithItsFields();
    void faultDetailKeepsAKnownValue_data();
    void faultDetailKeepsAKnownValue();
    void soap12EnvelopeIsAccepted();
    void headerEntries_data();
    void headerEntries();
};

void tst_SoapEnvelope::faultIsWrittenInTheShapeOfItsVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("envelopeUri");
    QTest::addColumn<QString>("fault");
    // The same receiver fault gets the code Server in SOAP 1.1 and Receiver in SOAP 1.2. The
    // reason is text, so its & is escaped as &amp;, while the detail is passed in as XML and must
    // come out unchanged.
    QTest::newRow("SOAP 1.1") << 1 << "http://schemas.xmlsoap.org/soap/envelope/"
                              << "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>broke &amp; stopped"
                                 "</faultstring><detail><d:why xmlns:d=\"urn:d\">because</d:why></detail></SOAP-ENV:Fault>";
    QTest::newRow("SOAP 1.2") << 2 << "http://www.w3.org/2003/05/soap-envelope"
                              << "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
                                 "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">broke &amp; stopped"
                                 "</SOAP-ENV:Text></SOAP-ENV:Reason><SOAP-ENV:Detail><d:why xmlns:d=\"urn:d\">because"
                                 "</d:why></SOAP-ENV:Detail></SOAP-ENV:Fault>";
}

void tst_SoapEnvelope::faultIsWrittenInTheShapeOfItsVersion()
{
    // Only the fields of the context's version are written; fields never set write nothing.
    QFETCH(int, version);
    QFETCH(QString, envelopeUri);
    QFETCH(QString, fault);
    const std::string xml = writeFault(version, [](struct soap *s) {
        soap_receiver_fault(s, "broke & stopped", "<d:why xmlns:d=\"urn:d\">because</d:why>");
    });
    // The namespace is checked on the whole document because the comparison below covers only the
    // content of the body. Both versions use the prefix SOAP-ENV, so only this URI shows which
    // envelope was written.
    QVERIFY(xml.find("xmlns:SOAP-ENV=\"" + envelopeUri.toStdString() + "\"") != std::string::npos);
    QCOMPARE(QString::fromStdString(SoapTestContext::bodyContent(xml)), fault);
}

void tst_SoapEnvelope::faultIsReadWithItsFields_data()
{
    QTest::addColumn<QString>("envelope");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("subcode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("detail");

    const std::string detail = "<d:why xmlns:d=\"urn:d\">because</d:why>";
    // These two rows are round trips: the output of writeFault becomes the input of the reading
    // test, so writer and reader must agree in both versions.
    for (int version : {1, 2}) {
        const std::string written = writeFault(version, [&](struct soap *s) {
            soap_sender_fault_subcode(s, "ct1:Busy", "too busy", detail.c_str());
        });
        // In SOAP 1.1 the subcode is the fault code; SOAP 1.2 keeps both.
        QTest::addRow("written in SOAP 1.%d", version)
            << QString::fromStdString(written) << version << (version == 1 ? "ct1:Busy" : "SOAP-ENV:Sender") << "ct1:Busy"
            << "too busy" << QString::fromStdString(detail);
    }
    // Members in another order, a second fault string skipped, the unknown detail kept as XML.
    QTest::newRow("SOAP 1.1 from another writer")
        << QString::fromStdString(SoapTestContext::envelope(
               "<SOAP-ENV:Fault><faultstring>first</faultstring><faultactor>http://a</faultactor><detail><u:thing"
               " xmlns:u=\"urn:u\"><x>1</x></u:thing></detail><faultcode>SOAP-ENV:Client</faultcode>"
               "<faultstring>second</faultstring></SOAP-ENV:Fault>"))
        << 1 << "SOAP-ENV:Client" << "SOAP-ENV:Client" << "first" << "<u:thing xmlns:u=\"urn:u\"><x>1</x></u:thing>";
    // Codes are normalized on reading. The prefix e is bound to the envelope namespace, so
    // e:Sender is reported as SOAP-ENV:Sender. No table entry knows urn:q, so q:Deep is reported
    // with its quoted URI, "urn:q":Deep. The fault has no detail element, hence "(null)".
    QTest::newRow("SOAP 1.2 from another writer")
        << "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
           "<e:Reason><e:Text xml:lang=\"de\">kaputt</e:Text></e:Reason><e:Code><e:Value>e:Sender</e:Value><e:Subcode>"
           "<e:Value xmlns:q=\"urn:q\">q:Deep</e:Value></e:Subcode></e:Code></e:Fault></e:Body></e:Envelope>"
        << 2 << "SOAP-ENV:Sender" << "\"urn:q\":Deep" << "kaputt" << "(null)";
}

void tst_SoapEnvelope::faultIsReadWithItsFields()
{
    QFETCH(QString, envelope);
    QFETCH(int, version);
    QFETCH(QString, code);
    QFETCH(QString, subcode);
    QFETCH(QString, reason);
    QFETCH(QString, detail);
    SoapTestContext in;
    QCOMPARE(in.beginEnvelope(envelope.toStdString()), SOAP_OK);
    // The version is not set by the test; it follows from the namespace of the envelope just read,
    // and the fault accessors below depend on it to pick the right members.
    QCOMPARE(int(in.soap()->version), version);
    // With the check argument at 1, SOAP_OK would mean that the body holds no fault. A nonzero
    // result is therefore the expected one here, and the field comparisons below tell a fault that
    // was read from a mere parse error.
    QVERIFY(soap_recv_fault(in.soap(), 1) != SOAP_OK);
    QVERIFY(in.soap()->fault);
    QCOMPARE(text(*soap_faultcode(in.soap())), code);
    QCOMPARE(text(soap_fault_subcode(in.soap())), subcode);
    QCOMPARE(text(soap_fault_string(in.soap())), reason);
    QCOMPARE(text(soap_fault_detail(in.soap())), detail);
    // The faultactor member belongs to the SOAP 1.1 shape, and the fault from writeFault never
    // sets it, so only the row whose XML contains the element is checked.
    if (version == 1 && envelope.contains("faultactor"))
        QCOMPARE(text(in.soap()->fault->faultactor), QString("http://a"));
}

void tst_SoapEnvelope::faultDetailKeepsAKnownValue_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("literal");
    // The xsi:type attribute tells the reader which type to deserialize, here an int with the
    // value 42.
    QTest::newRow("typed value named fault") << "<fault xsi:type=\"xsd:int\">42</fault>" << true << "";
    // gSOAP 2.8 takes a typed detail value only under the name the writer gives it ("fault");
    // any other detail element stays literal XML, which is what the handler reads.
    QTest::newRow("typed value of another name") << "<v xsi:type=\"xsd:int\">42</v>" << false
                                                 << "<v xsi:type=\"xsd:int\">42</v>";
}

void tst_SoapEnvelope::faultDetailKeepsAKnownValue()
{
    QFETCH(QString, detail);
    QFETCH(bool, typed);
    QFETCH(QString, literal);
    SoapTestContext in;
    QCOMPARE(in.beginEnvelope(SoapTestContext::envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>"
                                                        + detail.toStdString() + "</detail></SOAP-ENV:Fault>")),
             SOAP_OK);
    QVERIFY(soap_recv_fault(in.soap(), 1) != SOAP_OK);
    // Both pointers are tested before d is taken, since a failed QVERIFY leaves the test function
    // and so prevents a null dereference.
    QVERIFY(in.soap()->fault && in.soap()->fault->detail);
    const SOAP_ENV__Detail *d = in.soap()->fault->detail;
    QCOMPARE(d->fault != nullptr, typed);
    if (typed) {
        // The fault member is an untyped pointer, and __type says what it points to. This
        // comparison must stay ahead of the cast below, which is valid only for SOAP_TYPE_int.
        QCOMPARE(d->__type, SOAP_TYPE_int);
        QCOMPARE(*static_cast<const int *>(d->fault), 42);
    }
    QCOMPARE(text(d->__any), literal);
}

void tst_SoapEnvelope::soap12EnvelopeIsAccepted()
{
    // The envelope row's pattern takes the SOAP 1.2 namespace; the context then speaks 1.2.
    SoapTestContext in;
    // The message uses the prefixes e and p where the generated code uses SOAP-ENV and prt1.
    // Elements are matched by namespace URI, so the differing prefixes must not matter. The empty
    // Header element must be accepted too.
    QCOMPARE(in.beginEnvelope("<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\""
                              " xmlns:p=\"" + std::string(ZslServiceNames::PortManager) + "\"><e:Header/><e:Body>"
                              "<p:GetPortResponse><Result>7</Result></p:GetPortResponse></e:Body></e:Envelope>"),
             SOAP_OK);
    QCOMPARE(int(in.soap()->version), 2);
    // Passing a null pointer lets gSOAP allocate the response in the context's managed memory, so
    // the test does not delete it and must not use it after the context is gone.
    auto *m = soap_get_prt1__GetPortResponse(in.soap(), nullptr, "prt1:GetPortResponse", nullptr);
    QVERIFY(m);
    QCOMPARE(m->Result, 7);
    QCOMPARE(in.endEnvelope(), SOAP_OK);
}

void tst_SoapEnvelope::headerEntries_data()
{
    // The error column is the expected result of beginEnvelope, which reads the header before the
    // body's message is asked for.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("error");
    QTest::newRow("plain entry") << "<x:h xmlns:x=\"urn:x\">v</x:h>" << SOAP_OK;
    QTest::newRow("nested entry") << "<x:h xmlns:x=\"urn:x\"><a><b>v</b></a></x:h>" << SOAP_OK;
    QTest::newRow("mustUnderstand 0") << "<x:h xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"0\">v</x:h>" << SOAP_OK;
    // The mustUnderstand flag binds only the receiver an entry is addressed to. This entry names
    // the actor urn:other, so it is skipped although the flag is 1.
    QTest::newRow("mustUnderstand for another actor")
        << "<x:h xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:actor=\"urn:other\">v</x:h>" << SOAP_OK;
    QTest::newRow("unknown mustUnderstand entry") << "<x:h xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"1\">v</x:h>"
                                                  << SOAP_MUSTUNDERSTAND;
    // The flag is a boolean, so "true" must count the same as "1", even on an element without
    // content.
    QTest::newRow("mustUnderstand true") << "<x:h xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"true\"/>"
                                         << SOAP_MUSTUNDERSTAND;
    // Skipping covers foreign elements only. An unknown element in the envelope's own namespace is
    // refused as a tag mismatch, even without mustUnderstand.
    QTest::newRow("entry in the envelope namespace") << "<SOAP-ENV:h>v</SOAP-ENV:h>" << SOAP_TAG_MISMATCH;
}

void tst_SoapEnvelope::headerEntries()
{
    // The handler understands no header entry: plain ones are skipped, leaving an empty header.
    QFETCH(QString, entry);
    QFETCH(int, error);
    SoapTestContext in;
    const int begin = in.beginEnvelope(
        SoapTestContext::envelope("<prt1:GetPortResponse><Result>3</Result></prt1:GetPortResponse>", entry.toStdString()));
    QCOMPARE(begin, error);
    // A rejected header ends the row, because the body was not reached and there is no response to
    // read.
    if (error != SOAP_OK)
        return;
    QVERIFY(in.soap()->header);
    auto *m = soap_get_prt1__GetPortResponse(in.soap(), nullptr, "prt1:GetPortResponse", nullptr);
    QVERIFY(m);
    // Getting 3 from the body shows that skipping stopped exactly at the end of the header, also
    // for the entry with nested elements.
    QCOMPARE(m->Result, 3);
}

// No application object is created, as these tests need no event loop. The moc include that
// follows is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(tst_SoapEnvelope)
#include "tst_soap_envelope.moc"
