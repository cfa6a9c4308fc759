// The generated layer builds, links and speaks: a schema class written into an envelope is read
// back equal.
#include <QtTest>

#include "SoapContextSetup.h"
#include "soapH.h"

#include <sstream>

class tst_SoapSmoke : public QObject
{
    Q_OBJECT
private slots:
    void phoneIdentifierRoundTrips();
};

void tst_SoapSmoke::phoneIdentifierRoundTrips()
{
    std::ostringstream out;
    {
        // The writing context lives in its own block, so it is gone before reading starts and the
        // second context sees nothing but the text in out.
        soap ctx(ZslSoap::ContextMode);
        ZslSoap::applyLimits(&ctx);
        ctx.os = &out;
        omsitypes20__PhoneIdentifier id;
        id.IMEINumber = "123456789012345";
        // Two bytes, the UTF-8 form of one non-ASCII letter; the comparison at the end shows that
        // they survive writing and reading unchanged.
        id.MEID = "\xc3\xa4";
        id.soap_serialize(&ctx);
        QCOMPARE(soap_begin_send(&ctx), SOAP_OK);
        QCOMPARE(id.soap_put(&ctx, "phoneID", ""), SOAP_OK);
        QCOMPARE(soap_end_send(&ctx), SOAP_OK);
        soap_destroy(&ctx);
        soap_end(&ctx);
    }
    std::istringstream in(out.str());
    soap ctx(ZslSoap::ContextMode);
    ctx.is = &in;
    omsitypes20__PhoneIdentifier back;
    QCOMPARE(soap_begin_recv(&ctx), SOAP_OK);
    QVERIFY(back.soap_get(&ctx, "phoneID", nullptr));
    QCOMPARE(back.IMEINumber, std::string("123456789012345"));
    // Never set above, so it must read back as empty and not fail the read or pick up a
    // neighbour's text.
    QCOMPARE(back.ESNNumber, std::string());
    QCOMPARE(back.MEID, std::string("\xc3\xa4"));
    soap_destroy(&ctx);
    soap_end(&ctx);
}

QTEST_APPLESS_MAIN(tst_SoapSmoke)
#include "tst_soap_smoke.moc"
