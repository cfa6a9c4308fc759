#pragma once
// Progress of a phone operation, as the OMSI module reports it.
#include "ZslExport.h"
#include "Containers/IdContainer.h"

#include <QMetaType>
#include <QString>

#include <string>

class ZSL_EXPORT ProgressReport : public IdContainer
{
public:
    /// Empty id and name, the three numbers -1.
    ProgressReport();
    ProgressReport(const std::string &actionId, const int &activityCode,
                   const std::string &activityName, const int &activityProgress,
                   const int &totalActionProgress);

    void print() const;

    int activityCode_ = -1;
    QString activityName_;
    int activityProgress_ = -1;
    int totalActionProgress_ = -1;
};

Q_DECLARE_METATYPE(ProgressReport)
