#pragma once
// The fuzz targets' stand-in for the network: gSOAP's transport hooks on a context, fed from the
// fuzzer's bytes in memory. A server reads its request from them and writes its reply nowhere; a
// client "connects" without a socket, writes its request nowhere and reads its answer from them.
// Everything else about the context (the project's limits, time-outs, the callback servers'
// token check) is as the handler runs it.
#include "stdsoap2.h"

#include <cstddef>
#include <cstdint>

namespace FuzzTransport {

/// The path token of the fuzzed callback servers; the seeds' requests carry it.
inline constexpr const char *Token = "0123456789abcdef0123456789abcdef";

/// Makes `soap` read its input from data (size bytes), in reads of at most `chunk` bytes, and
/// send its output nowhere. The bytes must outlive the context's use of them.
void feed(struct soap *soap, const std::uint8_t *data, std::size_t size, std::size_t chunk = SOAP_BUFLEN);

/// For a client: connecting succeeds without a socket, closing closes nothing.
void connectNowhere(struct soap *soap);

/// For a server: the callback servers' token check, as the handler installs it.
void admitWithToken(struct soap *soap);

/// Whether the callback servers' admission lets the input through to gSOAP, its bytes arriving
/// in pieces of a few dozen.
bool admittedHead(const std::uint8_t *data, std::size_t size);

/// Writes the whole of `object` (its pointers followed, its strings read) to nowhere, so that the
/// sanitizers see every byte a handler could use. T is a generated class.
template <class T> void touch(const T *object);

/// The context touch() writes with.
struct soap *scratch();

template <class T> void touch(const T *object)
{
    if (!object)
        return;
    struct soap *out = scratch();
    soap_begin(out);
    object->soap_serialize(out);
    if (!soap_begin_send(out))
        object->soap_out(out, "x", 0, nullptr);
    soap_end_send(out);
    soap_end(out);
}

} // namespace FuzzTransport
