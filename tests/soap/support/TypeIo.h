#pragma once
// Uniform access to the generated reader and writer of one schema class, array or message, so
// that a table of cases can run the same checks over all of them.
#include "stdsoap2.h"

#include <string>

struct TypeIo
{
    const char *name;                                            ///< generated type name
    void *(*read)(struct soap *, const char *tag);               ///< soap_get_X, allocating in the context
    void (*mark)(struct soap *, const void *);                   ///< the marking pass before writing
    int (*put)(struct soap *, const void *, const char *tag);   ///< soap_put_X with no xsi:type

    /// Reads `bodyContent` (the content of a SOAP body) as element `tag`, writes the value read
    /// into a new envelope and returns what that body then holds. On a failed read returns an
    /// empty string and the read's error in `*error` (SOAP_OK otherwise).
    std::string rewrite(const std::string &tag, const std::string &bodyContent, int *error) const;
};

// Bindings read and write a message with its element name as the tag and no xsi:type.
#define ZSL_MESSAGE_IO(T)                                                                                  \
    TypeIo                                                                                                 \
    {                                                                                                      \
        #T, [](struct soap *s, const char *tag) -> void * { return soap_get_##T(s, nullptr, tag, nullptr); }, \
            [](struct soap *s, const void *p) { soap_serialize_##T(s, static_cast<const T *>(p)); },         \
            [](struct soap *s, const void *p, const char *tag) {                                            \
                return soap_put_##T(s, static_cast<const T *>(p), tag, "");                                 \
            }                                                                                              \
    }

// Schema classes and arrays are written and read through their own virtual operations.
#define ZSL_CLASS_IO(T)                                                                                    \
    TypeIo                                                                                                 \
    {                                                                                                      \
        #T, [](struct soap *s, const char *tag) -> void * { return soap_get_##T(s, nullptr, tag, nullptr); }, \
            [](struct soap *s, const void *p) { static_cast<const T *>(p)->soap_serialize(s); },            \
            [](struct soap *s, const void *p, const char *tag) {                                            \
                return static_cast<const T *>(p)->soap_put(s, tag, "");                                     \
            }                                                                                              \
    }
