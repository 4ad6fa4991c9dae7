#pragma once
// A tolerant vCard reader (versions 2.1, 3.0 and 4.0) that turns a file's text into cards
// of properties with decoded Latin-1 values. It unfolds continuation lines, reads type
// parameters in every form (bare 2.1 words, TYPE= in any case, repeated or as lists),
// decodes QUOTED-PRINTABLE with soft line breaks and picks the charset per property.
// Interpreting the properties is left to its users (TObjvCard, TWAB). No Qt.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct VCardProperty {
    std::string name;            // upper case, group prefix removed
    std::set<std::string> types; // upper case: TYPE values and bare 2.1 parameters
    // Decoded to Latin-1 (characters beyond it become "?"), vCard escapes still in place
    // so that structured values can be split first.
    std::string rawValue;

    bool hasType(std::string_view type) const { return types.count(std::string(type)) != 0; }
    // The value with "\n", "\,", "\;" and "\\" undone.
    std::string text() const;
    // The ";"-separated components of a structured value (N, ADR, ORG), each unescaped.
    std::vector<std::string> components() const;
};

struct VCard {
    std::vector<VCardProperty> properties;

    // The first property of that name, or nullptr.
    const VCardProperty *find(std::string_view name) const;
    std::vector<const VCardProperty *> findAll(std::string_view name) const;
    // The given name and the family name of N (empty when absent).
    std::string givenName() const;
    std::string familyName() const;
    // The name the card goes by: its formatted name (FN) when not empty, else the given
    // name, a blank and the family name.
    std::string displayName() const;
};

namespace vcard {

// Bounds that keep a hostile file from costing more than a real address book would.
inline constexpr size_t kMaxCards = 100000;
inline constexpr size_t kMaxPropertiesPerCard = 2000;

// Every card between "BEGIN:VCARD" and "END:VCARD" (a card cut off by the end of the text
// is kept); lines outside cards are ignored.
std::vector<VCard> parse(std::string_view text);

// UTF-8 to the code page's bytes: characters outside it become "?". False (and nothing
// written) when the text is not valid UTF-8.
bool utf8ToAnsiStrict(std::string_view text, std::string &out);

} // namespace vcard
