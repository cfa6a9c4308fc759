#include "TypeIo.h"

#include "SoapTestContext.h"

std::string TypeIo::rewrite(const std::string &tag, const std::string &bodyContent, int *error) const
{
    SoapTestContext in;
    *error = in.beginFragment(bodyContent);
    if (*error)
        return std::string();
    void *value = read(in.soap(), tag.c_str());
    if (!value || in.endEnvelope()) {
        *error = in.error() ? in.error() : SOAP_ERR;
        return std::string();
    }
    SoapTestContext out;
    const std::string xml = out.writeEnvelope([&](struct soap *s) { mark(s, value); },
                                              [&](struct soap *s) { return put(s, value, tag.c_str()); });
    if (xml.empty()) {
        *error = out.error() ? out.error() : SOAP_ERR;
        return std::string();
    }
    return SoapTestContext::bodyContent(xml);
}
