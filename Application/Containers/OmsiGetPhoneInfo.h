#pragma once
// The answer to getPhoneInfo: the phone's information and the update information.
#include "ZslExport.h"
#include "Containers/IdContainer.h"
#include "Containers/OmsiPhoneInformation.h"
#include "Containers/OmsiUpdateInformation.h"

#include <string>

class omsitypes20__PhoneInformation;
class omsitypes20__UpdateInformation;

class ZSL_EXPORT OmsiGetPhoneInfo : public IdContainer
{
public:
    OmsiGetPhoneInfo();
    /// The update information is kept whatever the flag says; print shows it only when set.
    OmsiGetPhoneInfo(const std::string &actionId,
                     const omsitypes20__PhoneInformation *phoneInformation,
                     const omsitypes20__UpdateInformation *updateInformation,
                     bool updateInformationIncluded);

    void print() const;

    OmsiPhoneInformation phoneInformation_;
    OmsiUpdateInformation updateInformation_;
    bool updateInformationIncluded_ = false;
};
