#pragma once
// Process table read from /proc. A process's module name is the base name of the file that
// /proc/<pid>/exe links to (not /proc/<pid>/comm, which the kernel cuts to 15 bytes). A process
// belongs to the calling user when its /proc entry is owned by the caller's effective user id.
// Termination pins the process with a pidfd before it checks the owner and name, so that an id
// reused in between never reaches another process, then sends SIGKILL, the counterpart of a
// forced termination.
#include "ProcessTable.h"

#include <optional>

namespace ZslPlatform {

class ProcfsProcessTable : public ProcessTable
{
public:
    QList<Entry> list() const override;
    QStringList arguments(const Entry &entry) const override;
    bool terminate(const Entry &entry) override;

    /// Module name of process `pid` when it belongs to the calling user and its executable can be
    /// read; nullopt otherwise.
    static std::optional<QString> moduleNameOf(qint64 pid);
    /// Absolute path of the executable of process `pid`, on the same terms.
    static std::optional<QString> executableOf(qint64 pid);
};

} // namespace ZslPlatform
