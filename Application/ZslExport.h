#pragma once
// What a host links against is marked with ZSL_EXPORT: the facade, the callback object, the
// phone service and its record, the records and the exceptions. Everything else in the library
// is hidden (the library is built with hidden visibility by default).
#include <QtGlobal>

#if defined(ZSL_HANDLER_BUILD)
#define ZSL_EXPORT Q_DECL_EXPORT
#else
#define ZSL_EXPORT Q_DECL_IMPORT
#endif
