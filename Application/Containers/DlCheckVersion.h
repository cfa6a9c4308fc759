#pragma once
// The result of a version check: whether a newer service layer is available and which package
// installs it.
#include "ZslExport.h"
#include <QMetaType>
#include <QString>

#include <string>

class ZSL_EXPORT DlCheckVersion
{
public:
    DlCheckVersion();
    DlCheckVersion(const std::string &sessionId, long newerVersionAvailable, long installPacketId,
                   const std::string &version, const std::string &description, long size);

    void print() const;

    QString sessionId_;
    long newerVersionAvailable_ = 0;
    long installPacketId_ = 0;
    QString installPacketVersion_;
    QString installPacketDescription_;
    long installPacketSize_ = 0;

private:
    /// Registers the type with Qt's type system as "DlCheckVersion", once per process.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(DlCheckVersion)
