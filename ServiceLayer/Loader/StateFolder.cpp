#include "StateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const FolderName = ".zsl-loader";

std::string describe(const std::string &path, const std::string &reason)
{
    return path + ": " + reason;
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
        return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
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
        return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others may write to it";
    return std::string();
}

// Opens `name` below `parent` as a folder, never through a link.
int openFolder(int parent, const char *name)
{
    return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string whyNotOpened(int parent, const char *name, int error)
{
    // With O_PATH, O_NOFOLLOW takes a link itself, which O_DIRECTORY then refuses as ENOTDIR.
    struct stat info {};
    if ((error == ENOTDIR || error == ELOOP) && ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(info.st_mode))
        return "a symbolic link";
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
    std::vector<std::string> names;
    for (std::string::size_type start = 1; start <= path.size();) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            folder.error_ = describe(path, "holds \"..\"");
            return folder;
        }
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    if (names.empty()) {
        folder.error_ = describe(path, "names no folder below \"/\"");
        return folder;
    }

    int current = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string walked = "/";
    std::string reason;
    if (current < 0)
        reason = describe(walked, std::strerror(errno));
    else if (const std::string unsafe = unsafeOnTheWay(current); !unsafe.empty())
        reason = describe(walked, unsafe);
    for (std::size_t i = 0; reason.empty() && i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const char *name = names[i].c_str();
        walked += (walked.size() > 1 ? "/" : "") + names[i];
        int next = openFolder(current, name);
        if (next < 0 && errno == ENOENT && last) {
            // Made by this user, for this user only; a name someone made meanwhile is checked below.
            if (::mkdirat(current, name, 0700) != 0 && errno != EEXIST) {
                reason = describe(walked, std::string("cannot be made: ") + std::strerror(errno));
                break;
            }
            next = openFolder(current, name);
        }
        if (next < 0) {
            reason = describe(walked, whyNotOpened(current, name, errno));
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
