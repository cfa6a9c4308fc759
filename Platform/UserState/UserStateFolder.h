#pragma once
// The user's own folder for what the handler and its logging library keep between runs (the log,
// the key of the variant-package folder names): "zsl" in the user's state folder
// ($XDG_STATE_HOME when it is an absolute path, else ~/.local/state, HOME's), held open once it
// has been checked, so that every file in it is reached through the descriptor and never through
// the path again.
//
// It is walked to as OwnFolder.h says, and whatever is missing on the way is made for the user
// alone (0700) too. "zsl" itself is never reached through a link. Otherwise the folder is refused
// with the reason.
//
// A file in it is taken only as a plain file of the user's with no other link to it, so that
// nothing written there lands in another of the user's files or blocks on a pipe.
#include "OwnFolder.h"

#include <QByteArray>

class UserStateFolder
{
public:
    /// Where the folder is, as the environment now names it, without making or checking
    /// anything; empty when there is no absolute HOME to place it in.
    static QByteArray location();
    /// The folder at location(), checked as above and made where missing; error() says why when
    /// it is not valid().
    static UserStateFolder open();

    bool valid() const { return folder_.valid(); }
    const QByteArray &path() const { return path_; }
    const QByteArray &error() const { return error_; }

    /// The file `name` in the folder, opened for appending and made (0600) if missing, with a
    /// descriptor that blocks as files do. Opening never blocks, so a named pipe that nobody
    /// reads is refused like any other file that is not plain. -1, with the reason in `why`, when
    /// it is not a plain file of the user's with one link.
    int openForAppending(const char *name, QByteArray *why) const;

    /// The `size` bytes held in the file `name`, which only the user may read: made once (0600)
    /// from the system's random source when missing, so that every process of the user gets the
    /// same, however many make it at once. Empty, with the reason in `why`, when it cannot be made
    /// or read, or when what is there is no plain file of the user's alone with one link and
    /// exactly `size` bytes; nothing is then changed.
    QByteArray secret(const char *name, int size, QByteArray *why) const;

private:
    OwnFolder folder_;
    QByteArray path_;
    QByteArray error_;
};
