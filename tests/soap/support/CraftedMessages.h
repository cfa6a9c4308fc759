#pragma once
// Messages made to cost a SOAP reader as much as possible per byte: many attributes or namespace
// declarations on one element, a new attribute name on every element, many names (or names and
// declarations) followed by millions of small elements, prefixes declared again at every level,
// every name again (without a value) on every element. Each shape fills one envelope up to a
// given size around one message element, so that the same shape serves as a request to a server
// and as the answer to a client call. Also the largest messages of a legitimate shape, which must
// still read. For the tests, the benchmark and the fuzz seeds.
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
    /// What the fault of a message of this shape at the largest size says: the limit that it runs
    /// into first.
    const char *limit;
};

/// The costly shapes.
const std::vector<Shape> &costly();

/// The densest legitimate message of up to `bytes`: a callback with a listing of variant packages
/// as a gSOAP peer writes it (every member an element of its own, an empty one as `<member/>`), or
/// with every element `typed` (xsi:type), as other peers write it, under an envelope that declares
/// the peer's whole namespace table (as many declarations as the limit lets in). Package i has the
/// software version "V i" and the release id i.
std::string densestCallback(std::size_t bytes, bool typed);

/// The largest legitimate answer of up to `bytes`: the port manager's list of service URLs (the
/// only list an answer to the handler's calls holds), at the count limit, each URL as long as the
/// size allows, under the same envelope. URL i starts "http://127.0.0.1:4714/service-i/".
std::string largestAnswer(std::size_t bytes);

} // namespace CraftedMessages
