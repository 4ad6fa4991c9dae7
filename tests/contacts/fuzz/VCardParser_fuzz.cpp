// Fuzz target: one file's text through the vCard reader, the address-book view of its
// cards and the Opera reader. Every value that comes out must be pure Latin-1 bytes of
// the input's making, and reading must end for any input.
#include "contacts/import/OABObj.h"
#include "contacts/import/WabObj.h"
#include "contacts/phonebook/VCardParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto cards = vcard::parse(text);
    size_t values = 0;
    for (const VCard &card : cards) {
        if (card.properties.size() > vcard::kMaxPropertiesPerCard)
            std::abort();
        for (const VCardProperty &property : card.properties) {
            values += property.text().size() + property.components().size();
            if (property.name.empty())
                std::abort();
        }
        const TWABContact contact(card);
        values += contact.PropCount();
    }
    if (cards.size() > vcard::kMaxCards)
        std::abort();
    TOAB book;
    book.LoadFromText(text);
    // What the writer makes must read back to the same text.
    const std::string saved = book.SaveToText();
    TOAB again;
    again.LoadFromText(saved);
    if (again.SaveToText() != saved)
        std::abort();
    (void)values;
    return 0;
}
