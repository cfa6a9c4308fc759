#pragma once
// Which functions a phone model supports, as the OMSI extension describes the model.
#include "ZslExport.h"
#include <QObject>

class omsitypes20__FunctionSupport;

class ZSL_EXPORT FunctionSupport : public QObject
{
    Q_OBJECT

public:
    /// All false when p is null.
    FunctionSupport(const omsitypes20__FunctionSupport *p, QObject *parent);
    ~FunctionSupport() override;

    bool usageSupported_ = false;
    bool backupSupported_ = false;
    bool partialBackupSupported_ = false;
    bool recoverySupported_ = false;
    bool settingsSupported_ = false;
    bool selftestSupported_ = false;
};
