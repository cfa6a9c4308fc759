#pragma once
// The download manager's user group of the current user: its name, its two server URLs and
// whether it needs authentication.
#include "ZslExport.h"
#include <QString>

class ct1__ZslUserGroup;

class ZSL_EXPORT DlZslUserGroup
{
public:
    DlZslUserGroup();
    /// Empty texts and false when p is null.
    explicit DlZslUserGroup(const ct1__ZslUserGroup *p);
    DlZslUserGroup(const DlZslUserGroup &other) = default;
    DlZslUserGroup &operator=(const DlZslUserGroup &other) = default;
    ~DlZslUserGroup();

    /// The URLs are written without their secrets, however they are formed (RedactedUrl).
    void print() const;

    QString name_;
    QString zolUrl_;
    QString dorvaUrl_;
    bool authenticationNeeded_ = false;
};
