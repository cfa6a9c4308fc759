#include "ZslLoadException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

#include <QObject>

static_assert(int(ZslLoadException::Load) == int(FailureCodes::Loader::Load)
                  && int(ZslLoadException::Unload) == int(FailureCodes::Loader::Unload)
                  && int(ZslLoadException::GetReferenceCount) == int(FailureCodes::Loader::GetReferenceCount),
              "the actions are the loader calls of the code table");

ZslLoadException::ZslLoadException(const QString &message)
    : ZsuException(FailureCodes::LoaderFailureText, message)
{
    ZSL_TRACE(ZslLoadException);
}

ZslLoadException::ZslLoadException(long code, Action action)
{
    ZSL_TRACE(ZslLoadException);
    const FailureCodes::LoaderFailure *entry = FailureCodes::loaderFailure(action, code);
    if (!entry)
        return;
    QString text = QObject::tr(entry->text);
    if (entry->result == FailureCodes::AnyOtherResult)
        text = text.arg(QString::number(code));
    setData(entry->handler, text, true);
}

void ZslLoadException::raise() const
{
    throw *this;
}
