#pragma once
// The wire shape of the schema: for each schema class its members in declaration order, with
// their element names and kinds, and for each SOAP-encoded array its item type. From a member
// list it builds the XML of an element in three forms: as our writer must write it, as a peer
// may equally send it (any member order or other spellings of the same values), and as the
// defaults write it. Tests read the second form and hold what is written back against the first.
//
// A member list is a blank-separated list of "name:kind", kind being
//   S string, I xsd:int, L xsd:long (32 bits), B boolean, X base64 data,
//   P:Class pointer to a schema class, A:Array pointer to a SOAP-encoded array.
#include <string>
#include <vector>

class WireShape
{
public:
    enum class Form {
        Written, ///< exactly what the generated writer produces for the sample values
        Sent,    ///< the same values as another sender may spell them
        Default  ///< what a value holding only defaults writes
    };
    enum class Order {
        Declared,  ///< members in declaration order
        Reversed,  ///< members in reverse order (read by name, this must not matter)
        Positional ///< declaration order, but each member element renamed "p1", "p2", ...
    };

    struct Member
    {
        std::string name;
        char kind = 'S';
        std::string type; ///< class or array name for kinds P and A
        int index = 0;    ///< 1-based position in its list
    };

    static std::vector<Member> parse(const std::string &memberList);

    /// Element `tag` with the members of `memberList`.
    static std::string element(const std::string &tag, const std::string &memberList, Form form,
                               Order order = Order::Declared, const std::string &attributes = std::string());
    /// Element `tag` holding the SOAP-encoded array `arrayClass` (two sample items).
    static std::string array(const std::string &tag, const std::string &arrayClass, Form form);
    /// The members of `memberList`, one element each (none for an absent member).
    static std::string members(const std::string &memberList, Form form, Order order = Order::Declared);
    /// One member as it stands in the message.
    static std::string member(const Member &m, Form form, const std::string &elementName = std::string());

    /// Member list of a schema class ("omsitypes20__PhoneIdentifier"); empty if unknown.
    static std::string classMembers(const std::string &className);
    /// Names of the 14 structure classes and of the 9 arrays, in declaration order.
    static std::vector<std::string> classNames();
    static std::vector<std::string> arrayNames();
    /// Item type name of an array ("xsd:string") and its item class (empty for strings).
    static std::string arrayItemType(const std::string &arrayClass);
    static std::string arrayItemClass(const std::string &arrayClass);
    /// "omsitypes20__PhoneIdentifier" -> "omsitypes20:PhoneIdentifier".
    static std::string qualifiedName(const std::string &generatedName);

    /// The sample text of a string member, and the sample number of a number member.
    static std::string sampleText(const Member &m);
    static int sampleNumber(const Member &m);
};
