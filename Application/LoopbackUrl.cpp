#include "LoopbackUrl.h"

#include "DebugTraceScope.h"
#include "LoopbackHttpUrl.h"

bool LoopbackUrl::isLoopbackHttp(const QString &url)
{
    ZSL_TRACE_STATIC(LoopbackUrl);
    return LoopbackHttpUrl::parse(url).has_value();
}
