#include "ZslLoader.h"

#include "HostLauncher.h"
#include "LoaderState.h"
#include "StateFolder.h"
#include "StateLock.h"

#include "FailureCodes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace FailureCodes::Loader;

constexpr int ConnectCheckTimeoutMs = 2000;

std::optional<int> numberFromEnvironment(const char *name)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

int setting(const char *name, int fallback)
{
    const std::optional<int> value = numberFromEnvironment(name);
    return value && *value >= 0 ? *value : fallback;
}

std::string hostProgram()
{
    if (const char *configured = std::getenv("ZSL_LOADER_HOST_PROGRAM"); configured && *configured)
        return configured;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&ZslLoad), &info) == 0 || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return path + "/zsl_host_process.exe";
}

// Whether something accepts connections on 127.0.0.1:port.
bool responds(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd waiter{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        ok = ::poll(&waiter, 1, ConnectCheckTimeoutMs) == 1
             && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

using Look = ProcessIdentity::Look;

int load(const StateFolder &directory)
{
    LoaderState state;
    switch (state.read(directory)) {
    case LoaderState::ReadResult::Ok:
        break;
    case LoaderState::ReadResult::Unavailable:
        return InternalFailure; // it may well describe a running host
    case LoaderState::ReadResult::Missing:
    case LoaderState::ReadResult::Corrupt:
        state = LoaderState(); // nothing usable: replaced
        break;
    }
    // A client is counted by its identity; without its start time it could be neither found again
    // by its unload nor told from a later process of the same id.
    ProcessIdentity self;
    if (ProcessIdentity::self(&self) != Look::Found)
        return IdentityUnknown;
    state.pruneDeadClients();
    const Look host = state.host ? state.host->process.look() : Look::Gone;
    if (host == Look::CannotTell)
        return IdentityUnknown; // neither to be joined nor replaced
    if (host == Look::Found) {
        if (!responds(state.host->rootPort))
            return NotResponding;
        // A process is one client however often it loads: it may load again after a release
        // that left its reference in place, and one unload gives that reference back.
        state.addClient(self);
        return state.write(directory) ? state.host->rootPort : InternalFailure;
    }

    // Nothing runs (or the host ended): a new service layer, with the caller as its one client.
    HostLauncher launcher;
    switch (launcher.start(hostProgram(), directory.path(), directory.fd(), self, setting("ZSL_LOADER_START_TIMEOUT_MS", 20000))) {
    case HostLauncher::StartResult::Started:
        break;
    case HostLauncher::StartResult::NotFound:
        return NoHostProgram;
    case HostLauncher::StartResult::Failed:
        return StartFailed;
    case HostLauncher::StartResult::NotResponding:
        return NotResponding;
    case HostLauncher::StartResult::Unidentified:
        return IdentityUnknown;
    }
    state.host = LoaderState::Host{launcher.process(), launcher.rootPort()};
    state.clients = {self};
    if (!state.write(directory)) {
        HostLauncher::stop(launcher.process(), setting("ZSL_LOADER_STOP_TIMEOUT_MS", 10000));
        return InternalFailure;
    }
    return launcher.rootPort();
}

int referenceCount(const StateFolder &directory)
{
    LoaderState state;
    switch (state.read(directory)) {
    case LoaderState::ReadResult::Corrupt:
    case LoaderState::ReadResult::Unavailable:
        return ReferenceCountError;
    case LoaderState::ReadResult::Missing:
        return NothingLoaded;
    case LoaderState::ReadResult::Ok:
        break;
    }
    if (!state.host)
        return NothingLoaded;
    switch (state.host->process.look()) {
    case Look::Gone:
        return NothingLoaded;
    case Look::CannotTell:
        return ReferenceCountError; // whether anything is loaded at all is not known
    case Look::Found:
        break;
    }
    if (state.pruneDeadClients() && !state.write(directory))
        return InternalFailure;
    return int(state.clients.size());
}

int unload(const StateFolder &directory, int rootPort)
{
    LoaderState state;
    const LoaderState::ReadResult read = state.read(directory);
    if (read == LoaderState::ReadResult::Corrupt || read == LoaderState::ReadResult::Unavailable)
        return InternalFailure;
    if (!state.host || state.host->rootPort != rootPort)
        return InvalidParameter;
    ProcessIdentity self;
    if (ProcessIdentity::self(&self) != Look::Found)
        return IdentityUnknown; // its reference cannot be told from another's
    state.pruneDeadClients();
    if (state.host->process.look() == Look::Gone) {
        // The host is gone already (ended from outside): nothing is left to stop.
        LoaderState().write(directory);
        return 0;
    }
    if (!state.removeClient(self))
        return InvalidParameter;
    if (!state.clients.empty())
        return state.write(directory) ? 0 : InternalFailure;

    // The last client left: the service layer stops. A host that could not be stopped (or not
    // looked at) finds the state cleared and ends by itself.
    const bool stopped = HostLauncher::stop(state.host->process, setting("ZSL_LOADER_STOP_TIMEOUT_MS", 10000));
    LoaderState().write(directory);
    return stopped ? 0 : HostNotStopped;
}

// What every exported function does around its work: a result forced by the environment comes
// back at once, wrong arguments are refused, the work runs on the state folder under the lock
// (one loader call at a time, across processes), and nothing thrown leaves the library.
int entryPoint(const char *forceSetting, bool argumentsValid, const std::function<int(const StateFolder &)> &work)
{
    if (const std::optional<int> forced = numberFromEnvironment(forceSetting))
        return *forced;
    if (!argumentsValid)
        return InvalidParameter;
    try {
        const StateFolder directory = StateFolder::open();
        if (!directory.valid()) {
            // Nothing is done on a folder that cannot be had safely; the caller learns why here.
            std::fprintf(stderr, "zsl_loader: the loader's state folder cannot be used: %s\n",
                         directory.error().c_str());
            return InternalFailure;
        }
        StateLock lock(directory, setting("ZSL_LOADER_LOCK_TIMEOUT_MS", 30000));
        if (!lock.locked())
            return LockBusy;
        HostLauncher::reapEnded();
        return work(directory);
    } catch (...) {
        return InternalFailure;
    }
}

} // namespace

int ZslLoad(int reserved1, int reserved2, int reserved3)
{
    return entryPoint("ZSL_LOADER_FORCE_LOAD", reserved1 == 0 && reserved2 == 0 && reserved3 == 0, load);
}

int ZslGetReferenceCount(int reserved1, int reserved2)
{
    return entryPoint("ZSL_LOADER_FORCE_REFCOUNT", reserved1 == 0 && reserved2 == 0, referenceCount);
}

int ZslUnload(int rootPort, int reserved)
{
    return entryPoint("ZSL_LOADER_FORCE_UNLOAD", reserved == 0, [rootPort](const StateFolder &directory) { return unload(directory, rootPort); });
}
