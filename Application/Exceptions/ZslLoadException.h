#pragma once
// A failure of the service layer's loader library: its result while starting or stopping the
// service layer or reading its reference count, as a handler code and text.
#include "ZslExport.h"
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT ZslLoadException : public ZsuException
{
public:
    enum Action {
        Load = 0,
        Unload = 1,
        GetReferenceCount = 2
    };

    /// (9, message): a loader failure given as text.
    explicit ZslLoadException(const QString &message);
    /// One pair for the loader's result in that action; none for an action outside the three.
    ZslLoadException(long code, Action action);
    ZslLoadException(const ZslLoadException &other) = default;
    ZslLoadException &operator=(const ZslLoadException &other) = default;
    ~ZslLoadException() override = default;

protected:
    [[noreturn]] void raise() const override;
};
