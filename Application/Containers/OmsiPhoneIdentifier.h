#pragma once
// The identity of a phone: IMEI, ESN and MEID.
#include "ZslExport.h"
#include <QString>

class omsitypes20__PhoneIdentifier;

class ZSL_EXPORT OmsiPhoneIdentifier
{
public:
    OmsiPhoneIdentifier();
    /// All empty when p is null.
    explicit OmsiPhoneIdentifier(const omsitypes20__PhoneIdentifier *p);

    void print() const;

    QString imeiNumber_;
    QString esnNumber_;
    QString meid_;
};
