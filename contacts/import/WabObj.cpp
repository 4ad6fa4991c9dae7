// The address book file over vCard; see WabObj.h.
#include "contacts/import/WabObj.h"

#include "contacts/phonebook/VCardParser.h"
#include "core/text/StrUtils.h"
#include "platform/FileIo.h"

#include <stdexcept>

#include <sys/stat.h>

using namespace WabTag;

std::string TWABProps::GetProp(uint32_t tag) const
{
    // The search starts from the newest entry, so the value added last for a tag wins; a tag that
    // was never added gives an empty string.
    for (auto it = m_props.rbegin(); it != m_props.rend(); ++it)
        if (it->first == tag)
            return it->second;
    return {};
}

void TWABProps::AddProp(uint32_t tag, std::string value)
{
    // Empty values are never stored, so an empty GetProp result means the tag is not set; setOnce
    // in the constructor relies on this.
    if (!value.empty())
        m_props.emplace_back(tag, std::move(value));
}

namespace {

std::string part(const std::vector<std::string> &parts, size_t index)
{
    // A component that is missing reads as empty, which AddProp then does not store.
    return index < parts.size() ? parts[index] : std::string();
}

// A telephone's tag by its types. Fax and pager first: they are no voice numbers.
uint32_t telephoneTag(const VCardProperty &tel)
{
    // For example, TYPE=WORK,FAX gives the business fax, and TYPE=CELL,WORK gives the mobile
    // number, because CELL is checked before WORK. A number with no types gives the other number.
    const bool work = tel.hasType("WORK");
    if (tel.hasType("FAX"))
        return work ? PR_BUSINESS_FAX_NUMBER : PR_HOME_FAX_NUMBER;
    if (tel.hasType("PAGER"))
        return PR_PAGER_TELEPHONE_NUMBER;
    if (tel.hasType("CELL"))
        return PR_MOBILE_TELEPHONE_NUMBER;
    if (tel.hasType("CAR"))
        return PR_CAR_TELEPHONE_NUMBER;
    if (work)
        return PR_BUSINESS_TELEPHONE_NUMBER;
    if (tel.hasType("HOME"))
        return PR_HOME_TELEPHONE_NUMBER;
    if (tel.hasType("PREF"))
        return PR_PRIMARY_TELEPHONE_NUMBER;
    return PR_OTHER_TELEPHONE_NUMBER;
}

} // namespace

TWABContact::TWABContact(const VCard &card)
{
    // The first value of a tag counts: later properties of the same kind are extras.
    auto setOnce = [this](uint32_t tag, std::string value) {
        // Because empty values are never stored, an empty earlier value does not block a later
        // non-empty one.
        if (GetProp(tag).empty())
            AddProp(tag, std::move(value));
    };
    // A card without a formatted name goes by the name the number chooser gives it, so
    // that the entry has a display name; a card without any name stays without.
    if (const std::string name = card.displayName(); !TrimText(name).empty())
        setOnce(PR_DISPLAY_NAME, name);
    if (const VCardProperty *n = card.find("N")) {
        // Components 0 to 2 of N are the family, given and additional names.
        const auto parts = n->components();
        setOnce(PR_SURNAME, part(parts, 0));
        setOnce(PR_GIVEN_NAME, part(parts, 1));
        setOnce(PR_MIDDLE_NAME, part(parts, 2));
    }
    if (const VCardProperty *nick = card.find("NICKNAME")) {
        const std::string all = nick->text();
        // Only the text before the first comma is kept; "Bob,Bobby" gives "Bob".
        setOnce(PR_NICKNAME, all.substr(0, all.find(',')));
    }
    if (const VCardProperty *email = card.find("EMAIL"))
        setOnce(PR_EMAIL_ADDRESS, email->text());
    for (const VCardProperty *url : card.findAll("URL"))
        setOnce(url->hasType("WORK") ? PR_BUSINESS_HOME_PAGE : PR_PERSONAL_HOME_PAGE, url->text());
    for (const VCardProperty *adr : card.findAll("ADR")) {
        // Components 2 to 6 are street, locality, region, postal code and country; the first two
        // are not used.
        const auto parts = adr->components();
        if (adr->hasType("WORK")) {
            setOnce(PR_STREET_ADDRESS, part(parts, 2));
            setOnce(PR_LOCALITY, part(parts, 3));
            setOnce(PR_STATE_OR_PROVINCE, part(parts, 4));
            setOnce(PR_POSTAL_CODE, part(parts, 5));
            setOnce(PR_COUNTRY, part(parts, 6));
        } else {
            setOnce(PR_HOME_ADDRESS_STREET, part(parts, 2));
            setOnce(PR_HOME_ADDRESS_CITY, part(parts, 3));
            setOnce(PR_HOME_ADDRESS_STATE_OR_PROVINCE, part(parts, 4));
            setOnce(PR_HOME_ADDRESS_POSTAL_CODE, part(parts, 5));
            setOnce(PR_HOME_ADDRESS_COUNTRY, part(parts, 6));
        }
    }
    for (const VCardProperty *tel : card.findAll("TEL")) {
        std::string number = tel->text();
        // A number written in "tel:" URI form loses its prefix, and a number that ends up empty is
        // skipped.
        if (number.rfind("tel:", 0) == 0)
            number.erase(0, 4);
        if (number.empty())
            continue;
        uint32_t tag = telephoneTag(*tel);
        // A second home number goes to the second home slot. A third one hits that taken slot and
        // setOnce drops it.
        if (tag == PR_HOME_TELEPHONE_NUMBER && !GetProp(tag).empty())
            tag = PR_HOME2_TELEPHONE_NUMBER;
        setOnce(tag, std::move(number));
    }
    if (const VCardProperty *org = card.find("ORG")) {
        const auto parts = org->components();
        setOnce(PR_COMPANY_NAME, part(parts, 0));
        setOnce(PR_DEPARTMENT_NAME, part(parts, 1));
    }
    if (const VCardProperty *title = card.find("TITLE"))
        setOnce(PR_TITLE, title->text());
    std::string notes;
    for (const VCardProperty *note : card.findAll("NOTE"))
        notes += (notes.empty() ? "" : "\r\n") + note->text();
    setOnce(PR_COMMENT, notes);
}

TWAB::TWAB(const std::string &path)
{
    struct stat st;
    // These failures throw std::runtime_error, which the scan thread reports through sourceFailed.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Address book " + path + " is not a readable file");
    if (static_cast<size_t>(st.st_size) > kMaxFileBytes)
        throw std::runtime_error("Address book " + path + " is too large");
    const auto text = platform::readFile(path, kMaxFileBytes);
    if (!text)
        throw std::runtime_error("Address book " + path + " cannot be read");
    // Each parsed card becomes one contact, in file order.
    for (const VCard &card : vcard::parse(*text))
        m_contacts.push_back(std::make_unique<TWABContact>(card));
}
