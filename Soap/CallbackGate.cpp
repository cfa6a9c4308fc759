#include "CallbackGate.h"

#include "RefusalThrottle.h"
#include "SoapPlugin.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

namespace ZslSoap {

namespace {

const char GatePluginId[] = "ZslCallbackGate";

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The fault every refused connection gets, written without gSOAP: the admission refuses before
// any context reads the connection.
const std::string &refusalAnswer()
{
    static const std::string answer = [] {
        const std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                             "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                                             "<faultstring>")
            + CallbackRefusedFault + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }();
    return answer;
}

// A connection whose HTTP head is still arriving.
struct Waiting
{
    Waiting(int socket, const sockaddr_storage &from, socklen_t fromLength, std::int64_t at, const std::string &token)
        : fd(socket), peer(from), peerLength(fromLength), since(at), head(token)
    {}

    int fd;
    sockaddr_storage peer;
    socklen_t peerLength;
    std::int64_t since;
    CallbackHead head;
};

// The connections of one context's admission, oldest first, never more than MaxWaitingHeads. They
// belong to that context alone: a copy of the context starts with none, and the ones left are
// closed with it.
struct WaitingList
{
    WaitingList() = default;
    WaitingList(const WaitingList &) {}
    WaitingList &operator=(const WaitingList &) = delete;
    ~WaitingList() { closeAll(); }

    void closeAll()
    {
        for (const Waiting &w : list)
            ::close(w.fd);
        list.clear();
    }

    std::list<Waiting> list;
};

struct Gate
{
    // Where the request being read stands.
    enum class Stage { AwaitingFirstByte, AwaitingHead, Admitted, Refused };

    std::string token;
    RefusalReport report;
    RefusalThrottle throttle;
    Stage stage = Stage::AwaitingFirstByte;

    // The admission: the stop descriptor, the connections waiting for their heads, and what was
    // read of the admitted one, which gSOAP's reading gets first.
    int stopFd = -1;
    WaitingList waiting;
    // After a failed accept (out of descriptors, say), until a waiting connection is gone.
    std::int64_t acceptPausedUntil = 0;
    // Until when the kernel is to hold connections that have sent nothing (0: not at all), and
    // whether the listening socket has been told so.
    std::int64_t silentHeldUntil = 0;
    bool holdingSilent = false;
    std::string replay;
    std::size_t replayed = 0;
    SOAP_SOCKET replaySocket = SOAP_INVALID_SOCKET;

    // The hooks the gate stands in front of.
    int (*initRecv)(struct soap *) = nullptr;
    int (*prepareRecv)(struct soap *, const char *, size_t) = nullptr;
    int (*parse)(struct soap *) = nullptr;
    int (*finalRecv)(struct soap *) = nullptr;
    size_t (*recv)(struct soap *, char *, size_t) = nullptr;

    void refused(CallbackRefusal why)
    {
        if (throttle.take(nowMs())) {
            if (report.refused)
                report.refused(why);
        }
    }

    // Reports the counted refusals whose interval is over (all of them if `always`).
    void reportCounted(bool always)
    {
        int seconds = 0;
        const unsigned long count = throttle.due(nowMs(), always, seconds);
        if (count && report.refusedMore)
            report.refusedMore(count, seconds);
    }
};

Gate *gateOf(struct soap *soap)
{
    return Plugin::stateOf<Gate>(soap, GatePluginId);
}

// --- The check on gSOAP's reading ------------------------------------------------------------

// Ends the request here: nothing more of it is read or parsed (the buffered rest is dropped, and
// with the head's status and length gone the runtime reads no body for an error status either),
// and the peer gets the Client fault.
int refuse(struct soap *soap, Gate &gate, CallbackRefusal why)
{
    gate.stage = Gate::Stage::Refused;
    soap->status = 0;
    soap->length = 0;
    soap->buflen = soap->bufidx;
    gate.refused(why);
    // No envelope has been read yet to tell the version; the callback interfaces are SOAP 1.1.
    soap->version = 1;
    return soap_sender_fault(soap, CallbackRefusedFault, nullptr);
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
    if (!pathCarriesToken(soap->path, std::strlen(soap->path), gate->token))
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

// The bytes the admission read of the connection come first, then the connection itself.
size_t receive(struct soap *soap, char *buffer, size_t length)
{
    Gate *gate = gateOf(soap);
    if (gate && gate->replayed < gate->replay.size() && soap->socket == gate->replaySocket) {
        const size_t n = std::min(length, gate->replay.size() - gate->replayed);
        std::memcpy(buffer, gate->replay.data() + gate->replayed, n);
        gate->replayed += n;
        return n;
    }
    return gate && gate->recv ? gate->recv(soap, buffer, length) : 0;
}

// --- The admission ---------------------------------------------------------------------------

using Connections = std::list<Waiting>;

// Where soap_accept() wants the admitted connection's peer address.
struct PeerAddress
{
    struct sockaddr *address;
    int *length;
};

// Answers a refused connection with the fault and closes it. Nothing here may block: the answer
// is written only as far as the socket takes it at once, and what the peer sent and nobody read
// is taken first (some of it at least), so that the close does not reset the connection before
// the peer has read the answer.
void dismiss(Gate &gate, Connections &from, Connections::iterator w, CallbackRefusal why)
{
    // Reported before the peer hears of it, as the check on gSOAP's reading does.
    gate.refused(why);
    const std::string &answer = refusalAnswer();
    (void)::send(w->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(w->fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(w->fd, SHUT_WR);
    ::close(w->fd);
    from.erase(w);
    // A descriptor has come free: an accept that failed for want of one may succeed now.
    gate.acceptPausedUntil = 0;
}

// A peer that closed or failed before its head was complete gives Refused with HeadTooSlow.
CallbackHead::Verdict readHead(Waiting &w, CallbackRefusal &why)
{
    char buffer[4096];
    for (;;) {
        const size_t wanted = std::min(sizeof buffer, w.head.room());
        const ssize_t n = ::recv(w.fd, buffer, wanted, MSG_DONTWAIT);
        if (n > 0) {
            const CallbackHead::Verdict verdict = w.head.take(buffer, size_t(n));
            if (verdict != CallbackHead::Verdict::Incomplete) {
                why = w.head.refusal();
                return verdict;
            }
            if (size_t(n) < wanted)
                return verdict;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return CallbackHead::Verdict::Incomplete;
        if (n < 0 && errno == EINTR)
            continue;
        why = CallbackRefusal::HeadTooSlow;
        return CallbackHead::Verdict::Refused;
    }
}

// Hands an admitted connection to gSOAP: its address for soap_accept(), its bytes for receive().
SOAP_SOCKET admit(Gate &gate, Connections &from, Connections::iterator w, PeerAddress to)
{
    const SOAP_SOCKET socket = w->fd;
    const socklen_t room = *to.length > 0 ? socklen_t(*to.length) : 0;
    std::memcpy(to.address, &w->peer, std::min(room, w->peerLength));
    *to.length = int(w->peerLength);
    gate.replay = w->head.received();
    gate.replayed = 0;
    gate.replaySocket = socket;
    from.erase(w);
    return socket;
}

// The verdict on a connection, the one way every connection gets it: what has come of its head
// is read and judged; admitted, it leaves `from` and its socket is returned; refused, it is
// answered and closed. One whose head is still coming stays in `from`, unless this is its last
// look: it is then refused for `lastLook`.
SOAP_SOCKET settle(Gate &gate, Connections &from, Connections::iterator w, std::optional<CallbackRefusal> lastLook,
                   PeerAddress to)
{
    CallbackRefusal why = CallbackRefusal::HeadTooSlow;
    switch (readHead(*w, why)) {
    case CallbackHead::Verdict::Admitted:
        return admit(gate, from, w, to);
    case CallbackHead::Verdict::Refused:
        dismiss(gate, from, w, why);
        break;
    case CallbackHead::Verdict::Incomplete:
        if (!lastLook)
            break;
        // One that never sent a byte has the kernel hold the next silent ones for a while.
        if (w->head.received().empty())
            gate.silentHeldUntil = nowMs() + SilentHoldMs;
        dismiss(gate, from, w, *lastLook);
        break;
    }
    return SOAP_INVALID_SOCKET;
}

// Tells the listening socket whether the kernel is to hold connections that send nothing: while
// it does, the server thread wakes for a connection only once its head has come, not while the
// service layer is still writing it.
void holdSilentConnections(Gate &gate, SOAP_SOCKET master, std::int64_t now)
{
    if (gate.silentHeldUntil != 0 && now >= gate.silentHeldUntil)
        gate.silentHeldUntil = 0;
    const bool hold = gate.silentHeldUntil != 0;
    if (hold == gate.holdingSilent)
        return;
    const int seconds = hold ? DeferAcceptSeconds : 0;
    if (::setsockopt(master, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0)
        gate.holdingSilent = hold;
}

// A connection accept4() has just returned, alone in `arriving`; it leaves it in every case. If
// its head is still coming it needs a slot, and when all are taken the oldest makes way for it
// (unless that one's head proves whole after all: it is then admitted, and the newcomer takes its
// slot just the same).
SOAP_SOCKET takeIn(Gate &gate, Connections &arriving, PeerAddress to)
{
    const SOAP_SOCKET admitted = settle(gate, arriving, arriving.begin(), std::nullopt, to);
    if (arriving.empty())
        return admitted;
    Connections &waiting = gate.waiting.list;
    SOAP_SOCKET oldest = SOAP_INVALID_SOCKET;
    if (waiting.size() >= MaxWaitingHeads)
        oldest = settle(gate, waiting, waiting.begin(), CallbackRefusal::Crowded, to);
    waiting.splice(waiting.end(), arriving);
    return oldest;
}

SOAP_SOCKET acceptAdmitted(struct soap *soap, SOAP_SOCKET master, struct sockaddr *address, int *length)
{
    Gate *gate = gateOf(soap);
    if (!gate || gate->stopFd < 0) {
        errno = EBADF;
        return SOAP_INVALID_SOCKET;
    }
    const PeerAddress to {address, length};
    Connections &waiting = gate->waiting.list;
    std::vector<pollfd> fds;
    std::vector<Connections::iterator> polled;
    for (;;) {
        std::int64_t now = nowMs();
        // A head that came while the thread served another call has not been read yet.
        while (!waiting.empty() && now - waiting.front().since >= HeadDeadlineMs) {
            const SOAP_SOCKET admitted = settle(*gate, waiting, waiting.begin(), CallbackRefusal::HeadTooSlow, to);
            if (soap_valid_socket(admitted))
                return admitted;
        }
        holdSilentConnections(*gate, master, now);
        gate->reportCounted(false);

        std::int64_t wake = -1;
        auto wakeAt = [&wake](std::int64_t at) { wake = wake < 0 || at < wake ? at : wake; };
        const bool listen = now >= gate->acceptPausedUntil;
        if (!listen)
            wakeAt(gate->acceptPausedUntil);
        if (!waiting.empty())
            wakeAt(waiting.front().since + HeadDeadlineMs);
        if (gate->throttle.nextDue() >= 0)
            wakeAt(gate->throttle.nextDue());
        if (gate->silentHeldUntil != 0)
            wakeAt(gate->silentHeldUntil);

        fds.clear();
        polled.clear();
        fds.push_back({gate->stopFd, POLLIN, 0});
        fds.push_back({listen ? master : -1, POLLIN, 0});
        for (auto w = waiting.begin(); w != waiting.end(); ++w) {
            fds.push_back({w->fd, POLLIN, 0});
            polled.push_back(w);
        }
        const int timeout = wake < 0 ? -1 : int(std::max<std::int64_t>(0, wake - now));
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return SOAP_INVALID_SOCKET;
        }
        if (fds[0].revents != 0) {
            gate->waiting.closeAll();
            gate->reportCounted(true);
            errno = ECANCELED;
            return SOAP_INVALID_SOCKET;
        }
        if (fds[1].revents & (POLLERR | POLLNVAL)) {
            errno = EBADF;
            return SOAP_INVALID_SOCKET;
        }

        for (size_t i = 0; i < polled.size(); ++i) {
            if (fds[2 + i].revents == 0)
                continue;
            const SOAP_SOCKET admitted = settle(*gate, waiting, polled[i], std::nullopt, to);
            if (soap_valid_socket(admitted))
                return admitted;
        }

        if (!(fds[1].revents & POLLIN))
            continue;
        now = nowMs();
        for (int i = 0; i < AcceptsPerTurn; ++i) {
            sockaddr_storage peer {};
            socklen_t peerLength = sizeof peer;
            const int fd = ::accept4(master, reinterpret_cast<sockaddr *>(&peer), &peerLength,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors or buffers: the connections already waiting keep theirs
                    // (one accepted moments ago may be the service layer's), and the listening
                    // socket, which stays readable, is left alone until one of them is gone or
                    // for AcceptPauseMs.
                    gate->acceptPausedUntil = now + AcceptPauseMs;
                }
                break;
            }
            Connections arriving;
            arriving.emplace_back(fd, peer, peerLength, now, gate->token);
            const SOAP_SOCKET admitted = takeIn(*gate, arriving, to);
            if (soap_valid_socket(admitted))
                return admitted;
        }
    }
}

// --- Installation ----------------------------------------------------------------------------

struct GateArguments
{
    const std::string &token;
    RefusalReport &report;
};

int createGate(struct soap *soap, struct soap_plugin *plugin, void *arguments)
{
    auto *gate = new (std::nothrow) Gate;
    if (Plugin::keep(plugin, GatePluginId, gate) != SOAP_OK)
        return SOAP_EOM;
    auto *given = static_cast<GateArguments *>(arguments);
    gate->token = given->token;
    gate->report = std::move(given->report);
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

void admitOnlyWithToken(struct soap *server, const std::string &token, RefusalReport report)
{
    if (gateOf(server))
        return;
    GateArguments arguments {token, report};
    soap_register_plugin_arg(server, createGate, &arguments);
}

void acceptOnlyWithToken(struct soap *server, int stopFd)
{
    Gate *gate = gateOf(server);
    if (!gate || gate->stopFd >= 0)
        return;
    gate->stopFd = stopFd;
    gate->recv = server->frecv;
    server->frecv = receive;
    server->faccept = acceptAdmitted;
    server->accept_timeout = 0;
}

bool prepareListeningSocket(SOAP_SOCKET master)
{
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || (!(flags & O_NONBLOCK) && ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0))
        return false;
    const int seconds = 0;
    (void)::setsockopt(master, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    return true;
}

void endAdmission(struct soap *server)
{
    if (Gate *gate = gateOf(server)) {
        gate->waiting.closeAll();
        gate->reportCounted(true);
    }
}

} // namespace ZslSoap
