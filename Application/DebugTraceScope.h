#pragma once
// Entry and exit lines of the handler's functions, and its free log messages.
//
// The first statement of a member function is one of
//     ZSL_TRACE(OmsiService);                  // a member of a class (checked against `this`)
//     ZSL_TRACE_STATIC(ZslHandler);            // a static member
//     ZSL_TRACE_TEMPLATE(AbstractProxy, T);    // a member of a class template AbstractProxy<T, ...>
// which logs the entry at once and the exit when the function is left, by return or by an
// exception, both with the line of that statement, the file in the log's form
// (".\Application\OmsiService", or "application\Exceptions/BadParamException" in a header) and
// the function as "OmsiService::getPhoneInfo" (see TraceNames.h). After it, in the same function,
//     ZSL_LOG_INFO(text);  ZSL_LOG_WARNING(text);  ZSL_LOG_ERROR(text);
// write one free message (level 1, 2 or 4) with the line of the ZSL_LOG_* statement.
#include "TraceNames.h"

#include "CDebugInfo.h"

#include <QString>
#include <QStringView>

#include <type_traits>

/// The plug-in id that the logging library gave the handler at load (0 before).
extern int s_loggerPluginId;

class DebugTraceScope
{
public:
    /// Texts in UTF-8, converted once, here.
    DebugTraceScope(int line, const char *file, const char *function);
    /// Texts with their UTF-16 forms made beforehand (null views: converted here), which must
    /// last as long as the process: no line converts them again.
    DebugTraceScope(int line, const char *file, QStringView fileText, const char *function,
                    QStringView functionText);
    DebugTraceScope(int line, const char *file, QStringView fileText, const char *function,
                    const QString &functionText);
    ~DebugTraceScope();
    DebugTraceScope(const DebugTraceScope &) = delete;
    DebugTraceScope &operator=(const DebugTraceScope &) = delete;

    // Static texts; the object only points at them.
    const int line;
    const char *const file;
    const char *const function;

    /// The same two texts as the logging library takes them.
    const QString &fileText() const { return fileText_; }
    const QString &functionText() const { return functionText_; }

    /// A free message of this scope's function, at the scope's own line (for helpers that log
    /// on behalf of the function that opened the scope).
    void log(CDebugInfo::eDebugType level, const QString &message) const;

private:
    const QString fileText_;
    const QString functionText_;
};

// The texts of a trace site, made at compile time in both forms (TraceNames.h).
#define ZSL_TRACE_FILE_TEXTS_                                                                      \
    static constexpr auto zslTraceFile_ = ::ZslTraceNames::fileForm(__FILE__);                     \
    static constexpr auto zslTraceFile16_ = ::ZslTraceNames::utf16(zslTraceFile_)

#define ZSL_TRACE_STATIC(ClassName)                                                                \
    ZSL_TRACE_FILE_TEXTS_;                                                                         \
    static constexpr auto zslTraceFunction_ = ::ZslTraceNames::qualified(#ClassName, __func__);    \
    static constexpr auto zslTraceFunction16_ = ::ZslTraceNames::utf16(zslTraceFunction_);         \
    const DebugTraceScope zslTrace_(__LINE__, zslTraceFile_.data, zslTraceFile16_.view(),          \
                                    zslTraceFunction_.data, zslTraceFunction16_.view())

#define ZSL_TRACE(ClassName)                                                                       \
    static_assert(std::is_same_v<ClassName, std::remove_cv_t<std::remove_pointer_t<decltype(this)>>>, \
                  "ZSL_TRACE names another class than the one this member belongs to");           \
    ZSL_TRACE_STATIC(ClassName)

// For a member declared in a public header but defined in a source, so that the header carries
// nothing of the library's internals: its lines name the header (given from the Application
// folder, "Exceptions/BadParamException.h"), as for a member defined there.
#define ZSL_TRACE_FOR_HEADER(ClassName, header)                                                    \
    static_assert(std::is_same_v<ClassName, std::remove_cv_t<std::remove_pointer_t<decltype(this)>>>, \
                  "ZSL_TRACE_FOR_HEADER names another class than the one this member belongs to"); \
    static constexpr auto zslTraceFile_ = ::ZslTraceNames::fileForm("Application/" header);        \
    static constexpr auto zslTraceFunction_ = ::ZslTraceNames::qualified(#ClassName, __func__);    \
    const DebugTraceScope zslTrace_(__LINE__, zslTraceFile_.data, zslTraceFunction_.data)

#define ZSL_TRACE_TEMPLATE(ClassTemplate, Argument)                                                \
    static_assert(::ZslTraceNames::IsInstanceWithFirst<                                            \
                      ClassTemplate, Argument, std::remove_cv_t<std::remove_pointer_t<decltype(this)>>>::value, \
                  "ZSL_TRACE_TEMPLATE names another class than the one this member belongs to");  \
    ZSL_TRACE_FILE_TEXTS_;                                                                         \
    static const ::ZslTraceNames::LastingName &zslTraceFunction_ =                                 \
        ::ZslTraceNames::lastingTemplateMember<Argument>(#ClassTemplate, __func__);                \
    const DebugTraceScope zslTrace_(__LINE__, zslTraceFile_.data, zslTraceFile16_.view(),          \
                                    zslTraceFunction_.utf8.constData(), zslTraceFunction_.text)

#define ZSL_LOG(level, message)                                                                    \
    CDebugInfo::PrintDebug(s_loggerPluginId, level, __LINE__, zslTrace_.fileText(), (message),     \
                           zslTrace_.functionText())

#define ZSL_LOG_INFO(message) ZSL_LOG(CDebugInfo::eInformation, message)
#define ZSL_LOG_WARNING(message) ZSL_LOG(CDebugInfo::eWarning, message)
#define ZSL_LOG_ERROR(message) ZSL_LOG(CDebugInfo::eError, message)
