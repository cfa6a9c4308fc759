#pragma once
// Root of every exception of the handler: a stack of (code, message) pairs, the cause at the
// bottom and the last layer that passed the exception on at the top.
#include "ZslExport.h"
#include <QMetaType>
#include <QPair>
#include <QStack>
#include <QString>

class ZSL_EXPORT ZsuException
{
public:
    /// Pushes (code, message) unless the code is 0 and the message empty.
    ZsuException(int code = 0, const QString &message = QString());
    ZsuException(const ZsuException &other) = default;
    ZsuException &operator=(const ZsuException &other) = default;
    virtual ~ZsuException();

    /// The top pair's code, 0 for an empty stack.
    virtual int code() const;
    /// The bottom pair's code, 0 for an empty stack.
    virtual int firstCode() const;
    /// The top pair's message, empty for an empty stack.
    virtual QString message() const;
    /// The bottom pair's message, empty for an empty stack.
    virtual QString firstMessage() const;
    /// The run-time class name and a line per pair, from the bottom up.
    virtual QString fullMessage() const;
    /// Pushes (code, message) and throws the exception again as its own class. Meant for the
    /// handler that caught this exception: `catch (ZsuException &e) { e.rethrow(206, text); }`.
    [[noreturn]] virtual void rethrow(int code, const QString &message);

    QStack<QPair<int, QString>> stack() const;
    /// Replaces the top pair when push is false and there is one; pushes otherwise.
    void setData(int code, const QString &message, bool push);
    bool hasCode(int code) const;
    /// Whether any pair's code lies in [low, high].
    bool hasCodeInRange(int low, int high) const;

protected:
    /// Throws a copy of *this as its own most derived class; every subclass overrides it.
    [[noreturn]] virtual void raise() const;

private:
    QStack<QPair<int, QString>> stack_;
};

Q_DECLARE_METATYPE(ZsuException)
