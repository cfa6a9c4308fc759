#pragma once
// Everything the emulator received and sent, in order, for tests to read back: each request with
// its arguments and how it was answered, and each callback with its target and outcome. Kept in
// memory and, when a file is named, appended to it as JSON lines (one object a line, flushed at
// once), so that a test can read what a host process did. A record that changes once it is in
// the file (a request whose answer could not be sent) is written again whole, marked
// "rewritten"; reading the file back, that line replaces the earlier one in its place.
// Passwords among the arguments are recorded as "" when empty and masked otherwise; the
// service-layer credentials are never recorded, only whether a request carried the right ones.
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class QFile;

class EmulatorRecorder
{
public:
    EmulatorRecorder();
    ~EmulatorRecorder();

    /// Appends every later record to `path` too. False (with a message) when it cannot be opened.
    bool setFile(const QString &path, QString *error);

    /// Adds a record: `record` gets "seq" and "kind" ("request", "callback" or "event").
    void add(const QString &kind, QJsonObject record);

    /// Adds a record that may still change (a request, while it is being answered): it is seen
    /// in memory at once and goes to the file when committed. Returns its "seq".
    qint64 open(const QString &kind, QJsonObject record);
    /// Replaces the fields of a record (its "seq" and "kind" stay); one committed already is
    /// written to the file again.
    void update(qint64 seq, QJsonObject record);
    /// Writes an open record to the file, once.
    void commit(qint64 seq);

    QList<QJsonObject> all() const;
    /// Records of one kind, optionally of one operation ("omsimodule20:login").
    QList<QJsonObject> of(const QString &kind, const QString &operation = QString()) const;

    /// Waits until at least `count` records of `kind` and `operation` exist, or until
    /// `timeoutMs` has passed or wake() was called. True when they exist.
    bool waitFor(const QString &kind, const QString &operation, int count, int timeoutMs) const;

    /// Ends every wait.
    void wake();

    /// Masks a password argument for recording.
    static QString maskedPassword(const QString &password);

    /// Reads a file written through setFile() (by one emulator after another, maybe), a record
    /// written again in the place of its first line. False (with a message) on a line that is not a JSON object; a last line without its
    /// line feed, which a running emulator is writing, is left out.
    static bool readFile(const QString &path, QList<QJsonObject> *records, QString *error);

private:
    int countLocked(const QString &kind, const QString &operation) const;
    qsizetype indexOfLocked(qint64 seq) const;
    void writeLocked(const QJsonObject &record);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QList<QJsonObject> records_;
    QSet<qint64> committed_;
    std::unique_ptr<QFile> file_;
    bool woken_ = false;
    qint64 nextSeq_ = 1;
};
