#pragma once
// The running processes as the handler sees them: each with its id and the base name of its
// executable module ("zsl_host_process.exe"), and a way to end one. Only processes that belong
// to the calling user are listed, and only those can be ended.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ZslPlatform {

class ProcessTable
{
public:
    struct Entry
    {
        qint64 pid = 0;
        /// Base name of the process's executable file, exactly as on disk (case and all).
        QString moduleName;
        /// Absolute path of that file, as the system resolved it when the process started
        /// (no symbolic links); empty when not known.
        QString executablePath;
    };

    virtual ~ProcessTable();

    /// The processes of the calling user whose module name can be read, in ascending id order.
    virtual QList<Entry> list() const = 0;

    /// The command line that the process of `entry` was started with, program first; empty when
    /// it cannot be read or the id no longer names that process (same terms as terminate()).
    virtual QStringList arguments(const Entry &entry) const = 0;

    /// Ends the process of `entry` at once, as a forced termination, and waits (a few seconds at
    /// most) until it has ended. Refuses, returning false, when the id no longer belongs to a
    /// process of the calling user with the same module name and, if the entry names one, the same
    /// executable path (the process ended, or its id now names another one), or when the process
    /// cannot be ended. True once the process has ended.
    virtual bool terminate(const Entry &entry) = 0;

    /// The process table of this platform (on Linux: /proc).
    static std::unique_ptr<ProcessTable> open();

protected:
    ProcessTable() = default;
    ProcessTable(const ProcessTable &) = delete;
    ProcessTable &operator=(const ProcessTable &) = delete;
};

} // namespace ZslPlatform
