#include "DebugTraceScope.h"

namespace {

// A text that lasts as long as the process, as a QString that points at it (no copy), or the
// UTF-8 text converted where it has no UTF-16 form.
QString lastingText(QStringView text, const char *utf8)
{
    if (text.isNull())
        return QString::fromUtf8(utf8);
    return QString::fromRawData(text.data(), text.size());
}

} // namespace

DebugTraceScope::DebugTraceScope(int line, const char *file, const char *function)
    : line(line)
    , file(file)
    , function(function)
    , fileText_(QString::fromUtf8(file))
    , functionText_(QString::fromUtf8(function))
{
    CDebugInfo::PrintDebugBegin(s_loggerPluginId, this->line, fileText_, functionText_);
}

DebugTraceScope::DebugTraceScope(int line, const char *file, QStringView fileText, const char *function,
                                 QStringView functionText)
    : line(line)
    , file(file)
    , function(function)
    , fileText_(lastingText(fileText, file))
    , functionText_(lastingText(functionText, function))
{
    CDebugInfo::PrintDebugBegin(s_loggerPluginId, this->line, fileText_, functionText_);
}

DebugTraceScope::DebugTraceScope(int line, const char *file, QStringView fileText, const char *function,
                                 const QString &functionText)
    : line(line)
    , file(file)
    , function(function)
    , fileText_(lastingText(fileText, file))
    , functionText_(functionText)
{
    CDebugInfo::PrintDebugBegin(s_loggerPluginId, this->line, fileText_, functionText_);
}

DebugTraceScope::~DebugTraceScope()
{
    // The entry's line, so that entry and exit pair up.
    CDebugInfo::PrintDebugEnd(s_loggerPluginId, line, fileText_, functionText_);
}

void DebugTraceScope::log(CDebugInfo::eDebugType level, const QString &message) const
{
    CDebugInfo::PrintDebug(s_loggerPluginId, level, line, fileText_, message, functionText_);
}
