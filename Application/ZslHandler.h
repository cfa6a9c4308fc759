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

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <exception>

class DlCheckVersion;
class PhoneInfo;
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

    /// The first listed phone's model, firmware and offered update.
    bool getPhoneInfo(PhoneInfo &info);
    /// Updates the firmware of the connected phone with this IMEI (up to a day), with progress
    /// and questions to the user through the callback object.
    bool updatePhone(const QString &imei);
    /// Whether a service layer newer than the installed one is available; fills `version`. True
    /// whether or not there is one.
    bool checkVersion(DlCheckVersion &version);
    /// Downloads the newer service layer (up to two hours); false also when it was cancelled.
    bool downloadZsl();
    /// Installs the downloaded service-layer package.
    bool installZsl(long installPacketId);
    /// Downloads the firmware of this product code (up to two hours); false also when cancelled.
    bool downloadFirmware(const QString &productCode);
    /// The user group's network addresses; true only when both are there (both filled anyway).
    bool getNetworkAddresses(QString &zolUrl, QString &dorvaUrl);
    /// For each IMEI, true where the phone keeps its user data over an update. A failure comes
    /// only through the exception signal.
    void getUdpSupportInfo(QMap<QString, bool> &imeis);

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
