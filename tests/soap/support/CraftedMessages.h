#pragma once
// Messages made to cost a SOAP reader as much as possible per byte: many attributes or namespace
// declarations on one element, a new attribute name on every element, many names followed by
// millions of small elements, prefixes declared again at every level. Each shape fills one
// envelope up to a given size around one message element, so that the same shape serves as a
// request to a server and as the answer to a client call. Also the largest message of a
// legitimate shape, which must still read. For the tests, the benchmark and the fuzz seeds.
#include <cstddef>
#include <string>
#include <vector>

namespace CraftedMessages {

struct Shape
{
    const char *name;
    /// The envelope, at most `bytes` long, whose Body holds `element` (a qualified name such as
    /// "dwe1:LoginResult") with `content` (its well-formed children) and the crafted part.
    std::string (*envelope)(const std::string &element, const std::string &content, std::size_t bytes);
};

/// The costly shapes.
const std::vector<Shape> &costly();

/// The largest legitimate message around `element`: an envelope declaring twice the namespaces
/// of the handler's table, and `content` followed by `items` typed items of a list named `list`.
std::string legitimate(const std::string &element, const std::string &content, const std::string &list, int items);

} // namespace CraftedMessages
