#pragma once
// One firmware version: on the phone, or offered for an update.
#include "ZslExport.h"
#include <QString>

class omsitypes20__FirmwareVersion;

class ZSL_EXPORT OmsiFirmwareVersion
{
public:
    OmsiFirmwareVersion();
    /// All empty when p is null.
    explicit OmsiFirmwareVersion(const omsitypes20__FirmwareVersion *p);

    void print() const;

    QString firmwareVersionID_;
    QString version_;
    QString productConfiguration_;
    QString description_;
};
