/*
 * Replaces gSOAP's transport hooks so that a context reads one fuzz input from memory. feed()
 * points the shared `input` at the bytes and receive() hands them out from there, so feeding a
 * second context takes the input away from the first. A client also needs connectNowhere(); a
 * server's input passes admittedHead() before feed() and admitWithToken().
 */
#include "FuzzTransport.h"

#include "CallbackGate.h"
#include "CallbackHead.h"
#include "SoapContextSetup.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace FuzzTransport {

namespace {

// One fuzz input at a time, in one thread: the input being read.
struct Input
{
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::size_t chunk = SOAP_BUFLEN;
} input;

// Gives the smallest of what is left, what the caller takes and the chunk: 150 bytes in chunks of
// 61 go out as 61, 61 and 28. Then it returns 0, the end of input for gSOAP.
size_t receive(struct soap *, char *buffer, size_t length)
{
    std::size_t n = input.size - input.position;
    if (n > length)
        n = length;
    if (n > input.chunk)
        n = input.chunk;
    std::memcpy(buffer, input.data + input.position, n);
    input.position += n;
    return n;
}

int sendNowhere(struct soap *, const char *, size_t)
{
    return SOAP_OK;
}

// A socket number that is valid to gSOAP and never handed to the system: every hook that would
// use it is replaced.
constexpr SOAP_SOCKET NoSocket = SOAP_SOCKET(1) << 20;

SOAP_SOCKET openNowhere(struct soap *, const char *, const char *, int)
{
    return NoSocket;
}

int closeNothing(struct soap *soap)
{
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

int closeSocketNot(struct soap *, SOAP_SOCKET)
{
    return SOAP_OK;
}

int shutdownSocketNot(struct soap *, SOAP_SOCKET, int)
{
    return SOAP_OK;
}

} // namespace

void feed(struct soap *soap, const std::uint8_t *data, std::size_t size, std::size_t chunk)
{
    // A chunk of 0 would look like the end of input at the first read, so it becomes 1.
    input = Input {data, size, 0, chunk ? chunk : 1};
    soap->frecv = receive;
    soap->fsend = sendNowhere;
    soap->fclose = closeNothing;
    soap->fclosesocket = closeSocketNot;
    soap->fshutdownsocket = shutdownSocketNot;
}

void connectNowhere(struct soap *soap)
{
    soap->fopen = openNowhere;
}

void admitWithToken(struct soap *soap)
{
    ZslSoap::admitOnlyWithToken(soap, Token, {});
}

// 130 bytes arrive as 61, 61 and 8. Feeding stops at the first verdict, and a head still
// incomplete at the end is not admitted.
bool admittedHead(const std::uint8_t *data, std::size_t size)
{
    static const std::string token = Token;
    ZslSoap::CallbackHead head(token);
    constexpr std::size_t Piece = 61;
    for (std::size_t at = 0; at < size && head.verdict() == ZslSoap::CallbackHead::Verdict::Incomplete; at += Piece)
        head.take(reinterpret_cast<const char *>(data) + at, std::min(Piece, size - at));
    return head.verdict() == ZslSoap::CallbackHead::Verdict::Admitted;
}

struct soap *scratch()
{
    static struct soap *context = [] {
        struct soap *s = soap_new1(ZslSoap::ContextMode);
        s->fsend = sendNowhere;
        return s;
    }();
    return context;
}

} // namespace FuzzTransport
