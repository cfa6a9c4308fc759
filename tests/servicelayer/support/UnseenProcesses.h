#pragma once
// Processes that a test's program cannot look at in /proc, while everything else works: the
// program runs with the shim zsl_unseen_processes preloaded (UnseenProcesses.cpp), and hide()
// says which pids its looks fail for, at any time while it runs.
#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class UnseenProcesses
{
public:
    /// The list lives at `listPath` (a file of the test's own); nothing is hidden at first.
    explicit UnseenProcesses(const QString &listPath)
        : listPath_(listPath)
    {
        hide({});
    }

    /// `base` with the shim preloaded. A sanitized program is told not to mind that its runtime
    /// comes after the shim.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(UNSEEN_PROCESSES_SHIM));
        base.insert(QStringLiteral("ZSL_TEST_UNSEEN_PIDS"), listPath_);
        const QString sanitizer = base.value(QStringLiteral("ASAN_OPTIONS"));
        base.insert(QStringLiteral("ASAN_OPTIONS"),
                    (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
        return base;
    }

    /// From now on the program's looks at these pids ("self": its own) fail, or find text in no
    /// form the kernel writes for those listed as "<pid>:garbled"; false if the list cannot be
    /// written.
    bool hide(const QStringList &pids) const
    {
        QFile list(listPath_);
        const QByteArray text = pids.join(QLatin1Char('\n')).toLatin1() + '\n';
        return list.open(QIODevice::WriteOnly | QIODevice::Truncate) && list.write(text) == text.size();
    }

    /// How many looks have failed or been garbled so far, at `pid` (any when 0).
    int refusedLooks(qint64 pid = 0) const
    {
        QFile record(listPath_ + QStringLiteral(".refused"));
        if (!record.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QByteArray &line : record.readAll().split('\n'))
            count += !line.isEmpty() && (pid == 0 || line.toLongLong() == pid);
        return count;
    }

private:
    QString listPath_;
};
