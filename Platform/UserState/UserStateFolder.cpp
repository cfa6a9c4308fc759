#include "UserStateFolder.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char FolderName[] = "zsl";

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

QByteArray otherUser(uid_t uid)
{
    return "another user (uid " + QByteArray::number(uid) + ")";
}

QByteArray describe(const QByteArray &path, const QByteArray &reason)
{
    return path + ": " + reason;
}

// Why the folder behind `fd` may not lie on the way; empty when it may.
QByteArray unsafeOnTheWay(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "belongs to " + otherUser(info.st_uid);
    // Others may add names to root's sticky folders, but not rename or remove the user's.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(info.st_uid == 0 && (info.st_mode & S_ISVTX)))
        return "others may write to it";
    return QByteArray();
}

// Why the folder behind `fd` may not be the state folder; empty when it may.
QByteArray unsafeAsTheFolder(int fd)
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
    return QByteArray();
}

// Why the file behind `fd` may not be used; empty when it may. A second link could be another
// file of the user's that the writes would then land in.
QByteArray unsafeAsFile(int fd, bool usersAlone)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a plain file";
    if (info.st_uid != ::geteuid())
        return "belongs to " + otherUser(info.st_uid);
    if (info.st_nlink != 1)
        return "a file with " + QByteArray::number(qulonglong(info.st_nlink)) + " links, not one";
    if (usersAlone && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "others may read or write it";
    return QByteArray();
}

QByteArray whyNotOpened(int error)
{
    switch (error) {
    case ELOOP:
        return "a symbolic link";
    case ENXIO:
        return "a named pipe that no process reads, or a device that is not there";
    default:
        return std::strerror(error);
    }
}

int openFolder(int parent, const char *name)
{
    return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openRoot()
{
    return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The names of `path` in order, without empty ones and ".".
std::deque<QByteArray> namesOf(const QByteArray &path)
{
    std::deque<QByteArray> names;
    for (const QByteArray &name : path.split('/')) {
        if (!name.isEmpty() && name != ".")
            names.push_back(name);
    }
    return names;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray childOf(const QByteArray &path, const QByteArray &name)
{
    return (path == "/" ? path : path + '/') + name;
}

// The target of the link behind `link` (opened with O_PATH | O_NOFOLLOW), when nobody but root or
// the user can have made it or can change it: the folder that holds it has passed the check of
// a folder on the way, so its owner is what is left to look at. Otherwise why not.
QByteArray followable(int link, QByteArray *target)
{
    struct stat info {};
    if (::fstat(link, &info) != 0)
        return std::strerror(errno);
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "a symbolic link of " + otherUser(info.st_uid);
    std::vector<char> text(std::size_t(info.st_size > 0 ? info.st_size : 255) + 2);
    // The link that was looked at, not whatever is at its name by now.
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length <= 0 || std::size_t(length) >= text.size())
        return "a symbolic link that cannot be read";
    *target = QByteArray(text.data(), qsizetype(length));
    return QByteArray();
}

// The folder at `path`, walked as the header says; -1 and why not when it is refused.
int walk(const QByteArray &path, QByteArray *why)
{
    if (!path.startsWith('/')) {
        *why = describe(path, "not an absolute path");
        return -1;
    }
    std::deque<QByteArray> names = namesOf(path);
    for (const QByteArray &name : names) {
        if (name == "..") {
            *why = describe(path, "holds \"..\"");
            return -1;
        }
    }
    if (names.empty()) {
        *why = describe(path, "names no folder below \"/\"");
        return -1;
    }

    // `walked` is where the walk is, links resolved, for the reasons given.
    QByteArray walked = "/";
    QByteArray reason;
    int current = openRoot();
    if (current < 0)
        reason = std::strerror(errno);
    else
        reason = unsafeOnTheWay(current);
    int links = 0;
    while (reason.isEmpty() && !names.empty()) {
        const QByteArray name = names.front();
        names.pop_front();
        const bool last = names.empty();
        int next = -1;
        if (name == "..") {
            // Only from a link's target: the folder above the one reached, checked as any other.
            walked = parentOf(walked);
            next = openFolder(current, "..");
        } else {
            walked = childOf(walked, name);
            next = openFolder(current, name.constData());
            if (next < 0 && errno == ENOENT) {
                // Made for the user alone; one that someone made meanwhile is checked below.
                if (::mkdirat(current, name.constData(), 0700) != 0 && errno != EEXIST) {
                    reason = QByteArray("cannot be made: ") + std::strerror(errno);
                    break;
                }
                next = openFolder(current, name.constData());
            }
        }
        if (next < 0 && (errno == ENOTDIR || errno == ELOOP)) {
            // With O_PATH, O_NOFOLLOW takes a link itself, which O_DIRECTORY then refuses.
            const int error = errno;
            const int link = ::openat(current, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat info {};
            const bool isLink = link >= 0 && ::fstat(link, &info) == 0 && S_ISLNK(info.st_mode);
            if (!isLink || last) {
                if (link >= 0)
                    ::close(link);
                reason = isLink ? QByteArray("a symbolic link, not a folder")
                                : error == ENOTDIR ? QByteArray("not a folder") : QByteArray(std::strerror(error));
                break;
            }
            QByteArray target;
            reason = followable(link, &target);
            ::close(link);
            if (reason.isEmpty() && ++links > MaxLinks)
                reason = "too many symbolic links";
            if (!reason.isEmpty())
                break;
            const std::deque<QByteArray> targetNames = namesOf(target);
            names.insert(names.begin(), targetNames.begin(), targetNames.end());
            walked = parentOf(walked);
            if (target.startsWith('/')) {
                ::close(current);
                walked = "/";
                current = openRoot();
                reason = current < 0 ? QByteArray(std::strerror(errno)) : unsafeOnTheWay(current);
            }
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
    if (!reason.isEmpty()) {
        if (current >= 0)
            ::close(current);
        *why = describe(walked, reason);
        return -1;
    }
    return current;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Exactly `size` bytes from `fd`, or fewer when the file holds fewer.
QByteArray readAll(int fd, int size)
{
    QByteArray bytes(size, '\0');
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

QByteArray randomBytes(int size)
{
    std::vector<quint32> words(std::size_t(size + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

enum class Made { Here, ByAnother, Failed };

// Puts `bytes` at `name` whole or not at all: written to a name of its own first, then given
// `name` only if nobody else has meanwhile, so that a reader never sees a part of it.
Made makeOnce(int folder, const char *name, const QByteArray &bytes, QByteArray *why)
{
    const QByteArray temporary =
        '.' + QByteArray(name) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QByteArray("cannot be made: ") + std::strerror(errno);
        return Made::Failed;
    }
    // Whatever the umask: the user must be able to read it back.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.constData(), std::size_t(bytes.size()))
                         && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    Made made = Made::Failed;
    if (!written) {
        *why = QByteArray("cannot be written: ") + std::strerror(writeError);
    } else if (::renameat2(folder, temporary.constData(), folder, name, RENAME_NOREPLACE) == 0) {
        return Made::Here;
    } else if (errno == EEXIST) {
        made = Made::ByAnother;
    } else if (errno != EINVAL && errno != ENOSYS) {
        *why = QByteArray("cannot be made: ") + std::strerror(errno);
    } else if (::linkat(folder, temporary.constData(), folder, name, 0) == 0) {
        // A file system that cannot rename without replacing: a second name, then the first goes.
        made = Made::Here;
    } else if (errno == EEXIST) {
        made = Made::ByAnother;
    } else {
        *why = QByteArray("cannot be made: ") + std::strerror(errno);
    }
    ::unlinkat(folder, temporary.constData(), 0);
    return made;
}

} // namespace

UserStateFolder::~UserStateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UserStateFolder::UserStateFolder(UserStateFolder &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , path_(std::move(other.path_))
    , error_(std::move(other.error_))
{
}

UserStateFolder &UserStateFolder::operator=(UserStateFolder &&other) noexcept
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

QByteArray UserStateFolder::location()
{
    // A relative XDG_STATE_HOME is not to be used.
    QByteArray folder = qgetenv("XDG_STATE_HOME");
    if (!folder.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return QByteArray();
        folder = home + "/.local/state";
    }
    return folder + '/' + FolderName;
}

UserStateFolder UserStateFolder::open()
{
    UserStateFolder folder;
    folder.path_ = location();
    if (folder.path_.isEmpty())
        folder.error_ = "no home folder (HOME) to keep it in";
    else
        folder.fd_ = walk(folder.path_, &folder.error_);
    return folder;
}

int UserStateFolder::openForAppending(const char *name, QByteArray *why) const
{
    if (fd_ < 0) {
        *why = error_;
        return -1;
    }
    const int fd =
        ::openat(fd_, name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = whyNotOpened(errno);
        return -1;
    }
    const QByteArray unsafe = unsafeAsFile(fd, false);
    const int flags = ::fcntl(fd, F_GETFL);
    if (!unsafe.isEmpty() || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *why = unsafe.isEmpty() ? QByteArray(std::strerror(errno)) : unsafe;
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray UserStateFolder::secret(const char *name, int size, QByteArray *why) const
{
    if (fd_ < 0) {
        *why = error_;
        return QByteArray();
    }
    // One made by another process meanwhile is read on the next round.
    for (int round = 0; round < 3; ++round) {
        const int fd = ::openat(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray bytes;
            QByteArray unsafe = unsafeAsFile(fd, true);
            if (unsafe.isEmpty()) {
                bytes = readAll(fd, size + 1);
                if (bytes.size() != size)
                    unsafe = "holds " + QByteArray::number(bytes.size()) + " bytes, not "
                             + QByteArray::number(size);
            }
            ::close(fd);
            if (!unsafe.isEmpty()) {
                *why = describe(childOf(path_, name), unsafe);
                return QByteArray();
            }
            return bytes;
        }
        if (errno != ENOENT) {
            *why = describe(childOf(path_, name), whyNotOpened(errno));
            return QByteArray();
        }
        const QByteArray bytes = randomBytes(size);
        QByteArray failure;
        switch (makeOnce(fd_, name, bytes, &failure)) {
        case Made::Here:
            return bytes;
        case Made::ByAnother:
            break;
        case Made::Failed:
            *why = describe(childOf(path_, name), failure);
            return QByteArray();
        }
    }
    *why = describe(childOf(path_, name), "made and removed again by another process, over and over");
    return QByteArray();
}
