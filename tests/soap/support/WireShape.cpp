#include "WireShape.h"

#include <sstream>
#include <utility>

namespace {

// Members of the schema classes, in declaration order, with their element names as spelled.
const std::pair<const char *, const char *> kClasses[] = {
    {"omsitypes20__PhoneIdentifier", "IMEINumber:S ESNNumber:S MEID:S"},
    {"omsitypes20__PhoneInformation",
     "phoneID:P:omsitypes20__PhoneIdentifier firmwareVersion:P:omsitypes20__FirmwareVersion hardwareID:S"
     " modelName:S serialNumber:S partialBackupOptions:A:ArrayOfPartialBackupOptions"
     " supportedFunctions:P:omsitypes20__FunctionSupport modelImage:X"},
    {"omsitypes20__DeviceConnection", "deviceConnectionId:S phoneConnected:B description:S"},
    {"omsitypes20__PhoneModelInformation",
     "modelName:S connectionHardware:A:ArrayOfStrings supportedFunctions:P:omsitypes20__FunctionSupport modelImage:X"},
    {"omsitypes20__FunctionSupport",
     "usageSupported:B backupSupported:B partialbackupSupported:B recoverySupported:B settingsSupported:B"
     " selftestSupported:B"},
    {"omsitypes20__SessionParameters",
     "language:S country:S offlineMode:B proxySettings:P:omsitypes20__ProxySettings clientWebServiceURL:S"},
    {"omsitypes20__ProxySettings", "address:S port:S userName:S password:S autoConfigScript:S"},
    {"omsitypes20__FirmwareVersion", "firmwareVersionID:S version:S productConfiguration:S description:S"},
    {"omsitypes20__UpdateInformation",
     "firmwareVersions:A:ArrayOfFirmwareVersions defaultFirmwareVersionID:S firmwareUpdateRecommended:I"
     " highLevelUpdateSupported:B"},
    {"omsitypes20__PartialBackupOption", "optionID:S default:B description:S"},
    {"ct1__ZslUserGroup", "Name:S ZolUrl:S DorvaUrl:S AuthenticationNeeded:L"},
    {"ct1__ZslExtendedPhoneInfo",
     "PSN:S AutomaticCustomerWarrantyDateCode:S PRIVersion:S PRLVersion:S ERIVersion:S NumberOfNAMs:L"
     " ERISupported:L PRLSupported:L"},
    {"ct1__ZslSettingsFile", "settingsType:S settingsFilePathName:S"},
    {"ct1__ZslVariantPackageInfo",
     "strSwVersion:S strReleaseVersion:S strProductCode:S strVariantPackageDescription:S lDorvaReleaseId:L"
     " lDorvaVariantPackageId:L"},
};

// The SOAP-encoded arrays: item type name and item class (none for strings).
const char *const kArrays[][3] = {
    {"ArrayOfStrings", "xsd:string", ""},
    {"ArrayOfPhoneModelInformation", "omsitypes20:PhoneModelInformation", "omsitypes20__PhoneModelInformation"},
    {"ArrayOfDeviceConnections", "omsitypes20:DeviceConnection", "omsitypes20__DeviceConnection"},
    {"ArrayOfFirmwareVersions", "omsitypes20:FirmwareVersion", "omsitypes20__FirmwareVersion"},
    {"ArrayOfPartialBackupOptions", "omsitypes20:PartialBackupOption", "omsitypes20__PartialBackupOption"},
    {"ZslArrayOfStrings", "xsd:string", ""},
    {"ZslArrayOfUserGroups", "ct1:ZslUserGroup", "ct1__ZslUserGroup"},
    {"ZslArrayOfSettingsFiles", "ct1:ZslSettingsFile", "ct1__ZslSettingsFile"},
    {"ZslArrayOfVariantPackageInfo", "ct1:ZslVariantPackageInfo", "ct1__ZslVariantPackageInfo"},
};

const char *const *findArray(const std::string &name)
{
    for (const auto &row : kArrays)
        if (name == row[0])
            return row;
    return nullptr;
}

std::string items(const std::string &arrayClass, WireShape::Form form)
{
    const std::string itemClass = WireShape::arrayItemClass(arrayClass);
    const bool written = form == WireShape::Form::Written;
    const std::string name = written ? "item" : "e";
    std::string s;
    if (itemClass.empty()) {
        // Two strings, the second empty: an empty item is still an element.
        s += "<" + name + ">item-1 \xc3\xa4</" + name + ">";
        s += written ? "<item/>" : "<e></e>";
        return s;
    }
    const WireShape::Order order = written ? WireShape::Order::Declared : WireShape::Order::Reversed;
    for (int i = 0; i < 2; ++i)
        s += "<" + name + ">" + WireShape::members(WireShape::classMembers(itemClass), form, order) + "</" + name + ">";
    return s;
}

} // namespace

std::vector<WireShape::Member> WireShape::parse(const std::string &memberList)
{
    std::vector<Member> out;
    std::istringstream in(memberList);
    std::string token;
    while (in >> token) {
        Member m;
        const auto first = token.find(':');
        m.name = token.substr(0, first);
        m.kind = token.at(first + 1);
        const auto second = token.find(':', first + 1);
        if (second != std::string::npos)
            m.type = token.substr(second + 1);
        m.index = int(out.size()) + 1;
        out.push_back(m);
    }
    return out;
}

std::string WireShape::sampleText(const Member &m)
{
    // UTF-8 passes unchanged; the characters that XML escapes are tested on their own.
    return m.name + "-" + std::to_string(m.index) + " \xc3\xa4";
}

int WireShape::sampleNumber(const Member &m)
{
    return 100 + m.index;
}

std::string WireShape::member(const Member &m, Form form, const std::string &elementName)
{
    const std::string &n = elementName.empty() ? m.name : elementName;
    const auto wrap = [&n](const std::string &content, const std::string &attributes = std::string()) {
        return "<" + n + attributes + ">" + content + "</" + n + ">";
    };
    const std::string number = std::to_string(sampleNumber(m));
    switch (m.kind) {
    case 'S':
        return form == Form::Default ? "<" + n + "/>" : wrap(sampleText(m));
    case 'I':
        return form == Form::Default ? wrap("0") : form == Form::Sent ? wrap(" " + number + " ") : wrap(number);
    case 'L':
        // Sent with its schema type: a member declared xsd:int refuses it.
        return form == Form::Default ? wrap("0")
               : form == Form::Sent  ? wrap(" " + number + " ", " xsi:type=\"xsd:long\"")
                                     : wrap(number);
    case 'B':
        return form == Form::Default ? wrap("false") : form == Form::Sent ? wrap(" 1 ") : wrap("true");
    case 'X':
        // "ABC"; whitespace inside base64 text is not part of the data.
        return form == Form::Default ? wrap("") : form == Form::Sent ? wrap("QU\nJD") : wrap("QUJD");
    case 'P':
        if (form == Form::Default)
            return std::string();
        return wrap(members(classMembers(m.type), form, form == Form::Sent ? Order::Reversed : Order::Declared));
    case 'A':
        if (form == Form::Default)
            return std::string();
        return array(n, m.type, form);
    }
    return std::string();
}

std::string WireShape::members(const std::string &memberList, Form form, Order order)
{
    std::vector<Member> list = parse(memberList);
    std::string s;
    if (order == Order::Reversed)
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            s += member(*it, form);
    else
        for (const Member &m : list)
            s += member(m, form, order == Order::Positional ? "p" + std::to_string(m.index) : std::string());
    return s;
}

std::string WireShape::element(const std::string &tag, const std::string &memberList, Form form, Order order,
                               const std::string &attributes)
{
    return "<" + tag + attributes + ">" + members(memberList, form, order) + "</" + tag + ">";
}

std::string WireShape::array(const std::string &tag, const std::string &arrayClass, Form form)
{
    const std::string type = arrayItemType(arrayClass) + "[2]";
    if (form == Form::Default)
        return "<" + tag + "></" + tag + ">";
    const std::string attributes = form == Form::Written
        ? " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + type + "\""
        : " SOAP-ENC:arrayType=\"" + type + "\"";
    return "<" + tag + attributes + ">" + items(arrayClass, form) + "</" + tag + ">";
}

std::string WireShape::classMembers(const std::string &className)
{
    for (const auto &row : kClasses)
        if (className == row.first)
            return row.second;
    return std::string();
}

std::vector<std::string> WireShape::classNames()
{
    std::vector<std::string> out;
    for (const auto &row : kClasses)
        out.emplace_back(row.first);
    return out;
}

std::vector<std::string> WireShape::arrayNames()
{
    std::vector<std::string> out;
    for (const auto &row : kArrays)
        out.emplace_back(row[0]);
    return out;
}

std::string WireShape::arrayItemType(const std::string &arrayClass)
{
    const char *const *row = findArray(arrayClass);
    return row ? row[1] : std::string();
}

std::string WireShape::arrayItemClass(const std::string &arrayClass)
{
    const char *const *row = findArray(arrayClass);
    return row ? row[2] : std::string();
}

std::string WireShape::qualifiedName(const std::string &generatedName)
{
    const auto pos = generatedName.find("__");
    if (pos == std::string::npos)
        return generatedName;
    return generatedName.substr(0, pos) + ":" + generatedName.substr(pos + 2);
}
