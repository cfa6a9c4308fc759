#pragma once
// The door of a callback server. Any local process can connect to a callback server; only the
// service layer knows the path token in its URL. The door has two halves:
//
// - Admission (acceptOnlyWithToken): the server's accept waits on one poll() over the listening
//   socket, a stop descriptor and the connections whose HTTP head is still arriving. A connection
//   goes on to gSOAP only once its whole head has come (within HeadDeadlineMs, at most
//   CallbackHead::MaxLength bytes) and its request line carries the token, with the bytes already
//   read handed to gSOAP's reading first. Every other connection is answered with the Client fault
//   and closed, without ever holding the serving thread: a silent or dripping peer costs a slot
//   among at most MaxWaitingHeads, and when they are all taken the one that has waited longest
//   makes way at once for each newcomer whose head is still coming. Accepting never pauses for
//   want of a slot, so the listen queue (as deep as the system allows) does not fill for want of
//   accepting, and the kernel does not drop the service layer's connection attempt behind other
//   processes' connections.
// - The check on gSOAP's own reading (admitOnlyWithToken): through its receive and parse hooks, it
//   decides on the head again, before a byte of the body is parsed. It is what the fuzz targets
//   run, and it holds for a context that accepts in some other way.
//
// Refused are: bytes that are no HTTP head at all (XML straight away, say), a head that is no
// request (an HTTP status line), a path without the token, a head too long or too slow, and the
// longest waiting head when the slots are full. Each refusal is answered with the Client fault
// "Callback refused: unknown endpoint"; the first few each second are reported to the owner one by
// one, the rest counted and reported as one number per interval (RefusalThrottle.h). The token
// itself is never reported.
#include "CallbackHead.h"

#include "stdsoap2.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ZslSoap {

/// Text of the fault that every refused request is answered with.
inline constexpr const char *CallbackRefusedFault = "Callback refused: unknown endpoint";

/// How long a connection may take to send its whole HTTP head. The service layer sends its head
/// in one piece as soon as it has connected.
inline constexpr std::int64_t HeadDeadlineMs = 1000;
/// Most connections waiting for their heads at once.
inline constexpr std::size_t MaxWaitingHeads = 64;
/// Most connections taken from the listening socket in one turn of the loop, so that the heads of
/// the connections already taken are read between two such turns.
inline constexpr int AcceptsPerTurn = 16;
/// How long the listening socket is left alone after an accept failed for want of descriptors or
/// buffers, unless a waiting connection is gone before.
inline constexpr std::int64_t AcceptPauseMs = 100;
/// How long the kernel holds a connection that has sent nothing before it is handed to the
/// admission (TCP_DEFER_ACCEPT; the kernel rounds it up to its next retransmission of the SYN-ACK),
/// while it holds them at all (SilentHoldMs).
inline constexpr int DeferAcceptSeconds = 1;
/// How long the kernel goes on holding connections that have sent nothing after the admission last
/// refused one that stayed silent till its time was up or it made way. The hold costs every
/// callback the server thread's wake-up, which then begins only once the head has come rather than
/// while the service layer writes it, so it is asked for only while silent connections come.
inline constexpr std::int64_t SilentHoldMs = 10000;

/// What the door tells its owner of the requests it refuses (either may be empty).
struct RefusalReport
{
    /// One refusal, among the first few of a second.
    std::function<void(CallbackRefusal)> refused;
    /// The refusals past those: how many, over how many seconds. Also reported when the server
    /// stops, for whatever was still counted.
    std::function<void(unsigned long count, int seconds)> refusedMore;
};

/// Installs the check on gSOAP's reading on `server` (once; a second call changes nothing). A
/// request is let in when its path is "/<token>", alone or followed by "/" or "?" and more.
void admitOnlyWithToken(struct soap *server, const std::string &token, RefusalReport report);

/// Installs the admission on `server`, whose check admitOnlyWithToken() has installed: its accept
/// (soap_accept, with no accept time-out) returns only a connection admitted as above, and fails
/// with errno ECANCELED once `stopFd` is readable, closing the connections still waiting. Idle,
/// it waits without a time-out, but for the end of the hold below. Its listening socket is one
/// that prepareListeningSocket() has set up. Once it has refused a connection that sent nothing,
/// it sets TCP_DEFER_ACCEPT on that socket, and clears it again SilentHoldMs after the last such
/// refusal.
void acceptOnlyWithToken(struct soap *server, int stopFd);

/// Sets up the listening socket of a server with the admission, right after its bind and before
/// anyone is told its port, so that every connection finds it so: non-blocking, for a connection
/// gone again before accept4() must not block the loop, and with the kernel handing connections
/// over as they come (no TCP_DEFER_ACCEPT until the admission asks for it). False if the socket
/// cannot be made non-blocking.
bool prepareListeningSocket(SOAP_SOCKET master);

/// The end of a server loop, which may end without another accept: closes the connections still
/// waiting for their heads (without an answer, as a stop seen in the accept does) and reports at
/// once whatever refusals the door of `server` has counted and not yet reported.
void endAdmission(struct soap *server);

} // namespace ZslSoap
