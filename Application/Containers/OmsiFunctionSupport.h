#pragma once
// Which functions a phone supports.
#include "ZslExport.h"
class omsitypes20__FunctionSupport;

class ZSL_EXPORT OmsiFunctionSupport
{
public:
    OmsiFunctionSupport();
    /// All false when p is null.
    explicit OmsiFunctionSupport(const omsitypes20__FunctionSupport *p);

    void print() const;

    bool usageSupported_ = false;
    bool backupSupported_ = false;
    bool partialBackupSupported_ = false;
    bool recoverySupported_ = false;
    bool settingsSupported_ = false;
    bool selftestSupported_ = false;
};
