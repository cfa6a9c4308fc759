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
// Each text also comes in UTF-16, as the logging library's QString arguments hold it, so that no
// log line converts it again.
#include "RuntimeTypeName.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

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

/// A text made at compile time in UTF-16; `valid` is false where the UTF-8 text it was made from
/// is not well formed, and view() is then null (QString::fromUtf8 decides what it becomes).
template <std::size_t N>
struct Utf16Text
{
    char16_t data[N] {};
    std::size_t size = 0;
    bool valid = true;

    constexpr QStringView view() const { return valid ? QStringView(data, qsizetype(size)) : QStringView(); }
};

/// The UTF-16 form of a terminated UTF-8 text.
template <std::size_t N>
constexpr Utf16Text<N> utf16(const Text<N> &text)
{
    Utf16Text<N> out {};
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return k < N ? static_cast<unsigned char>(text.data[k]) : 0u; };
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    while (i < N && text.data[i] != '\0') {
        const unsigned lead = byte(i);
        char32_t c = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
            c = char32_t(((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu));
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            c = char32_t(((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu));
            length = 3;
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                out.valid = false; // overlong, or a surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            c = char32_t(((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6)
                         | (byte(i + 3) & 0x3Fu));
            length = 4;
            if (c < 0x10000 || c > 0x10FFFF)
                out.valid = false;
        } else {
            out.valid = false;
        }
        if (!out.valid)
            return Utf16Text<N> {{}, 0, false};
        if (c >= 0x10000) {
            out.data[out.size++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out.data[out.size++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out.data[out.size++] = char16_t(c);
        }
        i += length;
    }
    return out;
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

/// A name made at run time, once, in both forms; kept for the rest of the process, so that a log
/// call made while static objects are destroyed at exit still finds it.
struct LastingName
{
    QByteArray utf8;
    QString text;
};

/// templateMember() as a LastingName.
template <typename Argument>
const LastingName &lastingTemplateMember(const char *classTemplate, const char *method)
{
    const QByteArray utf8 = templateMember<Argument>(classTemplate, method);
    return *new LastingName {utf8, QString::fromUtf8(utf8)};
}

} // namespace ZslTraceNames
