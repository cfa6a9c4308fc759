#include "StateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const FolderName = ".zsl-loader";

} // namespace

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
    folder.folder_ = OwnFolder::open(path, OwnFolder::LastMayBeLink | OwnFolder::SayWhyLinkUnread, &folder.error_);
    return folder;
}

StateFolder StateFolder::adopt(int fd, const std::string &path)
{
    StateFolder folder;
    folder.path_ = path;
    if (fd < 0) {
        folder.error_ = path + ": no descriptor";
        return folder;
    }
    if (const std::string unsafe = OwnFolder::unsafeAsTheFolder(fd); !unsafe.empty()) {
        ::close(fd);
        folder.error_ = path + ": " + unsafe;
        return folder;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    folder.folder_ = OwnFolder(fd);
    return folder;
}

bool StateFolder::gone() const
{
    struct stat held {};
    if (fd() < 0 || ::fstat(fd(), &held) != 0)
        return false; // cannot tell
    if (held.st_nlink == 0)
        return true; // removed
    struct stat atPath {};
    if (::stat(path_.c_str(), &atPath) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return atPath.st_dev != held.st_dev || atPath.st_ino != held.st_ino;
}
