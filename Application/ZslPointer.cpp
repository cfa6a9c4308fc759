#include "ZslPointer.h"

#include "DebugTraceScope.h"
#include "RuntimeTypeName.h"

namespace ZslPointerDetail {

void nullAccess(const std::type_info &type, int line)
{
    // As a member of the class template in its header: every object it watches is a class.
    static constexpr auto file = ::ZslTraceNames::fileForm("Application/ZslPointer.h");
    const QString function = QStringLiteral("ZslPointer<class %1>::operator ->").arg(runtimeTypeName(type));
    CDebugInfo::PrintDebug(s_loggerPluginId, CDebugInfo::eError, line, QString::fromUtf8(file.data),
                           QStringLiteral("Pointer to object is null"), function);
    throw ZslNullPointerException();
}

} // namespace ZslPointerDetail
