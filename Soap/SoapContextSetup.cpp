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

// Each buffer of input, before it is parsed.
int checkReferences(struct soap *soap, const char *data, size_t length)
{
    if (referenceCount(soap) > MaxReferences) {
        soap->buflen = soap->bufidx; // nothing more of the message is parsed
        return soap->error = SOAP_OCCURS;
    }
    LimitsHooks *hooks = limitsOf(soap);
    return hooks && hooks->prepareRecv ? hooks->prepareRecv(soap, data, length) : SOAP_OK;
}

int createLimits(struct soap *soap, struct soap_plugin *plugin, void *)
{
    auto *hooks = new (std::nothrow) LimitsHooks {soap->fparsehdr, soap->fpreparerecv};
    if (Plugin::keep(plugin, LimitsPluginId, hooks) != SOAP_OK)
        return SOAP_EOM;
    soap->fparsehdr = checkHeader;
    soap->fpreparerecv = checkReferences;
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
