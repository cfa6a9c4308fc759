#include "SoapContextSetup.h"

#include "SoapPlugin.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

namespace ZslSoap {

namespace {

// The hooks that enforce the limits gSOAP has no setting for. They sit on the context as a
// plugin, which keeps the hooks they replace and chains to them.
const char LimitsPluginId[] = "ZslLimits";

struct LimitsHooks
{
    int (*parseHeader)(struct soap *, const char *, const char *) = nullptr;
    int (*prepareRecv)(struct soap *, const char *, size_t) = nullptr;
    void (*setError)(struct soap *, const char **, const char **) = nullptr;
    int (*prepareInitSend)(struct soap *) = nullptr;
    /// Name look-ups of the message being read (see MaxAttributeNameScans).
    unsigned long long nameScans = 0;
    /// The last byte of input seen (see nameLookups).
    unsigned char previousByte = 0;
    /// The fault text of the limit that stopped the message being read, or null.
    const char *stoppedBy = nullptr;
};

LimitsHooks *limitsOf(struct soap *soap)
{
    return Plugin::stateOf<LimitsHooks>(soap, LimitsPluginId);
}

// An HTTP header field: a Content-Length above the message limit ends the message here, before
// the runtime takes the length as the size of a body to allocate and read. The status is dropped
// with it, so that the runtime does not go on to read an error status's body either.
int checkHeader(struct soap *soap, const char *key, const char *value)
{
    if (soap->recv_maxlength && !soap_tag_cmp(key, "Content-Length")) {
        errno = 0;
        char *end = nullptr;
        const unsigned long long declared = std::strtoull(value, &end, 10);
        if (errno == ERANGE || declared > soap->recv_maxlength) {
            soap->status = 0;
            soap->length = 0;
            return soap->error = SOAP_EOF;
        }
    }
    LimitsHooks *hooks = limitsOf(soap);
    return hooks && hooks->parseHeader ? hooks->parseHeader(soap, key, value) : SOAP_OK;
}

// Ids and forward references of the message read so far, as the runtime keeps them.
std::size_t referenceCount(const struct soap *soap)
{
    std::size_t count = 0;
    for (const struct soap_ilist *entry : soap->iht) {
        for (; entry; entry = entry->next) {
            ++count;
            for (const struct soap_flist *forward = entry->flist; forward; forward = forward->next)
                ++count;
        }
    }
    return count;
}

// Attribute names the runtime has met in the message so far: it keeps them all in one list.
bool moreAttributeNamesThan(const struct soap *soap, std::size_t limit, std::size_t *count)
{
    *count = 0;
    for (const struct soap_attribute *attribute = soap->attributes; attribute; attribute = attribute->next)
        if (++*count > limit)
            return true;
    return false;
}

// Namespace declarations in scope: the runtime's stack of them.
bool moreNamespacesThan(const struct soap *soap, std::size_t limit, std::size_t *count)
{
    *count = 0;
    for (const struct soap_nlist *declaration = soap->nlist; declaration; declaration = declaration->next)
        if (++*count > limit)
            return true;
    return false;
}

// The bytes the runtime takes as blanks between the names of a tag (all control characters too).
bool isBlank(unsigned char c)
{
    return c <= ' ';
}

// Where the runtime may go over its list of attribute names and its declarations in scope in a
// buffer: at a start tag (a '<' that does not open an end tag) and at an attribute name (which
// follows a blank, or the quote that closed the value before it). Counted on the bytes alone,
// without following the parse, so that no shape of input can hide one: text, values and comments
// that look so count as well, which only makes the estimate larger. `previous` is the byte before
// the buffer, and the buffer's last one on return.
unsigned long long nameLookups(const char *data, size_t length, unsigned char &previous)
{
    unsigned long long lookups = 0;
    for (const char *end = data + length; data != end; ++data) {
        const unsigned char c = static_cast<unsigned char>(*data);
        if (previous == '<') {
            lookups += c != '/';
        } else if (isBlank(previous) || previous == '"' || previous == '\'') {
            lookups += !isBlank(c) && c != '<' && c != '>' && c != '/' && c != '=';
        }
        previous = c;
    }
    return lookups;
}

// The fault text of the first limit that the message read so far is past, or null; counts the
// name look-ups that the buffer about to be parsed will cost (each place goes over the names and
// the declarations). Declarations are judged before names:
// each one is a name too, and the declarations' limit is the lower, so that a message past both
// was past the declarations' limit first.
const char *limitPassed(struct soap *soap, LimitsHooks *hooks, const char *data, size_t length)
{
    if (referenceCount(soap) > MaxReferences)
        return "Message has more ids and references than the limit";
    std::size_t declarations = 0;
    if (moreNamespacesThan(soap, MaxNamespaceDeclarations, &declarations))
        return "Message has more namespace declarations in scope than the limit";
    std::size_t names = 0;
    if (moreAttributeNamesThan(soap, MaxAttributeNames, &names))
        return "Message has more attribute names than the limit";
    if (hooks) {
        hooks->nameScans += nameLookups(data, length, hooks->previousByte) * (names + declarations);
        if (hooks->nameScans > MaxAttributeNameScans)
            return "Message has more elements and attributes than the limit";
    }
    return nullptr;
}

// Each buffer of input, before it is parsed. The first buffer of a message starts its counts.
int checkInput(struct soap *soap, const char *data, size_t length)
{
    LimitsHooks *hooks = limitsOf(soap);
    if (hooks && soap->count == 0) {
        hooks->nameScans = 0;
        hooks->previousByte = 0;
        hooks->stoppedBy = nullptr;
    }
    if (const char *passed = limitPassed(soap, hooks, data, length)) {
        if (hooks)
            hooks->stoppedBy = passed;
        soap->buflen = soap->bufidx; // nothing more of the message is parsed
        return soap->error = SOAP_OCCURS;
    }
    return hooks && hooks->prepareRecv ? hooks->prepareRecv(soap, data, length) : SOAP_OK;
}

// Sending starts a new exchange (a client's next call, a server's reply, whose fault has been made
// by then): a stop from before no longer describes the context's errors.
int forgetStop(struct soap *soap)
{
    LimitsHooks *hooks = limitsOf(soap);
    if (!hooks)
        return SOAP_OK;
    hooks->stoppedBy = nullptr;
    return hooks->prepareInitSend ? hooks->prepareInitSend(soap) : SOAP_OK;
}

// The fault text of a message stopped by a limit names the limit, whichever error the runtime
// ended its read with (SOAP_OCCURS, or an end of input or a syntax error where it was inside a
// tag just then).
void describeStop(struct soap *soap, const char **code, const char **text)
{
    LimitsHooks *hooks = limitsOf(soap);
    if (!hooks)
        return;
    if (hooks->setError)
        hooks->setError(soap, code, text);
    if (hooks->stoppedBy && text && !*text)
        *text = hooks->stoppedBy;
}

int createLimits(struct soap *soap, struct soap_plugin *plugin, void *)
{
    auto *hooks = new (std::nothrow)
        LimitsHooks {soap->fparsehdr, soap->fpreparerecv, soap->fseterror, soap->fprepareinitsend};
    if (Plugin::keep(plugin, LimitsPluginId, hooks) != SOAP_OK)
        return SOAP_EOM;
    soap->fparsehdr = checkHeader;
    soap->fpreparerecv = checkInput;
    soap->fseterror = describeStop;
    soap->fprepareinitsend = forgetStop;
    return SOAP_OK;
}

void applySocketFlags(struct soap *soap)
{
    // A write to a peer that has closed its end must fail with EPIPE, not end the host process.
    soap->socket_flags = MSG_NOSIGNAL;
}

} // namespace

void applyLimits(struct soap *soap)
{
    soap->maxlevel = MaxNestingLevel;
    soap->maxoccurs = MaxOccurs;
    soap->recv_maxlength = MaxMessageLength;
    if (!limitsOf(soap))
        soap_register_plugin(soap, createLimits);
}

void prepareClient(struct soap *soap)
{
    applyLimits(soap);
    applySocketFlags(soap);
    soap->connect_timeout = ClientConnectTimeout;
    soap->send_timeout = ClientSendTimeout;
    soap->recv_timeout = ClientReceiveTimeout;
    soap->transfer_timeout = ClientTransferTimeout;
}

void prepareServer(struct soap *soap)
{
    applyLimits(soap);
    applySocketFlags(soap);
    soap->send_timeout = ServerSendTimeout;
    soap->recv_timeout = ServerReceiveTimeout;
    soap->transfer_timeout = ServerTransferTimeout;
    soap->bind_flags |= SO_REUSEADDR;
}

} // namespace ZslSoap
