#pragma once
// The firmware versions offered for a phone's update and how the update is recommended.
#include "ZslExport.h"
#include "Containers/OmsiFirmwareVersion.h"

#include <QList>
#include <QString>

class omsitypes20__UpdateInformation;

class ZSL_EXPORT OmsiUpdateInformation
{
public:
    OmsiUpdateInformation();
    /// As the default when p is null.
    explicit OmsiUpdateInformation(const omsitypes20__UpdateInformation *p);

    /// This record's line, then one per offered version.
    void print() const;

    QList<OmsiFirmwareVersion> firmwareVersions_;
    QString defaultFirmwareVersionID_;
    int firmwareUpdateRecommended_ = 0; // the wire's xsd:int, not a flag
    bool highLevelUpdateSupported_ = false;
};
