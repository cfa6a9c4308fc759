#pragma once
// What the OMSI module tells about a phone: identity, current firmware, model and serial, backup
// options, supported functions and the model's image.
#include "ZslExport.h"
#include "Containers/OmsiFirmwareVersion.h"
#include "Containers/OmsiFunctionSupport.h"
#include "Containers/OmsiPartialBackupOption.h"
#include "Containers/OmsiPhoneIdentifier.h"
#include "Containers/Xsd__Base64Binary.h"

#include <QList>
#include <QString>

class omsitypes20__PhoneInformation;

class ZSL_EXPORT OmsiPhoneInformation
{
public:
    OmsiPhoneInformation();
    /// Every member default when p is null; a null member of p gives that member's default.
    explicit OmsiPhoneInformation(const omsitypes20__PhoneInformation *p);

    /// This record's line, then those of its parts.
    void print() const;

    OmsiPhoneIdentifier phoneId_;
    OmsiFirmwareVersion firmwareVersion_;
    QString hardwareId_;
    QString modelName_;
    QString serialNumber_;
    QList<OmsiPartialBackupOption> partialBackupOptions_;
    OmsiFunctionSupport supportedFunctions_;
    Xsd__Base64Binary modelImage_;
};
