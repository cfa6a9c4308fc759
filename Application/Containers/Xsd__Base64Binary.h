#pragma once
// The bytes of a base64 value (a model image, for instance) and the first characters of its id,
// type and options texts.
#include "ZslExport.h"
#include <QByteArray>

class xsd__base64Binary;

class ZSL_EXPORT Xsd__Base64Binary
{
public:
    Xsd__Base64Binary();
    /// As the default when p is null; otherwise a copy of p's bytes.
    explicit Xsd__Base64Binary(const xsd__base64Binary *p);
    Xsd__Base64Binary(const Xsd__Base64Binary &other);
    Xsd__Base64Binary &operator=(const Xsd__Base64Binary &other) = default;
    ~Xsd__Base64Binary();

    void print() const;

    QByteArray data_;
    char id_ = 0;
    char type_ = 0;
    char options_ = 0;
};
