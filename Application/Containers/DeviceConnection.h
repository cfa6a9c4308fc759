#pragma once
// One connection through which the service layer sees (or waits for) a phone.
#include "ZslExport.h"
#include <QString>

class omsitypes20__DeviceConnection;

class ZSL_EXPORT DeviceConnection
{
public:
    /// An empty text, false and an empty text when p is null.
    explicit DeviceConnection(const omsitypes20__DeviceConnection *p);
    DeviceConnection(const DeviceConnection &other);
    DeviceConnection &operator=(const DeviceConnection &other) = default;
    ~DeviceConnection();

    void print() const;

    QString deviceConnectionId_;
    bool phoneConnected_ = false;
    QString description_;
};
