#pragma once
// A SOAP context for serializer tests: configured as every context of the project, writing to
// and reading from memory instead of a socket, so that a test can hold the exact XML on the wire.
#include "stdsoap2.h"

#include <functional>
#include <sstream>
#include <string>

class SoapTestContext
{
public:
    SoapTestContext();
    ~SoapTestContext();
    SoapTestContext(const SoapTestContext &) = delete;
    SoapTestContext &operator=(const SoapTestContext &) = delete;

    struct soap *soap() { return &ctx_; }
    int error() const { return ctx_.error; }

    /// Writes one SOAP 1.1 envelope with SOAP encoding whose body `body` fills (after its own
    /// marking pass); returns the XML, or an empty string with error() set.
    std::string writeEnvelope(const std::function<void(struct soap *)> &mark,
                              const std::function<int(struct soap *)> &body);

    /// Starts reading `xml` as a whole message: envelope, header and body start. Returns the
    /// context's error (SOAP_OK when the body's content is next).
    int beginEnvelope(const std::string &xml);
    /// Reads the body end, the envelope end and the end of the message.
    int endEnvelope();

    /// Starts reading `xml` as a bare XML fragment (no envelope), with the namespace table's
    /// prefixes already declared, as they are on a real envelope.
    int beginFragment(const std::string &xml);

    /// Wraps body content in an envelope that declares every prefix of the namespace table.
    static std::string envelope(const std::string &bodyContent, const std::string &header = std::string());
    /// What the SOAP body of a written envelope holds (empty if there is no body).
    static std::string bodyContent(const std::string &xml);

private:
    struct soap ctx_;
    std::istringstream in_;
    std::ostringstream out_;
};
