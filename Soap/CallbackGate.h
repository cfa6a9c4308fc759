#pragma once
// The door of a callback server: it lets a request in only if its HTTP request line names the
// server's path token, and decides that as soon as the HTTP head has been read, before a byte of
// the body is parsed. Any local process can connect to a callback server; without the token it
// gets no further than the head, so none of the SOAP layer's reading is open to it.
//
// Refused are: a request whose first bytes are no HTTP head at all (XML straight away, say), a
// head that is no request (an HTTP status line), and a request whose path does not carry the
// token. Each is answered with the Client fault "Callback refused: unknown endpoint" and
// reported to the owner; the token itself is never reported.
//
// The gate is a set of hooks on the server's context (fprepareinitrecv, fpreparerecv, fparse,
// fpreparefinalrecv, chained to the ones installed before, such as the limits of
// SoapContextSetup.h), kept with the context as a gSOAP plugin.
#include "stdsoap2.h"

#include <functional>
#include <string>

namespace ZslSoap {

enum class CallbackRefusal {
    NoHttpHead,     ///< the request starts with something other than an HTTP head
    NotARequest,    ///< the head is no HTTP request line (a status line, or no method)
    WrongPath,      ///< the request's path does not carry the token
};

/// Text of the fault that every refused request is answered with.
inline constexpr const char *CallbackRefusedFault = "Callback refused: unknown endpoint";

/// Installs the gate on `server` (once; a second call changes nothing). A request is let in when
/// its path is "/<token>", alone or followed by "/" or "?" and more; the token is compared in
/// constant time. `refused` runs in the serving thread for every refused request.
void admitOnlyWithToken(struct soap *server, const std::string &token,
                        std::function<void(CallbackRefusal)> refused);

} // namespace ZslSoap
