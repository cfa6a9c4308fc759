#pragma once
// The result of a phone's self test: 1 in testResult_ means passed; fullResult_ is the report.
#include "ZslExport.h"
#include "Containers/IdContainer.h"

#include <QString>

class ZSL_EXPORT OmsiPhoneSelfTest : public IdContainer
{
public:
    /// Empty id and report, testResult_ 0 (not passed); the builder fills the members.
    OmsiPhoneSelfTest();
    OmsiPhoneSelfTest(const OmsiPhoneSelfTest &other);
    OmsiPhoneSelfTest &operator=(const OmsiPhoneSelfTest &other) = default;
    virtual ~OmsiPhoneSelfTest();

    virtual void print() const;

    int testResult_ = 0;
    QString fullResult_;
};
