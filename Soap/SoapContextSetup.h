#pragma once
// The settings that every SOAP context of the project runs with, in one place: the string mode,
// the limits that keep a malformed or hostile message from exhausting memory or the stack, the
// time-outs that keep a silent peer from blocking a thread for ever, and the socket options.
//
// Every generated proxy and server class applies prepareClient() or prepareServer() from its
// initialiser (the build rewrites the generated code, see GenerateSoap.cmake), so a context made
// from one of them is ready as constructed. Call the functions yourself only for a context that
// is not one of the generated classes.
//
// Credentials: gSOAP forgets userid and passwd whenever it reads an HTTP message, so a client
// sets both before every call, not once after construction.
#include "stdsoap2.h"

#include <cstddef>

namespace ZslSoap {

/// Strings cross every context as UTF-8, unchanged; no other mode bit is set (in particular no
/// SOAP_IO_KEEPALIVE: every connection carries exactly one call).
inline constexpr soap_mode ContextMode = SOAP_C_UTFSTRING;

/// Deepest XML nesting accepted. The deepest legitimate message (envelope, body, callback,
/// phone information, array, item, member) is about ten levels.
inline constexpr unsigned int MaxNestingLevel = 64;

/// Largest array (or announced array count) accepted.
inline constexpr std::size_t MaxOccurs = 100000;

/// Largest message accepted, in bytes. Phone images are the largest payload the handler sees.
/// A longer message ends with SOAP_EOF when its byte past the limit arrives; an HTTP head that
/// declares a longer Content-Length ends with SOAP_EOF at once, before anything is allocated or
/// read for its body (gSOAP itself allocates the declared length for the body of an error status).
inline constexpr unsigned long long MaxMessageLength = 16ull * 1024 * 1024;

/// Most ids and references (href) that one message may carry, counted together. gSOAP's cost for
/// them grows with the square of their number: it goes over all of them for every item of an
/// array read without a count, and again when it resolves the references after the last byte has
/// been read, where no time-out applies (tens of thousands keep a thread busy for minutes). The
/// largest legitimate message, a listing of some hundred phone models or firmware versions from a
/// peer that writes every structure as a shared value (an id and a reference each for an item,
/// its function support and its list of connections), carries a few thousand. Past the limit the
/// read stops and fails with SOAP_OCCURS (or SOAP_EOF, where the runtime was skipping an element
/// just then).
inline constexpr std::size_t MaxReferences = 10000;

/// Most distinct attribute names in one message (namespace declarations among them: each
/// prefix declared is a name of its own). The runtime keeps every attribute name it meets in a
/// message in one list and looks each attribute up there, so that one element's cost grows with the
/// square of its attributes: 1.8 million on one element (16 MiB) kept a callback thread busy for
/// half a minute, and a client for two. The most a legitimate message holds: its envelope declares
/// the peer's namespace table (the four of SOAP and the schema, and ten in the handler's table; a
/// peer that serves more interfaces declares more), and its encoding; the other elements add at
/// most eight more (type, nil, id, reference, array type, offset, position, root). A gSOAP peer
/// writes its whole namespace table on every envelope, and the service layer serves more
/// interfaces than the handler uses: 128 leaves room for all the declarations that
/// MaxNamespaceDeclarations lets in and every attribute besides. Past the limit the read stops and
/// fails with SOAP_OCCURS.
inline constexpr std::size_t MaxAttributeNames = 128;

/// Most namespace declarations in scope at once. The runtime looks a prefix up by going over all
/// of them, for the name of every element it matches and for every attribute and type it compares,
/// so that their number multiplies the cost of every element inside their scope; nested elements
/// may declare the same prefixes again, level after level, within the limit of attribute names.
/// A legitimate message declares the peer's namespace table on its envelope (14 in the
/// handler's, more in a peer that serves more interfaces), and some peers one more namespace on an
/// element here and there: 64 is four times what the handler's table has in scope. Each one more
/// costs every element inside its scope (prefixes declared again on 64 levels: about 10 ms at 64,
/// 0.6 s at 128). Past the limit the read stops and fails with SOAP_OCCURS.
inline constexpr std::size_t MaxNamespaceDeclarations = 64;

/// Most name look-ups in one message. At every start tag and every attribute name it reads, the
/// runtime goes over its whole list of attribute names, and over the declarations in scope (about
/// 2 ns per name or declaration), so that a message that fills both and then carries millions of
/// small elements costs names times elements: 128 names and then 4 million empty elements, more
/// than a second. Each buffer adds the places in it where such a look-up may start (every '<' but
/// that of an end tag, and every byte after a blank or a quote that may begin a name; an end tag or
/// the '=' of a value costs none) times the names met and the declarations in scope before it. The
/// places are counted on the bytes alone, so that no shape of input hides one; text that looks so
/// counts as well.
///
/// The budget follows from the limits it serves: it is what a message at the size limit costs with
/// one such place in 12 bytes, every name MaxAttributeNames lets in and every declaration
/// MaxNamespaceDeclarations does: about 270 million look-ups, half a second. Under a peer's whole
/// namespace table (64 declarations, 67 names) that leaves room for one place in 8 bytes
/// throughout the largest message, denser than a list of one-letter strings (`<item>a</item>`, one
/// in 14). A listing of variant packages at the size limit under such a table needs 71 million as
/// a gSOAP peer writes it (every member an element of its own: one place in 31 bytes), and 117
/// million with every element typed, as other peers write it. Past the limit the read stops and
/// fails with SOAP_OCCURS.
inline constexpr unsigned long long MaxAttributeNameScans =
    MaxMessageLength / 12 * (MaxAttributeNames + MaxNamespaceDeclarations);

/// The counts of ids and references, attribute names, name look-ups and namespace declarations
/// are taken each time a buffer of input arrives (SOAP_BUFLEN bytes), so a message may go past a
/// limit by what one buffer holds before it is stopped; the fault of a message stopped so names
/// the limit.

/// The only address a server of the project listens on.
inline constexpr const char *LoopbackHost = "127.0.0.1";

/// Client time-outs, in seconds (gSOAP reads positive values as seconds). Every answer a client
/// waits for is an immediate status answer from a process on the same machine; the results
/// themselves arrive later as callbacks, and those waits belong to the callers.
/// Connecting on loopback either succeeds or is refused at once; the limit only matters when the
/// peer's backlog is full.
inline constexpr int ClientConnectTimeout = 10;
/// Longest stall while sending a request.
inline constexpr int ClientSendTimeout = 30;
/// Longest silence while waiting for, or reading, the answer.
inline constexpr int ClientReceiveTimeout = 60;
/// Longest time for sending the whole request, and again for receiving the whole answer, so that
/// a peer trickling bytes cannot hold a call open either.
inline constexpr int ClientTransferTimeout = 120;

/// Server time-outs, in seconds: how long a connected peer may stall while the server reads its
/// request or writes the reply, and how long one whole request (or reply) may take. They bound
/// how long a stalled peer can keep a callback thread from seeing its stop request.
inline constexpr int ServerReceiveTimeout = 10;
inline constexpr int ServerSendTimeout = 10;
inline constexpr int ServerTransferTimeout = 30;

/// Applies the limits above to a context (its mode is set by its constructor): the runtime's own
/// nesting, count and length limits, and the hooks that check a declared Content-Length, count
/// ids and references, attribute names, name look-ups and namespace declarations, and name the
/// limit in the fault of a message they stopped (installed once per context; a copy of the
/// context keeps them).
void applyLimits(struct soap *soap);

/// Limits, the client time-outs, and no SIGPIPE when the peer has gone away.
void prepareClient(struct soap *soap);

/// Limits, the server time-outs, SO_REUSEADDR for the listening socket (a port leased again soon
/// after its release binds at once) and no SIGPIPE. The accept time-out stays the caller's: it is
/// how often a server loop looks at its stop flag.
void prepareServer(struct soap *soap);

} // namespace ZslSoap
