#pragma once
// Text from the generated SOAP layer (standard strings of UTF-8 bytes) as Qt text.
#include <QString>

#include <string>

inline QString wireText(const std::string &value)
{
    return QString::fromStdString(value);
}
