#pragma once
// Base of the records that answer one request: the action id (or session id) of that request.
#include "ZslExport.h"
#include <QString>

class ZSL_EXPORT IdContainer
{
public:
    IdContainer();
    IdContainer(const IdContainer &other);
    IdContainer &operator=(const IdContainer &other) = default;
    ~IdContainer() = default;

    QString id_;
};
