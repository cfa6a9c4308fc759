#pragma once
// A download manager's progress report; id_ is the download-manager session id.
#include "ZslExport.h"
#include "Containers/IdContainer.h"

#include <QMetaType>
#include <QString>

#include <string>

class ZSL_EXPORT DlProgressReport : public IdContainer
{
public:
    /// Empty id and name, the four numbers -1.
    DlProgressReport();
    DlProgressReport(const std::string &sessionId, long activityCode,
                     const std::string &activityName, long activityProgress, long downloadedSize,
                     long totalSize);

    void print() const;

    long activityCode_ = -1;
    QString activityName_;
    long activityProgress_ = -1;
    long downloadedSize_ = -1;
    long totalSize_ = -1;
};

Q_DECLARE_METATYPE(DlProgressReport)
