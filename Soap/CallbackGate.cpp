#include "CallbackGate.h"

#include "SoapPlugin.h"

namespace ZslSoap {

namespace {

const char GatePluginId[] = "ZslCallbackGate";

struct Gate
{
    // Where the request being read stands.
    enum class Stage { AwaitingFirstByte, AwaitingHead, Admitted, Refused };

    std::string token;
    std::function<void(CallbackRefusal)> refused;
    Stage stage = Stage::AwaitingFirstByte;

    // The hooks the gate stands in front of.
    int (*initRecv)(struct soap *) = nullptr;
    int (*prepareRecv)(struct soap *, const char *, size_t) = nullptr;
    int (*parse)(struct soap *) = nullptr;
    int (*finalRecv)(struct soap *) = nullptr;
};

Gate *gateOf(struct soap *soap)
{
    return Plugin::stateOf<Gate>(soap, GatePluginId);
}

// Ends the request here: nothing more of it is read or parsed (the buffered rest is dropped, and
// with the head's status and length gone the runtime reads no body for an error status either),
// and the peer gets the Client fault.
int refuse(struct soap *soap, Gate &gate, CallbackRefusal why)
{
    gate.stage = Gate::Stage::Refused;
    soap->status = 0;
    soap->length = 0;
    soap->buflen = soap->bufidx;
    if (gate.refused)
        gate.refused(why);
    // No envelope has been read yet to tell the version; the callback interfaces are SOAP 1.1.
    soap->version = 1;
    return soap_sender_fault(soap, CallbackRefusedFault, nullptr);
}

// "/<token>", then the end, a slash or a query. The token is compared in constant time.
bool carriesToken(const char *path, const std::string &token)
{
    if (!path || path[0] != '/')
        return false;
    size_t length = 0;
    while (length <= token.size() && path[1 + length])
        ++length;
    if (length < token.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(path[1 + i] ^ token[i]);
    const char after = path[1 + token.size()];
    return difference == 0 && (after == '\0' || after == '/' || after == '?');
}

// Start of a request: nothing of it has been read.
int beginRequest(struct soap *soap)
{
    Gate *gate = gateOf(soap);
    if (!gate)
        return SOAP_OK;
    gate->stage = Gate::Stage::AwaitingFirstByte;
    return gate->initRecv ? gate->initRecv(soap) : SOAP_OK;
}

// Every buffer of input, before it is parsed. The runtime takes input whose first byte (after
// blanks) is a letter for an HTTP head, and parses anything else as the message itself: such a
// request is refused on its first byte.
int inspectInput(struct soap *soap, const char *data, size_t length)
{
    Gate *gate = gateOf(soap);
    if (!gate)
        return SOAP_OK;
    if (gate->stage == Gate::Stage::AwaitingFirstByte) {
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c <= 32)
                continue;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                gate->stage = Gate::Stage::AwaitingHead;
                break;
            }
            return soap->error = refuse(soap, *gate, CallbackRefusal::NoHttpHead);
        }
    } else if (gate->stage == Gate::Stage::Refused) {
        soap->buflen = soap->bufidx;
        return soap->error;
    }
    return gate->prepareRecv ? gate->prepareRecv(soap, data, length) : SOAP_OK;
}

// The HTTP head: the request line and the header fields.
int parseHead(struct soap *soap)
{
    Gate *gate = gateOf(soap);
    if (!gate)
        return SOAP_OK;
    // The runtime keeps the last request's path until another request line replaces it; a head
    // without one must not pass with the path of the call before.
    soap->path[0] = '\0';
    const int result = gate->parse ? gate->parse(soap) : SOAP_OK;
    if (gate->stage != Gate::Stage::AwaitingHead)
        return refuse(soap, *gate, CallbackRefusal::NoHttpHead);
    if (result != SOAP_OK) {
        // A head that cannot be read fails as the runtime says, with nothing of its body read.
        gate->stage = Gate::Stage::Refused;
        soap->status = 0;
        soap->length = 0;
        soap->buflen = soap->bufidx;
        return result;
    }
    if (soap->status < SOAP_POST)
        return refuse(soap, *gate, CallbackRefusal::NotARequest);
    if (!carriesToken(soap->path, gate->token))
        return refuse(soap, *gate, CallbackRefusal::WrongPath);
    gate->stage = Gate::Stage::Admitted;
    return SOAP_OK;
}

// The whole message has been read and its handler is next. A request that got here without
// being let in (which the hooks above rule out) is refused all the same.
int finishRequest(struct soap *soap)
{
    Gate *gate = gateOf(soap);
    if (!gate)
        return SOAP_OK;
    if (gate->stage != Gate::Stage::Admitted)
        return refuse(soap, *gate, CallbackRefusal::NoHttpHead);
    return gate->finalRecv ? gate->finalRecv(soap) : SOAP_OK;
}

struct GateArguments
{
    const std::string &token;
    std::function<void(CallbackRefusal)> &refused;
};

int createGate(struct soap *soap, struct soap_plugin *plugin, void *arguments)
{
    auto *gate = new (std::nothrow) Gate;
    if (Plugin::keep(plugin, GatePluginId, gate) != SOAP_OK)
        return SOAP_EOM;
    auto *given = static_cast<GateArguments *>(arguments);
    gate->token = given->token;
    gate->refused = std::move(given->refused);
    gate->initRecv = soap->fprepareinitrecv;
    gate->prepareRecv = soap->fpreparerecv;
    gate->parse = soap->fparse;
    gate->finalRecv = soap->fpreparefinalrecv;
    soap->fprepareinitrecv = beginRequest;
    soap->fpreparerecv = inspectInput;
    soap->fparse = parseHead;
    soap->fpreparefinalrecv = finishRequest;
    return SOAP_OK;
}

} // namespace

void admitOnlyWithToken(struct soap *server, const std::string &token, std::function<void(CallbackRefusal)> refused)
{
    if (gateOf(server))
        return;
    GateArguments arguments {token, refused};
    soap_register_plugin_arg(server, createGate, &arguments);
}

} // namespace ZslSoap
