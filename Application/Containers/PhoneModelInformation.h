#pragma once
// A phone model as the OMSI extension describes it: name, connection hardware, supported
// functions and image. Copies share one FunctionSupport, which goes with the last of them.
#include "ZslExport.h"
#include "Containers/FunctionSupport.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class omsitypes20__PhoneModelInformation;

class ZSL_EXPORT PhoneModelInformation
{
public:
    /// An empty name, list and image and a FunctionSupport with all flags false when p is null.
    explicit PhoneModelInformation(const omsitypes20__PhoneModelInformation *p);

    QString modelName_;
    QStringList connectionHardware_;
    QSharedPointer<FunctionSupport> supportedFunctions_;
    QByteArray modelImage_;
};
