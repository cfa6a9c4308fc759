#pragma once
// A phone operation's failure, as the OMSI module reports it: its code and description (which
// FailureException reads).
#include "ZslExport.h"
#include "Containers/IdContainer.h"

#include <QString>

#include <string>

class ZSL_EXPORT OmsiActionFailed : public IdContainer
{
public:
    OmsiActionFailed(const std::string &actionId, int resultCode, const std::string &description);

    void print() const;

    int resultCode_ = 0;
    QString description_;
};
