#include "CraftedMessages.h"

#include "SoapContextSetup.h"
#include "SoapTestContext.h"

#include <algorithm>
#include <functional>

namespace CraftedMessages {

namespace {

// Repeats unit(i) for i = 0, 1, ... while the text stays within `bytes`.
template <class Unit> std::string repeated(std::size_t bytes, Unit unit)
{
    std::string text;
    for (std::size_t i = 0;; ++i) {
        const std::string next = unit(i);
        if (text.size() + next.size() > bytes)
            return text;
        text += next;
    }
}

std::string numbered(const char *before, std::size_t i, const char *after)
{
    return before + std::to_string(i) + after;
}

// The attribute names on the envelope's start tag: its declarations (the handler's namespace
// table) and the encoding style.
std::size_t namesOnTheEnvelope()
{
    const std::string envelope = SoapTestContext::envelope("");
    const auto start = envelope.begin() + std::ptrdiff_t(envelope.find("<SOAP-ENV:Envelope"));
    return std::size_t(std::count(start, std::find(start, envelope.end(), '>'), '='));
}

std::size_t declarationsOnTheEnvelope()
{
    return namesOnTheEnvelope() - 1;
}

// An envelope around element with attributes `attributes` and children content + filler; the
// filler fills what is left of `bytes`, made by fill(room).
template <class Fill>
std::string around(const std::string &element, const std::string &attributes, const std::string &content,
                   std::size_t bytes, Fill fill)
{
    const std::string shell = SoapTestContext::envelope("<" + element + attributes + ">" + content + "@</" + element + ">");
    const std::size_t at = shell.find('@');
    const std::size_t room = bytes > shell.size() ? bytes - shell.size() + 1 : 0;
    return shell.substr(0, at) + fill(room) + shell.substr(at + 1);
}

// Attributes before the element's end: the filler goes into its start tag.
template <class Unit>
std::string onTheElement(const std::string &element, const std::string &content, std::size_t bytes, Unit unit)
{
    const std::string shell = SoapTestContext::envelope("<" + element + "@>" + content + "</" + element + ">");
    const std::size_t at = shell.find('@');
    const std::size_t room = bytes > shell.size() ? bytes - shell.size() + 1 : 0;
    return shell.substr(0, at) + repeated(room, unit) + shell.substr(at + 1);
}

std::string attributesOnOneElement(const std::string &element, const std::string &content, std::size_t bytes)
{
    return onTheElement(element, content, bytes, [](std::size_t i) { return numbered(" a", i, "=\"\""); });
}

std::string declarationsOnOneElement(const std::string &element, const std::string &content, std::size_t bytes)
{
    return onTheElement(element, content, bytes, [](std::size_t i) { return numbered(" xmlns:p", i, "=\"u\""); });
}

std::string newNameOnEachElement(const std::string &element, const std::string &content, std::size_t bytes)
{
    return around(element, "", content, bytes, [](std::size_t room) {
        return repeated(room, [](std::size_t i) { return numbered("<x a", i, "=\"\"/>"); });
    });
}

// As many names as the limit allows with the envelope's, `declarations` of them namespace
// declarations, then the smallest elements there are: each element goes over the names and over
// the declarations in scope.
std::string namesThenEmptyElements(const std::string &element, const std::string &content, std::size_t bytes,
                                   std::size_t declarations)
{
    std::string names;
    for (std::size_t i = 0; i < declarations; ++i)
        names += numbered(" xmlns:p", i, "=\"u\"");
    for (std::size_t i = declarations; i + namesOnTheEnvelope() < ZslSoap::MaxAttributeNames; ++i)
        names += numbered(" a", i, "=\"\"");
    return around(element, names, content, bytes,
                  [](std::size_t room) { return repeated(room, [](std::size_t) { return std::string("<x/>"); }); });
}

std::string attributeNamesThenEmptyElements(const std::string &element, const std::string &content, std::size_t bytes)
{
    return namesThenEmptyElements(element, content, bytes, 0);
}

// As many declarations as the limit lets in scope with the envelope's.
std::string declarationsThenEmptyElements(const std::string &element, const std::string &content, std::size_t bytes)
{
    return namesThenEmptyElements(element, content, bytes,
                                  ZslSoap::MaxNamespaceDeclarations - declarationsOnTheEnvelope());
}

// As many names as the limit allows with the envelope's, all of them, without values, on every
// element: each name is looked up where it is read, and none has the '=' of a value.
std::string sameNamesWithoutValuesOnEachElement(const std::string &element, const std::string &content,
                                                std::size_t bytes)
{
    std::string child = "<x";
    for (std::size_t i = 0; i + namesOnTheEnvelope() < ZslSoap::MaxAttributeNames; ++i)
        child += numbered(" a", i, "");
    child += "/>";
    return around(element, "", content, bytes,
                  [&child](std::size_t room) { return repeated(room, [&child](std::size_t) { return child; }); });
}

// The same prefixes declared on the element and again on each of its children, which are read one
// after the other: the declarations in scope pile up as deep as the children nest.
std::string prefixesDeclaredAtEveryLevel(const std::string &element, const std::string &content, std::size_t bytes)
{
    std::string declarations;
    for (std::size_t i = 0; i < 40; ++i)
        declarations += numbered(" xmlns:p", i, "=\"u\"");
    return around(element, declarations, content, bytes, [&declarations](std::size_t room) {
        return repeated(room, [&declarations](std::size_t) { return "<x" + declarations + "><p0:y/></x>"; });
    });
}

const char *const NamesLimit = "more attribute names than the limit";
const char *const DeclarationsLimit = "more namespace declarations in scope than the limit";
const char *const LookupsLimit = "more elements and attributes than the limit";

const std::vector<Shape> shapes = {
    {"attributes on one element", attributesOnOneElement, NamesLimit},
    {"namespace declarations on one element", declarationsOnOneElement, DeclarationsLimit},
    {"a new attribute name on each element", newNameOnEachElement, NamesLimit},
    {"attribute names, then empty elements", attributeNamesThenEmptyElements, LookupsLimit},
    {"namespace declarations and names, then empty elements", declarationsThenEmptyElements, LookupsLimit},
    {"prefixes declared again at every level", prefixesDeclaredAtEveryLevel, DeclarationsLimit},
    {"the same attribute names without values on every element", sameNamesWithoutValuesOnEachElement, LookupsLimit},
};

// An envelope that declares a peer's whole namespace table: the handler's, and as many more as the
// limit of declarations in scope lets in, as a peer that serves more interfaces writes them all on
// every envelope.
std::string withPeerNamespaceTable(const std::string &bodyContent)
{
    std::string envelope = SoapTestContext::envelope(bodyContent);
    std::string more;
    for (std::size_t i = declarationsOnTheEnvelope(); i < ZslSoap::MaxNamespaceDeclarations; ++i)
        more += numbered(" xmlns:peer", i, "=\"http://peer.example/interface/\"");
    const std::string tag = "<SOAP-ENV:Envelope";
    return envelope.insert(envelope.find(tag) + tag.size(), more);
}

// A SOAP-encoded array named `list` of items of `type`, item(i) for i = 0, 1, ... as long as the
// whole, with `before` and `after` around it, stays within `bytes` and the count within the limit.
std::string listWithin(std::size_t bytes, const std::string &before, const std::string &list, const std::string &type,
                       const std::function<std::string(std::size_t)> &item, const std::string &after)
{
    const auto array = [&list, &type](std::size_t count, const std::string &items) {
        return "<" + list + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + type + "[" + std::to_string(count)
               + "]\">" + items + "</" + list + ">";
    };
    const std::size_t shell = withPeerNamespaceTable(before + array(ZslSoap::MaxOccurs, "") + after).size();
    const std::size_t room = bytes - std::min(bytes, shell);
    std::string items;
    std::size_t count = 0;
    for (std::string next = item(0); count + 1 < ZslSoap::MaxOccurs && items.size() + next.size() <= room;
         next = item(++count))
        items += next;
    return withPeerNamespaceTable(before + array(count, items) + after);
}

} // namespace

const std::vector<Shape> &costly()
{
    return shapes;
}

std::string densestCallback(std::size_t bytes, bool typed)
{
    // A member element with `value` (an empty one as <member/>), of xsi:type `type` if typed.
    const auto member = [typed](const char *name, const char *type, const std::string &value) {
        const std::string start = std::string("<") + name + (typed ? std::string(" xsi:type=\"") + type + "\"" : "");
        return value.empty() ? start + "/>" : start + ">" + value + "</" + name + ">";
    };
    return listWithin(
        bytes, "<dwe1:GetVariantPackagesInfoResult><SessionID>s</SessionID>", "VariantPackagesInfo",
        "ct1:ZslVariantPackageInfo",
        [typed, member](std::size_t i) {
            return std::string(typed ? "<item xsi:type=\"ct1:ZslVariantPackageInfo\">" : "<item>")
                   + member("strSwVersion", "xsd:string", "V " + std::to_string(i))
                   + member("strReleaseVersion", "xsd:string", "R1") + member("strProductCode", "xsd:string", "059B")
                   + member("strVariantPackageDescription", "xsd:string", "")
                   + member("lDorvaReleaseId", "xsd:long", std::to_string(i))
                   + member("lDorvaVariantPackageId", "xsd:long", "0") + "</item>";
        },
        "<ShowNewest>1</ShowNewest></dwe1:GetVariantPackagesInfoResult>");
}

std::string largestAnswer(std::size_t bytes)
{
    // As many URLs as the count limit allows, each as long as the size then allows.
    const std::string itemTags = "<item></item>";
    const std::size_t each = bytes / ZslSoap::MaxOccurs;
    return listWithin(
        bytes, "<prt1:GetAllServicesResponse>", "ServerURLs", "xsd:string",
        [each, &itemTags](std::size_t i) {
            std::string url = "http://127.0.0.1:4714/service-" + std::to_string(i) + "/";
            if (url.size() + itemTags.size() < each)
                url.resize(each - itemTags.size(), 'x');
            return "<item>" + url + "</item>";
        },
        "</prt1:GetAllServicesResponse>");
}

} // namespace CraftedMessages
