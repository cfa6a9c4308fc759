#include "CraftedMessages.h"

#include "SoapTestContext.h"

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

// As many names as the limit allows with the envelope's, then the smallest elements there are.
std::string namesThenEmptyElements(const std::string &element, const std::string &content, std::size_t bytes)
{
    std::string names;
    for (std::size_t i = 0; i < 40; ++i)
        names += numbered(" a", i, "=\"\"");
    return around(element, names, content, bytes,
                  [](std::size_t room) { return repeated(room, [](std::size_t) { return std::string("<x/>"); }); });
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

const std::vector<Shape> shapes = {
    {"attributes on one element", attributesOnOneElement},
    {"namespace declarations on one element", declarationsOnOneElement},
    {"a new attribute name on each element", newNameOnEachElement},
    {"attribute names, then empty elements", namesThenEmptyElements},
    {"prefixes declared again at every level", prefixesDeclaredAtEveryLevel},
};

} // namespace

const std::vector<Shape> &costly()
{
    return shapes;
}

std::string legitimate(const std::string &element, const std::string &content, const std::string &list, int items)
{
    std::string declarations;
    for (int i = 0; i < 14; ++i)
        declarations += numbered(" xmlns:ns", std::size_t(i), "=\"urn:peer-namespace\"");
    std::string body = "<" + element + declarations + ">" + content + "<" + list
                       + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[" + std::to_string(items) + "]\">";
    for (int i = 0; i < items; ++i)
        body += numbered("<item xsi:type=\"xsd:string\">file-", std::size_t(i), "</item>");
    return SoapTestContext::envelope(body + "</" + list + "></" + element + ">");
}

} // namespace CraftedMessages
