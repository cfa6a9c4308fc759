#pragma once
// What OmsiService::getPhoneInfo tells of a phone: its model, the firmware on it, the first
// firmware offered for an update, and whether its connection is marked connected.
#include "ZslExport.h"

#include <QString>

class ZSL_EXPORT PhoneInfo
{
public:
    QString modelName_;
    QString currentFirmwareVersion_;
    /// Left as it was when no firmware is offered.
    QString updateFirmwareVersion_;
    bool connected_ = false;
};
