#pragma once
// A failure that the service layer reported through an action-failed callback: its result code
// and its description, read into pairs of handler codes and texts.
#include "ZslExport.h"
#include "Exceptions/ZsuException.h"

class ZSL_EXPORT FailureException : public ZsuException
{
public:
    /// The description is a list of parts separated by "|", each optionally starting with the
    /// service layer's code in parentheses: "(21018)Text|Text". The last part becomes the bottom
    /// pair (with `code` when it has no code of its own), the first part the top pair. Code 0
    /// with an empty description gives an empty exception.
    FailureException(int code, const QString &description);

protected:
    [[noreturn]] void raise() const override;
};
