#pragma once
// The library's boundary: the host takes the one handler object through the static operations
// and calls its member operations, each of which blocks until the service layer has answered or
// a time-out has passed. Every failure comes back as a false result and, once, as the exception
// signal of the callback object (getCallback()); no exception leaves the library.
//
// A member operation holds the handler's lock while it runs, so a second host thread waits for
// the first. The exception signal is sent after the lock is released: a host slot connected
// directly to it may call the handler again.
#include "ZslExport.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <exception>

class RootService;
class ZslCallback;

class ZSL_EXPORT ZslHandler : public QObject
{
    Q_OBJECT

public:
    /// The handler, made and connected to the service layer on the first call; null when it
    /// cannot connect (the host has then received the reason through the exception signal).
    static ZslHandler *requestInstance();
    /// Destroys the handler, which releases the service layer; nothing when there is none.
    static void releaseInstance();
    /// The one callback object, with or without a handler.
    static ZslCallback *getCallback();
    /// The host's language code; read when the handler connects (requestInstance).
    static void setLanguage(const QString &language);

private:
    ZslHandler();
    ~ZslHandler() override;
    ZslHandler(const ZslHandler &) = delete;
    ZslHandler &operator=(const ZslHandler &) = delete;

    /// Makes and initializes the service layer's lifecycle; null when that succeeded, else the
    /// failure for the host (already logged).
    std::exception_ptr connect();

    RootService *rootService_ = nullptr;
    QMutex mutex_;
};
