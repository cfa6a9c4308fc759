#pragma once
// A folder of the user's own, held open once it has been checked, so that every later use goes
// through the descriptor and never through the path again.
//
// The path is walked from "/" one name at a time. Every folder on the way must belong to root or
// to the user and be writable by nobody else (root's folders with the sticky bit, such as /tmp,
// excepted). A symbolic link on the way is followed only when nobody but root or the user can
// have made or changed it: it belongs to one of them and lies in such a folder; its target is
// walked the same way, up to 40 links. The last folder is made (0700) if missing, and must be a
// folder of the user's that nobody else may write to. Otherwise the folder is refused with the
// place on the way and the reason.
#include <string>

#include <sys/types.h>

class OwnFolder
{
public:
    /// Where the folders walked to differ, or-ed together for open().
    enum Rule {
        /// Folders missing on the way are made (0700) too, not only the last one.
        MakeTheWay = 1,
        /// The last name may be a link, followed as the ones on the way are; else it is refused.
        LastMayBeLink = 2,
        /// A link that cannot be read is refused with the system's reason too.
        SayWhyLinkUnread = 4,
    };

    OwnFolder() = default;
    /// Takes over the open folder `fd`.
    explicit OwnFolder(int fd) : fd_(fd) {}
    ~OwnFolder();
    OwnFolder(OwnFolder &&other) noexcept;
    OwnFolder &operator=(OwnFolder &&other) noexcept;
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;

    /// The folder at `path`, walked as above under `rules`; not valid, with "place: reason" in
    /// `why`, when it is refused.
    static OwnFolder open(const std::string &path, int rules, std::string *why);
    /// Why the folder behind `fd` may not be the last folder; empty when it may.
    static std::string unsafeAsTheFolder(int fd);
    /// How an owner other than the user is named in the reasons.
    static std::string otherUser(uid_t uid);

    bool valid() const { return fd_ >= 0; }
    /// The open folder (for the *at calls); -1 when not valid.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
