#pragma once
// How the emulator's SOAP contexts are set up, in one place: the project's mode and limits, the
// time-outs of its servers and of its callbacks, loopback-only binding, and the check of the
// callback URLs it is given.
#include "stdsoap2.h"

#include <QString>

class SocketRegistry;

namespace EmulatorSoapSetup {

/// A request must arrive, and its answer leave, within this time.
inline constexpr int ServerIoTimeoutSeconds = 10;
/// How often an idle listener looks whether it is to stop.
inline constexpr int AcceptPollMilliseconds = 200;
/// Callbacks: the handler's server must accept and read them promptly, but may take long to
/// answer, because its host can answer a user-interaction request from inside the callback.
inline constexpr int CallbackConnectTimeoutSeconds = 5;
inline constexpr int CallbackSendTimeoutSeconds = 10;
inline constexpr int CallbackReplyTimeoutSeconds = 300;

/// A listening context: mode, limits, time-outs, SO_REUSEADDR, the socket hooks.
void prepareServer(struct soap *ctx, SocketRegistry &sockets);
/// A callback client context: mode, limits, time-outs, the socket hooks, and null values written
/// as nil elements.
void prepareClient(struct soap *ctx, SocketRegistry &sockets);

/// Binds `ctx` to 127.0.0.1 on `port` (0: the system picks one). The port bound, or 0 on failure
/// (the context's error tells why).
int bindLoopback(struct soap *ctx, int port);

/// The URL to connect to for a callback URL, or an empty string when it is not a plain
/// "http://" URL on the loopback interface (the check the handler makes of the URLs it calls,
/// LoopbackHttpUrl). "localhost" becomes 127.0.0.1, the address the handler's servers listen
/// on; the address, the port and the path stay as given.
QString callbackEndpoint(const QString &url);

} // namespace EmulatorSoapSetup
