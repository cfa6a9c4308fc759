#include "UserStateFolder.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char FolderName[] = "zsl";

// Why `name` in the folder at `folder` is not to be used.
QByteArray describe(const QByteArray &folder, const char *name, const QByteArray &reason)
{
    return folder + '/' + name + ": " + reason;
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
        return "belongs to " + QByteArray::fromStdString(OwnFolder::otherUser(info.st_uid));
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
    if (folder.path_.isEmpty()) {
        folder.error_ = "no home folder (HOME) to keep it in";
        return folder;
    }
    std::string why;
    folder.folder_ = OwnFolder::open(folder.path_.toStdString(), OwnFolder::MakeTheWay, &why);
    folder.error_ = QByteArray::fromStdString(why);
    return folder;
}

int UserStateFolder::openForAppending(const char *name, QByteArray *why) const
{
    if (!valid()) {
        *why = error_;
        return -1;
    }
    const int fd =
        ::openat(folder_.fd(), name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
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
    if (!valid()) {
        *why = error_;
        return QByteArray();
    }
    // One made by another process meanwhile is read on the next round.
    for (int round = 0; round < 3; ++round) {
        const int fd = ::openat(folder_.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
                *why = describe(path_, name, unsafe);
                return QByteArray();
            }
            return bytes;
        }
        if (errno != ENOENT) {
            *why = describe(path_, name, whyNotOpened(errno));
            return QByteArray();
        }
        const QByteArray bytes = randomBytes(size);
        QByteArray failure;
        switch (makeOnce(folder_.fd(), name, bytes, &failure)) {
        case Made::Here:
            return bytes;
        case Made::ByAnother:
            break;
        case Made::Failed:
            *why = describe(path_, name, failure);
            return QByteArray();
        }
    }
    *why = describe(path_, name, "made and removed again by another process, over and over");
    return QByteArray();
}
