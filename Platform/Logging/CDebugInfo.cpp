#include "CDebugInfo.h"

#include "LogSink.h"

#include <QHash>

#include <mutex>

namespace {

struct PluginRegistry
{
    std::mutex mutex;
    QHash<QString, int> ids;
};

PluginRegistry &registry()
{
    static PluginRegistry *const instance = new PluginRegistry; // outlives every caller
    return *instance;
}

} // namespace

int CDebugInfo::RegisterPluginToLogger(const QString &name)
{
    int id = 0;
    try {
        PluginRegistry &r = registry();
        {
            const std::lock_guard<std::mutex> lock(r.mutex);
            id = r.ids.value(name, 0);
            if (id == 0) {
                id = int(r.ids.size()) + 1;
                r.ids.insert(name, id);
            }
        }
        LogSink::write(LogRecord::Registration, id, 0, 0, QString(), QString(), name);
    } catch (...) {
        // Registration never fails its caller; id 0 is what an unregistered caller passes.
    }
    return id;
}

void CDebugInfo::PrintDebug(const int &pluginId, const eDebugType &level, const int &line,
                            const QString &file, const QString &message, const QString &function)
{
    LogSink::write(LogRecord::Message, pluginId, int(level), line, file, function, message);
}

void CDebugInfo::PrintDebugBegin(const int &pluginId, const int &line, const QString &file,
                                 const QString &function)
{
    LogSink::write(LogRecord::Begin, pluginId, 0, line, file, function, QString());
}

void CDebugInfo::PrintDebugEnd(const int &pluginId, const int &line, const QString &file,
                               const QString &function)
{
    LogSink::write(LogRecord::End, pluginId, 0, line, file, function, QString());
}
