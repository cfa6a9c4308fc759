#pragma once
// Which sink the logging library writes the handler's trace lines to, switched within one process
// so that the same exchanges can be measured with each.
#include <QString>

namespace Bench {

/// From the next record on, the records go to `path` (ZSL_LOG_FILE): a file, or "/dev/null",
/// which discards them.
void useLogSink(const QString &path);

/// The sink that discards.
inline const QString DiscardingSink = QStringLiteral("/dev/null");

} // namespace Bench
