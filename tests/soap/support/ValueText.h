#pragma once
// One form for every value that crosses the SOAP layer in a test, in two renderings made from one
// description per type: a line of text, so that the arguments a test sends and the ones a server
// or handler receives can be compared whole, and JSON by the wire names of the fields, so that a
// test can look at one field. Structures show the fields that tell two values apart, nested
// structures included; a null pointer is "(null)" (JSON null). Binary data is shown as base64.
#include "soapH.h"

#include <QJsonValue>
#include <QString>

#include <string>

namespace ValueText {

struct Value
{
    QString text;
    QJsonValue json;
};

Value value(const std::string &v);
Value value(int v);
Value value(bool v);
Value value(const xsd__base64Binary &v);
/// No pointer type without its own form: it would otherwise be shown as a boolean.
template <class T> Value value(const T *v) = delete;
Value value(const omsitypes20__FirmwareVersion *v);
Value value(const omsitypes20__FunctionSupport *v);
Value value(const omsitypes20__PartialBackupOption *v);
Value value(const omsitypes20__ProxySettings *v);
Value value(const ct1__ZslUserGroup *v);
Value value(const ct1__ZslVariantPackageInfo *v);
Value value(const omsitypes20__PhoneIdentifier *v);
Value value(const omsitypes20__SessionParameters *v);
Value value(const omsitypes20__DeviceConnection *v);
Value value(const omsitypes20__PhoneModelInformation *v);
Value value(const omsitypes20__PhoneInformation *v);
Value value(const omsitypes20__UpdateInformation *v);
Value value(const ct1__ZslSettingsFile *v);
Value value(const ct1__ZslExtendedPhoneInfo *v);
Value value(const ArrayOfStrings *v);
Value value(const ArrayOfPhoneModelInformation *v);
Value value(const ArrayOfDeviceConnections *v);
Value value(const ZslArrayOfStrings *v);
Value value(const ZslArrayOfUserGroups *v);
Value value(const ZslArrayOfVariantPackageInfo *v);

/// The value as one line of text.
template <class T> QString text(const T &v)
{
    return value(v).text;
}

/// The value as JSON: an object by field names for a structure, an array for an array.
template <class T> QJsonValue json(const T &v)
{
    return value(v).json;
}

} // namespace ValueText
