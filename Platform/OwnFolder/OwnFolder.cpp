#include "OwnFolder.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

std::string describe(const std::string &path, const std::string &reason)
{
    return path + ": " + reason;
}

// Why the folder behind `fd` may not lie on the way; empty when it may.
std::string unsafeOnTheWay(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "belongs to " + OwnFolder::otherUser(info.st_uid);
    // Others may add names to root's sticky folders, but not rename or remove the user's.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(info.st_uid == 0 && (info.st_mode & S_ISVTX)))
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

std::string checkedRoot(int *root)
{
    *root = openRoot();
    return *root < 0 ? std::string(std::strerror(errno)) : unsafeOnTheWay(*root);
}

// The names of `path` in order, without empty ones and ".".
std::deque<std::string> namesOf(const std::string &path)
{
    std::deque<std::string> names;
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

// The target of the link behind `link` (opened with O_PATH | O_NOFOLLOW), when nobody but root or
// the user can have made it or can change it: the folder that holds it has passed the check of a
// folder on the way (where in one of root's sticky folders only a link's owner may remove it), so
// its owner is what is left to look at. Otherwise why not.
std::string followable(int link, int rules, std::string *target)
{
    struct stat info {};
    if (::fstat(link, &info) != 0)
        return std::strerror(errno);
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "a symbolic link of " + OwnFolder::otherUser(info.st_uid);
    std::vector<char> text(std::size_t(info.st_size > 0 ? info.st_size : 255) + 2);
    // The link that was looked at, not whatever is at its name by now.
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0 && (rules & OwnFolder::SayWhyLinkUnread))
        return std::string("a symbolic link that cannot be read: ") + std::strerror(errno);
    if (length <= 0 || std::size_t(length) >= text.size())
        return "a symbolic link that cannot be read";
    target->assign(text.data(), std::size_t(length));
    return std::string();
}

} // namespace

OwnFolder::~OwnFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OwnFolder::OwnFolder(OwnFolder &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OwnFolder &OwnFolder::operator=(OwnFolder &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::string OwnFolder::otherUser(uid_t uid)
{
    return "another user (uid " + std::to_string(uid) + ")";
}

std::string OwnFolder::unsafeAsTheFolder(int fd)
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

OwnFolder OwnFolder::open(const std::string &path, int rules, std::string *why)
{
    if (path.empty() || path.front() != '/') {
        *why = describe(path, "not an absolute path");
        return OwnFolder();
    }
    // The names still to walk: the path's, with the targets of the links met on the way put in
    // front of the rest.
    std::deque<std::string> names = namesOf(path);
    for (const std::string &name : names) {
        if (name == "..") {
            *why = describe(path, "holds \"..\"");
            return OwnFolder();
        }
    }
    if (names.empty()) {
        *why = describe(path, "names no folder below \"/\"");
        return OwnFolder();
    }

    // `walked` is where the walk is, links resolved, for the reasons given.
    std::string walked = "/";
    int current = -1;
    std::string reason = checkedRoot(&current);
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
            if (next < 0 && errno == ENOENT && (last || (rules & MakeTheWay))) {
                // Made for the user alone; one that someone made meanwhile is checked below.
                if (::mkdirat(current, name.c_str(), 0700) != 0 && errno != EEXIST) {
                    reason = std::string("cannot be made: ") + std::strerror(errno);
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
            const bool isLink = link >= 0 && ::fstat(link, &info) == 0 && S_ISLNK(info.st_mode);
            if (!isLink || (last && !(rules & LastMayBeLink))) {
                if (link >= 0)
                    ::close(link);
                reason = isLink ? std::string("a symbolic link, not a folder")
                                : error == ENOTDIR ? std::string("not a folder") : std::string(std::strerror(error));
                break;
            }
            std::string target;
            reason = followable(link, rules, &target);
            ::close(link);
            if (reason.empty() && ++links > MaxLinks)
                reason = "too many symbolic links";
            if (!reason.empty())
                break;
            const std::deque<std::string> targetNames = namesOf(target);
            names.insert(names.begin(), targetNames.begin(), targetNames.end());
            walked = parentOf(walked);
            if (target.front() == '/') {
                ::close(current);
                walked = "/";
                reason = checkedRoot(&current);
            }
            // The last name links to the folder it is reached from ("." or "/"): that folder is
            // the last one.
            if (reason.empty() && names.empty())
                reason = unsafeAsTheFolder(current);
            continue;
        }
        if (next < 0) {
            reason = std::strerror(errno);
            break;
        }
        ::close(current);
        current = next;
        reason = last ? unsafeAsTheFolder(current) : unsafeOnTheWay(current);
    }
    if (!reason.empty()) {
        if (current >= 0)
            ::close(current);
        *why = describe(walked, reason);
        return OwnFolder();
    }
    return OwnFolder(current);
}
