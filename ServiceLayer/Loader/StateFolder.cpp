#include "StateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const FolderName = ".zsl-loader";

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

std::string describe(const std::string &path, const std::string &reason)
{
    return path + ": " + reason;
}

std::string otherUser(uid_t uid)
{
    return "another user (uid " + std::to_string(uid) + ")";
}

// Why the folder behind `fd` may not lie on the way to the state folder; empty when it may.
std::string unsafeOnTheWay(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "belongs to " + otherUser(info.st_uid);
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Others may add names to root's sticky folders, but not rename or remove ours.
    if (othersWrite && !(info.st_uid == 0 && (info.st_mode & S_ISVTX)))
        return "others may write to it";
    return std::string();
}

// Why the folder behind `fd` may not be the state folder; empty when it may.
std::string unsafeAsStateFolder(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != ::geteuid())
        return "belongs to " + otherUser(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others may write to it";
    return std::string();
}

// Opens `name` below `parent` as a folder, never through a link.
int openFolder(int parent, const char *name)
{
    return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openRoot()
{
    return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The names of `path` in order, without empty ones and ".".
std::vector<std::string> namesOf(const std::string &path)
{
    std::vector<std::string> names;
    for (std::string::size_type start = 0; start <= path.size();) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::string parentOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string childOf(const std::string &path, const std::string &name)
{
    return (path == "/" ? path : path + "/") + name;
}

// A link on the way is followed only when nobody but root or the user can have made it or can
// change it: it belongs to one of them, and nobody else can replace it. The folder that holds it
// has passed the check of a folder on the way (belonging to root or the user, writable by nobody
// else unless it is one of root's sticky folders, where only a link's owner may remove it), so
// the link's owner is what is left to look at. Sets `target`; otherwise returns why not.
std::string followable(int link, std::string *target)
{
    struct stat info {};
    if (::fstat(link, &info) != 0)
        return std::strerror(errno);
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "a symbolic link of " + otherUser(info.st_uid);
    std::vector<char> text(std::size_t(info.st_size > 0 ? info.st_size : 255) + 2);
    // The link that was looked at, not whatever is at its name by now.
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0)
        return std::string("a symbolic link that cannot be read: ") + std::strerror(errno);
    if (length == 0 || std::size_t(length) >= text.size())
        return "a symbolic link that cannot be read";
    target->assign(text.data(), std::size_t(length));
    return std::string();
}

std::string whyNotOpened(int error)
{
    if (error == ENOTDIR)
        return "not a folder";
    return std::strerror(error);
}

} // namespace

StateFolder::~StateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

StateFolder::StateFolder(StateFolder &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , path_(std::move(other.path_))
    , error_(std::move(other.error_))
{
}

StateFolder &StateFolder::operator=(StateFolder &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

std::string StateFolder::location()
{
    if (const char *configured = std::getenv("ZSL_LOADER_STATE_DIR"); configured && *configured)
        return configured;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || !*found->pw_dir)
        return std::string();
    std::string home = found->pw_dir;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? std::string() : home) + "/" + FolderName;
}

StateFolder StateFolder::open()
{
    const std::string path = location();
    if (path.empty()) {
        StateFolder refused;
        refused.error_ = "the user database names no home folder for uid " + std::to_string(::geteuid());
        return refused;
    }
    return open(path);
}

StateFolder StateFolder::open(const std::string &path)
{
    StateFolder folder;
    folder.path_ = path;
    if (path.empty() || path.front() != '/') {
        folder.error_ = describe(path, "not an absolute path");
        return folder;
    }
    const std::vector<std::string> given = namesOf(path);
    for (const std::string &name : given) {
        if (name == "..") {
            folder.error_ = describe(path, "holds \"..\"");
            return folder;
        }
    }
    if (given.empty()) {
        folder.error_ = describe(path, "names no folder below \"/\"");
        return folder;
    }

    // The names still to walk: the path's, with the targets of the links met on the way put in
    // front of the rest. `walked` is where the walk is, links resolved, for the reasons given.
    std::deque<std::string> names(given.begin(), given.end());
    int current = openRoot();
    std::string walked = "/";
    std::string reason;
    if (current < 0)
        reason = describe(walked, std::strerror(errno));
    else if (const std::string unsafe = unsafeOnTheWay(current); !unsafe.empty())
        reason = describe(walked, unsafe);
    int links = 0;
    while (reason.empty() && !names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        const bool last = names.empty();
        int next = -1;
        if (name == "..") {
            // Only from a link's target: the folder above the one reached, checked as any other.
            walked = parentOf(walked);
            next = openFolder(current, "..");
        } else {
            walked = childOf(walked, name);
            next = openFolder(current, name.c_str());
            if (next < 0 && errno == ENOENT && last) {
                // Made by this user, for this user only; a name someone made meanwhile is checked below.
                if (::mkdirat(current, name.c_str(), 0700) != 0 && errno != EEXIST) {
                    reason = describe(walked, std::string("cannot be made: ") + std::strerror(errno));
                    break;
                }
                next = openFolder(current, name.c_str());
            }
        }
        if (next < 0 && (errno == ENOTDIR || errno == ELOOP)) {
            // With O_PATH, O_NOFOLLOW takes a link itself, which O_DIRECTORY then refuses.
            const int error = errno;
            const int link = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat info {};
            if (link < 0 || ::fstat(link, &info) != 0 || !S_ISLNK(info.st_mode)) {
                if (link >= 0)
                    ::close(link);
                reason = describe(walked, whyNotOpened(error));
                break;
            }
            std::string target;
            std::string refused = followable(link, &target);
            ::close(link);
            if (refused.empty() && ++links > MaxLinks)
                refused = "too many symbolic links";
            if (!refused.empty()) {
                reason = describe(walked, refused);
                break;
            }
            const std::vector<std::string> targetNames = namesOf(target);
            names.insert(names.begin(), targetNames.begin(), targetNames.end());
            walked = parentOf(walked);
            if (target.front() == '/') {
                ::close(current);
                current = openRoot();
                walked = "/";
                if (current < 0)
                    reason = describe(walked, std::strerror(errno));
                else if (const std::string unsafe = unsafeOnTheWay(current); !unsafe.empty())
                    reason = describe(walked, unsafe);
            }
            if (reason.empty() && names.empty()) {
                // The last name links to the folder it is reached from ("." or "/"): that folder
                // is the state folder.
                if (const std::string unsafe = unsafeAsStateFolder(current); !unsafe.empty())
                    reason = describe(walked, unsafe);
            }
            continue;
        }
        if (next < 0) {
            reason = describe(walked, whyNotOpened(errno));
            break;
        }
        ::close(current);
        current = next;
        const std::string unsafe = last ? unsafeAsStateFolder(current) : unsafeOnTheWay(current);
        if (!unsafe.empty())
            reason = describe(walked, unsafe);
    }
    if (!reason.empty()) {
        if (current >= 0)
            ::close(current);
        folder.error_ = reason;
        return folder;
    }
    folder.fd_ = current;
    return folder;
}

StateFolder StateFolder::adopt(int fd, const std::string &path)
{
    StateFolder folder;
    folder.path_ = path;
    if (fd < 0) {
        folder.error_ = describe(path, "no descriptor");
        return folder;
    }
    if (const std::string unsafe = unsafeAsStateFolder(fd); !unsafe.empty()) {
        ::close(fd);
        folder.error_ = describe(path, unsafe);
        return folder;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    folder.fd_ = fd;
    return folder;
}

bool StateFolder::gone() const
{
    struct stat held {};
    if (fd_ < 0 || ::fstat(fd_, &held) != 0)
        return false; // cannot tell
    if (held.st_nlink == 0)
        return true; // removed
    struct stat atPath {};
    if (::stat(path_.c_str(), &atPath) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return atPath.st_dev != held.st_dev || atPath.st_ino != held.st_ino;
}
