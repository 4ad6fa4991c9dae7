// The vCard model; see ObjvCard.h.
#include "contacts/phonebook/ObjvCard.h"

#include "contacts/phonebook/VCardParser.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "platform/FileIo.h"

#include <sys/stat.h>

namespace {

// A row of the kind table: a TEL type name as the parser upper-cases it, and the language key of
// the label it gives.
struct KindRow {
    std::string_view type;
    std::string_view labelKey;
};

// Tried in this order; the last row that matches wins, so VOICE beats HOME.
constexpr KindRow kKindRows[] = {
    {"HOME", LangKey::pb_phn_home}, {"MSG", LangKey::pb_phn_voicemail}, {"WORK", LangKey::pb_phn_business},
    {"PREF", LangKey::pb_phn_pri},  {"VOICE", LangKey::pb_phn_other},   {"CELL", LangKey::pb_phn_mobile},
    {"CAR", LangKey::pb_phn_car},
};

} // namespace

TObjvCard::TObjvCard(const TLangMod &lang) : m_lang(lang) {}

std::string_view TObjvCard::LabelKeyForTypes(const std::vector<std::string> &types)
{
    // The table is the outer loop, so the result follows the table's order and not the order of
    // the types: {"VOICE", "HOME"} ends at the VOICE row and gives the other label, {"CELL",
    // "VOICE"} the mobile one; no matching type leaves the key empty.
    std::string_view key;
    for (const KindRow &row : kKindRows)
        for (const std::string &type : types)
            if (type == row.type)
                key = row.labelKey;
    return key;
}

bool TObjvCard::LoadFromFile(const std::string &fileName, std::string *error)
{
    // Numbers are cleared first, so every failure below leaves none; the name and text fields are
    // cleared only once LoadFromText runs.
    ClearNumbers();
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = "not a readable file";
        return false;
    }
    // The size is checked before reading so that an oversized file gets its own message; readFile
    // is given the same cap.
    if (static_cast<size_t>(st.st_size) > kMaxFileBytes) {
        if (error)
            *error = "the file is too large";
        return false;
    }
    const auto text = platform::readFile(fileName, kMaxFileBytes);
    if (!text) {
        if (error)
            *error = "not a readable file";
        return false;
    }
    if (!LoadFromText(*text)) {
        if (error)
            *error = "the file holds no vCard";
        return false;
    }
    return true;
}

bool TObjvCard::LoadFromText(std::string_view text)
{
    ClearNumbers();
    m_name.clear();
    m_firstName.clear();
    m_lastName.clear();
    m_nickName.clear();
    m_email.clear();
    m_notes.clear();
    const std::vector<VCard> cards = vcard::parse(text);
    if (cards.empty())
        return false;
    takeCard(cards.front());
    return true;
}

void TObjvCard::takeCard(const VCard &card)
{
    m_lastName = card.familyName();
    m_firstName = card.givenName();
    m_name = card.displayName();
    if (const VCardProperty *nick = card.find("NICKNAME")) {
        // A list of nicknames, comma-separated; the first counts.
        const std::string all = nick->text();
        // With no comma, find gives npos and substr keeps the whole text; "Bob,Bobby" gives "Bob".
        m_nickName = all.substr(0, all.find(','));
    }
    if (const VCardProperty *email = card.find("EMAIL"))
        m_email = email->text();
    // Several NOTE properties are joined in file order with CRLF, the same break that text() makes
    // of an escaped "\n".
    for (const VCardProperty *note : card.findAll("NOTE")) {
        if (!m_notes.empty())
            m_notes += "\r\n";
        m_notes += note->text();
    }
    for (const VCardProperty *tel : card.findAll("TEL")) {
        std::string number = tel->text();
        // A prefix test: rfind from position 0 matches only at the start, and only these two
        // spellings are stripped.
        if (number.rfind("tel:", 0) == 0 || number.rfind("TEL:", 0) == 0)
            number.erase(0, 4); // 4.0 writes numbers as URIs
        if (number.empty())
            continue;
        const std::string_view key = LabelKeyForTypes({tel->types.begin(), tel->types.end()});
        m_numbers.push_back({key, key.empty() ? QString() : m_lang.GetText(key), std::move(number)});
    }
}

void TObjvCard::ClearNumbers() { m_numbers.clear(); }
