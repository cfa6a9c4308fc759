#pragma once
// Builds the source-file and function names that log lines carry, at compile time, from what the
// compiler gives (__FILE__ and __func__):
//  - a source file of the handler gives ".\Application\OmsiService" (the path from the
//    Application folder on, backslashes, no extension);
//  - a header gives "application\Exceptions/BadParamException" (the first folder in lower case
//    and a backslash after it, the rest as it stands, no extension);
//  - a file outside the Application folder (a test) gives its base name, as above;
//  - a member gives "Class::method", a member of a class template
//    "Template<class Argument>::method".
#include "RuntimeTypeName.h"

#include <QByteArray>

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace ZslTraceNames {

/// A fixed-size text made at compile time; `data` is always terminated.
template <std::size_t N>
struct Text
{
    char data[N] {};
};

constexpr bool isHeaderExtension(const char *path, std::size_t dot, std::size_t end)
{
    // ".h", ".hpp", ".hh", ".hxx"
    return dot < end && end - dot >= 2 && path[dot + 1] == 'h'
           && (end - dot == 2
               || (end - dot == 4
                   && ((path[dot + 2] == 'p' && path[dot + 3] == 'p')
                       || (path[dot + 2] == 'h' && path[dot + 3] == 'h')
                       || (path[dot + 2] == 'x' && path[dot + 3] == 'x'))));
}

/// Writes the log form of a source path (length characters) to out, which must hold
/// length + 3 characters; returns the length written, without the terminating zero.
constexpr std::size_t convertFile(const char *path, std::size_t length, char *out)
{
    constexpr char root[] = "Application/";
    constexpr std::size_t rootLength = sizeof(root) - 1;

    // Where the name starts: the last "Application/" folder, else the base name.
    std::size_t start = 0;
    bool inRoot = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            if (!inRoot)
                start = i + 1;
        }
        if (i == 0 || path[i - 1] == '/' || path[i - 1] == '\\') {
            bool match = i + rootLength <= length;
            for (std::size_t k = 0; match && k < rootLength; ++k)
                match = path[i + k] == root[k] || (k == rootLength - 1 && path[i + k] == '\\');
            if (match) {
                start = i;
                inRoot = true;
            }
        }
    }
    // Where it ends: before the extension of the last component.
    std::size_t end = length;
    for (std::size_t i = length; i > start; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\')
            break;
        if (path[i - 1] == '.') {
            end = i - 1;
            break;
        }
    }
    const bool header = isHeaderExtension(path, end, length);

    bool inFolder = false; // the name has a folder part, whose first folder a header lower-cases
    for (std::size_t i = start; i < end; ++i)
        inFolder = inFolder || path[i] == '/' || path[i] == '\\';

    std::size_t n = 0;
    if (!header) {
        out[n++] = '.';
        out[n++] = '\\';
    }
    for (std::size_t i = start; i < end; ++i) {
        char c = path[i];
        const bool separator = c == '/' || c == '\\';
        if (!header) {
            if (separator)
                c = '\\';
        } else if (inFolder) {
            if (separator) {
                c = '\\';
                inFolder = false; // past the first folder: the rest stays as it is
            } else if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return n;
}

template <std::size_t N>
constexpr Text<N + 2> fileForm(const char (&path)[N])
{
    Text<N + 2> text {};
    convertFile(path, N - 1, text.data);
    return text;
}

/// "Class::method".
template <std::size_t A, std::size_t B>
constexpr Text<A + B + 1> qualified(const char (&className)[A], const char (&method)[B])
{
    Text<A + B + 1> text {};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < A; ++i)
        text.data[n++] = className[i];
    text.data[n++] = ':';
    text.data[n++] = ':';
    for (std::size_t i = 0; i + 1 < B; ++i)
        text.data[n++] = method[i];
    text.data[n] = '\0';
    return text;
}

/// Whether Type is ClassTemplate<First, ...> (for the check of ZSL_TRACE_TEMPLATE).
template <template <class...> class ClassTemplate, class First, class Type>
struct IsInstanceWithFirst : std::false_type
{
};
template <template <class...> class ClassTemplate, class First, class... Rest>
struct IsInstanceWithFirst<ClassTemplate, First, ClassTemplate<First, Rest...>> : std::true_type
{
};

/// "Template<class Argument>::method", the argument named with its kind as in "class
/// ZerloServiceLayerDownloadManager1Proxy" (a struct, too, is named "class").
template <typename Argument>
QByteArray templateMember(const char *classTemplate, const char *method)
{
    QByteArray name(classTemplate);
    name += '<';
    if constexpr (std::is_union_v<Argument>)
        name += "union ";
    else if constexpr (std::is_class_v<Argument>)
        name += "class ";
    else if constexpr (std::is_enum_v<Argument>)
        name += "enum ";
    name += runtimeTypeName(typeid(Argument)).toUtf8();
    name += ">::";
    name += method;
    return name;
}

} // namespace ZslTraceNames
