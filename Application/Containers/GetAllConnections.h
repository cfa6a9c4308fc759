#pragma once
// The answer to getAllConnections: every connection the service layer knows, in its order.
#include "ZslExport.h"
#include "Containers/DeviceConnection.h"
#include "Containers/IdContainer.h"

#include <QList>

#include <string>

class ArrayOfDeviceConnections;

class ZSL_EXPORT GetAllConnections : public IdContainer
{
public:
    /// An absent or empty array gives no connections.
    GetAllConnections(const std::string &actionId, const ArrayOfDeviceConnections *connections);
    GetAllConnections(const GetAllConnections &other) = default;
    GetAllConnections &operator=(const GetAllConnections &other) = default;
    ~GetAllConnections();

    /// This record's line, then one per connection.
    void print() const;

    QList<DeviceConnection> deviceConnections_;
};
