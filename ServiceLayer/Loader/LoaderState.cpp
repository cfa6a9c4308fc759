#include "LoaderState.h"

#include "WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const Header = "zsl-loader-state 1";
const char *const FileName = "state";
const char *const NewFileName = "state.new";

// Failures that say nothing about the file, only that the process cannot read it just now.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

} // namespace

LoaderState::ReadResult LoaderState::read(const StateFolder &folder, int *error)
{
    int ignored = 0;
    int &failure = error ? *error : ignored;
    failure = 0;
    host.reset();
    clients.clear();
    const int fd = ::openat(folder.fd(), FileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = errno;
        return failure == ENOENT ? ReadResult::Missing : outOfResources(failure) ? ReadResult::Unavailable : ReadResult::Corrupt;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = errno;
            ::close(fd);
            return outOfResources(failure) ? ReadResult::Unavailable : ReadResult::Corrupt;
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    std::istringstream file(text);
    std::string line;
    if (!std::getline(file, line))
        return ReadResult::Missing; // an empty file: nothing loaded
    if (line != Header)
        return ReadResult::Corrupt;
    while (std::getline(file, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string kind;
        std::string process;
        fields >> kind >> process;
        const std::optional<ProcessIdentity> identity = ProcessIdentity::fromString(process);
        if (!identity)
            return ReadResult::Corrupt;
        if (kind == "host" && !host) {
            int port = 0;
            if (!(fields >> port) || port <= 0 || port > 65535)
                return ReadResult::Corrupt;
            host = Host{*identity, port};
        } else if (kind == "client") {
            clients.push_back(*identity);
        } else {
            return ReadResult::Corrupt;
        }
        std::string rest;
        if (fields >> rest)
            return ReadResult::Corrupt;
    }
    return ReadResult::Ok;
}

bool LoaderState::write(const StateFolder &folder) const
{
    std::ostringstream file;
    file << Header << '\n';
    if (host)
        file << "host " << host->process.toString() << ' ' << host->rootPort << '\n';
    for (const ProcessIdentity &client : clients)
        file << "client " << client.toString() << '\n';
    // Written aside and renamed over, so that a reader never sees half a file.
    const int fd = ::openat(folder.fd(), NewFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, file.str());
    if (::close(fd) != 0 || !written)
        return false;
    return ::renameat(folder.fd(), NewFileName, folder.fd(), FileName) == 0;
}

bool LoaderState::addClient(const ProcessIdentity &client)
{
    if (std::find(clients.begin(), clients.end(), client) != clients.end())
        return false;
    clients.push_back(client);
    return true;
}

bool LoaderState::removeClient(const ProcessIdentity &client)
{
    const auto kept = std::remove(clients.begin(), clients.end(), client);
    const bool removed = kept != clients.end();
    clients.erase(kept, clients.end());
    return removed;
}

bool LoaderState::pruneDeadClients(std::vector<ProcessIdentity> *unseen)
{
    const std::size_t before = clients.size();
    std::vector<ProcessIdentity> live;
    for (const ProcessIdentity &client : clients) {
        switch (client.look()) {
        case ProcessIdentity::Look::Gone:
            continue;
        case ProcessIdentity::Look::CannotTell:
            if (unseen)
                unseen->push_back(client);
            break;
        case ProcessIdentity::Look::Found:
            break;
        }
        live.push_back(client);
    }
    clients = live;
    return clients.size() != before;
}
