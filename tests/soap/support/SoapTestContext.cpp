#include "SoapTestContext.h"

#include "SoapContextSetup.h"
#include "ZslServiceNames.h"

SoapTestContext::SoapTestContext()
{
    soap_init1(&ctx_, ZslSoap::ContextMode);
    ZslSoap::applyLimits(&ctx_);
}

SoapTestContext::~SoapTestContext()
{
    soap_destroy(&ctx_);
    soap_end(&ctx_);
    soap_done(&ctx_);
}

std::string SoapTestContext::writeEnvelope(const std::function<void(struct soap *)> &mark,
                                           const std::function<int(struct soap *)> &body)
{
    out_.str(std::string());
    ctx_.os = &out_;
    soap_begin(&ctx_);
    ctx_.encodingStyle = ""; // SOAP encoding, as every binding sets it
    soap_serializeheader(&ctx_);
    if (mark)
        mark(&ctx_);
    if (soap_begin_send(&ctx_) || soap_envelope_begin_out(&ctx_) || soap_putheader(&ctx_)
        || soap_body_begin_out(&ctx_) || body(&ctx_) || soap_body_end_out(&ctx_)
        || soap_envelope_end_out(&ctx_) || soap_end_send(&ctx_)) {
        ctx_.os = nullptr;
        return std::string();
    }
    ctx_.os = nullptr;
    return out_.str();
}

int SoapTestContext::beginEnvelope(const std::string &xml)
{
    in_.clear();
    in_.str(xml);
    ctx_.is = &in_;
    if (soap_begin_recv(&ctx_) || soap_envelope_begin_in(&ctx_) || soap_recv_header(&ctx_)
        || soap_body_begin_in(&ctx_))
        return ctx_.error;
    return SOAP_OK;
}

int SoapTestContext::endEnvelope()
{
    if (soap_body_end_in(&ctx_) || soap_envelope_end_in(&ctx_) || soap_end_recv(&ctx_))
        return ctx_.error;
    return SOAP_OK;
}

int SoapTestContext::beginFragment(const std::string &xml)
{
    return beginEnvelope(envelope(xml));
}

std::string SoapTestContext::envelope(const std::string &bodyContent, const std::string &header)
{
    using namespace ZslServiceNames;
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<SOAP-ENV:Envelope"
                    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    const std::pair<const char *, const char *> rows[] = {
        {"omsitypes20", OmsiTypes}, {"ct1", CommonTypes}, {"dwe1", DownloadManagerEvents},
        {"dwn1", DownloadManager}, {"oee1", OmsiExtensionEvents}, {"oex1", OmsiExtension},
        {"omsiclient20", OmsiClient}, {"omsimodule20", OmsiModule}, {"prt1", PortManager},
        {"root1", Root}};
    for (const auto &row : rows)
        s += std::string(" xmlns:") + row.first + "=\"" + row.second + "\"";
    s += " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
    if (!header.empty())
        s += "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>";
    s += "<SOAP-ENV:Body>" + bodyContent + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return s;
}

std::string SoapTestContext::bodyContent(const std::string &xml)
{
    const auto body = xml.find("<SOAP-ENV:Body");
    if (body == std::string::npos)
        return std::string();
    const auto start = xml.find('>', body);
    const auto end = xml.rfind("</SOAP-ENV:Body>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return std::string();
    return xml.substr(start + 1, end - start - 1);
}
