#pragma once
// One option of a partial backup that the phone offers.
#include "ZslExport.h"
#include <QString>

class omsitypes20__PartialBackupOption;

class ZSL_EXPORT OmsiPartialBackupOption
{
public:
    /// Empty texts and false when p is null.
    explicit OmsiPartialBackupOption(const omsitypes20__PartialBackupOption *p);

    void print() const;

    QString optionId_;
    bool default_ = false;
    QString description_;
};
