// The phonebook model; see ObjPhonebook.h.
#include "contacts/phonebook/ObjPhonebook.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/Logger.h"
#include "core/text/AnsiText.h"
#include "core/text/CollateText.h"
#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "platform/Crypto.h"
#include "platform/FileIo.h"
#include "platform/XmlReader.h"

#include <QFileInfo>

#include <algorithm>

// Each phone kind has the key a number record carries, the entry field it reads, and the language
// key of its label. appendEntry makes one number record per kind in this order, and KindLabel maps
// a key back to its label.
const PhoneKind kPhoneKinds[7] = {
    {"PHONE_PRI", &WCntRec::PrimaryTelephoneNumber, LangKey::pb_phn_pri},
    {"PHONE_HOME", &WCntRec::HomeTelephoneNumber, LangKey::pb_phn_home},
    {"PHONE_HOME2", &WCntRec::Home2TelephoneNumber, LangKey::pb_phn_home2},
    {"PHONE_BUSINESS", &WCntRec::BusinessTelephoneNumber, LangKey::pb_phn_business},
    {"PHONE_CAR", &WCntRec::CarTelephoneNumber, LangKey::pb_phn_car},
    {"PHONE_OTHER", &WCntRec::OtherTelephoneNumber, LangKey::pb_phn_other},
    {"PHONE_MOBILE", &WCntRec::MobileTelephoneNumber, LangKey::pb_phn_mobile},
};

namespace {

// A tag name paired with a pointer to a string member of the record, so that reading, writing and
// joining can walk a table instead of naming each field.
struct Field {
    std::string_view name;
    std::string WCntRec::*member;
};

// The wide fields in record order: what the download reads and the fingerprint joins.
constexpr Field kWideFields[] = {
    {"FileAs", &WCntRec::FileAs},
    {"NickName", &WCntRec::NickName},
    {"FirstName", &WCntRec::FirstName},
    {"MiddleName", &WCntRec::MiddleName},
    {"LastName", &WCntRec::LastName},
    {"Email1Address", &WCntRec::Email1Address},
    {"PersonalHomePage", &WCntRec::PersonalHomePage},
    {"Birthday", &WCntRec::Birthday},
    {"HomeAddressStreet", &WCntRec::HomeAddressStreet},
    {"HomeAddressCity", &WCntRec::HomeAddressCity},
    {"HomeAddressState", &WCntRec::HomeAddressState},
    {"HomeAddressPostalCode", &WCntRec::HomeAddressPostalCode},
    {"HomeAddressCountry", &WCntRec::HomeAddressCountry},
    {"HomeTelephoneNumber", &WCntRec::HomeTelephoneNumber},
    {"HomeFaxNumber", &WCntRec::HomeFaxNumber},
    {"MobileTelephoneNumber", &WCntRec::MobileTelephoneNumber},
    {"PagerNumber", &WCntRec::PagerNumber},
    {"OtherTelephoneNumber", &WCntRec::OtherTelephoneNumber},
    {"CompanyName", &WCntRec::CompanyName},
    {"JobTitle", &WCntRec::JobTitle},
    {"Department", &WCntRec::Department},
    {"BusinessAddressStreet", &WCntRec::BusinessAddressStreet},
    {"BusinessAddressCity", &WCntRec::BusinessAddressCity},
    {"BusinessAddressPostalCode", &WCntRec::BusinessAddressPostalCode},
    {"BusinessAddressState", &WCntRec::BusinessAddressState},
    {"BusinessAddressCountry", &WCntRec::BusinessAddressCountry},
    {"BusinessTelephoneNumber", &WCntRec::BusinessTelephoneNumber},
    {"BusinessFaxNumber", &WCntRec::BusinessFaxNumber},
    {"BusinessHomePage", &WCntRec::BusinessHomePage},
    {"OfficeLocation", &WCntRec::OfficeLocation},
    {"Body", &WCntRec::Body},
};

// The 29 uploaded fields in the order the server expects them.
constexpr Field kUploadFields[] = {
    {"FirstName", &WCntRec::FirstName},
    {"MiddleName", &WCntRec::MiddleName},
    {"LastName", &WCntRec::LastName},
    {"FileAs", &WCntRec::FileAs},
    {"Email1Address", &WCntRec::Email1Address},
    {"PersonalHomePage", &WCntRec::PersonalHomePage},
    {"HomeAddressStreet", &WCntRec::HomeAddressStreet},
    {"HomeAddressPostalCode", &WCntRec::HomeAddressPostalCode},
    {"HomeAddressCountry", &WCntRec::HomeAddressCountry},
    {"HomeAddressCity", &WCntRec::HomeAddressCity},
    {"HomeAddressState", &WCntRec::HomeAddressState},
    {"HomeTelephoneNumber", &WCntRec::HomeTelephoneNumber},
    {"HomeFaxNumber", &WCntRec::HomeFaxNumber},
    {"OtherTelephoneNumber", &WCntRec::OtherTelephoneNumber},
    {"MobileTelephoneNumber", &WCntRec::MobileTelephoneNumber},
    {"PagerNumber", &WCntRec::PagerNumber},
    {"CompanyName", &WCntRec::CompanyName},
    {"JobTitle", &WCntRec::JobTitle},
    {"Department", &WCntRec::Department},
    {"BusinessAddressStreet", &WCntRec::BusinessAddressStreet},
    {"BusinessAddressCity", &WCntRec::BusinessAddressCity},
    {"BusinessAddressPostalCode", &WCntRec::BusinessAddressPostalCode},
    {"BusinessAddressState", &WCntRec::BusinessAddressState},
    {"BusinessTelephoneNumber", &WCntRec::BusinessTelephoneNumber},
    {"BusinessAddressCountry", &WCntRec::BusinessAddressCountry},
    {"BusinessFaxNumber", &WCntRec::BusinessFaxNumber},
    {"BusinessHomePage", &WCntRec::BusinessHomePage},
    {"OfficeLocation", &WCntRec::OfficeLocation},
    {"Body", &WCntRec::Body},
};

// Inside Base64 a line break cannot reach the TRANS line; these fields are memos.
bool keepsLineBreaks(std::string WCntRec::*member)
{
    // CleanForUpload turns CR and LF into spaces in every upload field except these three.
    return member == &WCntRec::Body || member == &WCntRec::HomeAddressStreet
           || member == &WCntRec::BusinessAddressStreet;
}

// A code-page text as the printable page holds it: in UTF-8, which the page declares,
// HTML-escaped; NUL characters (which a stored entry may carry) are dropped.
std::string pageText(std::string_view text)
{
    // The NUL bytes are removed from a copy before escaping and the conversion from code page to
    // UTF-8.
    std::string plain(text);
    std::erase(plain, '\0');
    return AnsiToQString(EscapeHtml(plain)).toUtf8().toStdString();
}

// Notes travel with one more Latin-1 to UTF-8 step than the other fields, as other
// clients store them. True when the text is such a step's output: every byte of 0x80 and
// up stands in a pair the step makes (C2 or C3 before a continuation byte; C1 BF for 127).
bool carriesNotesLayer(std::string_view text)
{
    // Two examples: "caf" followed by C3 A9 passes and its later step gives "caf" with E9. "caf"
    // followed by E9 fails, because E9 is not a lead the step makes. A lone C2 or C3 at the end
    // also fails. Text with no byte of 0x80 or above, the empty text included, passes.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            continue;
        if (i + 1 == text.size())
            return false;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        const bool pair = (lead == 0xC2 || lead == 0xC3) ? (next & 0xC0) == 0x80 : lead == 0xC1 && next == 0xBF;
        if (!pair)
            return false;
        ++i;
    }
    return true;
}

// This reads the named child of the tag's ATTRIBUTES child. The result is -1 when either child is
// missing or the value is not an integer that TryStrToInt accepts.
int32_t attributeInt(const TObjEventTag &tag, std::string_view name)
{
    const TObjEventTag *attributes = tag.FindChild("ATTRIBUTES");
    const TObjEventTag *value = attributes ? attributes->FindChild(name) : nullptr;
    int32_t result = -1;
    if (!value || !TryStrToInt(value->Value(), result))
        return -1;
    return result;
}

} // namespace

// The constructor hands the listener to the queue, which owns it; the destructor removes it. The
// download then arrives as a phonebook event, and loadFromEvent handles it.
TObjPhonebook::TObjPhonebook(TObjEventQue &queue, TObjTransExec &trans, const TLangMod &lang, QObject *parent)
    : QAbstractTableModel(parent), m_queue(queue), m_trans(trans), m_lang(lang)
{
    m_listener = new TObjEventListener("OBJ_PHONEBOOK");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_queue.Add(m_listener);
    // Column titles and the names of entries without one are language texts.
    connect(&m_lang, &TLangMod::languageChanged, this, [this] {
        // Only the header and the caption column hold language text. An empty model is skipped,
        // because index(-1, …) would give an invalid range.
        emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
        if (!m_entries.empty())
            emit dataChanged(index(0, kCaptionColumn), index(static_cast<int>(m_entries.size()) - 1, kCaptionColumn),
                             {Qt::DisplayRole});
    });
    // The request is made only after the listener is in the queue.
    m_trans.RequestPhonebook();
}

TObjPhonebook::~TObjPhonebook() { m_queue.Remove(m_listener); }

// FindNumber applies this to each stored number after its spaces and dashes are removed. An empty
// function leaves the numbers as they are.
void TObjPhonebook::SetDialPrefixRewrite(std::function<std::string(std::string_view)> rewrite)
{
    m_dialPrefixRewrite = std::move(rewrite);
}

void TObjPhonebook::onEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kPhonebook)
        loadFromEvent(event);
    // An editor or the import changed entries: the views read the list again.
    else if (event.Id() == EventId::kPhonebookChanged)
        FillListView();
}

// Base64 is decoded and two UTF-8 layers are undone to recover the XML. Then each child of the
// root element becomes the field of that name; names that match no field are ignored. If the root
// cannot be read, the entry holds only ID and UID.
WCntRec TObjPhonebook::DecodeEntry(std::string_view base64, int32_t id, int32_t uid)
{
    WCntRec entry;
    entry.ID = id;
    entry.UID = uid;
    // The server stores the upload's doubled UTF-8 as it came.
    const std::string xml = Utf8ToLatin1(Utf8ToLatin1(Base64ToStr(base64)));
    platform::XmlReader reader(xml);
    if (reader.next() != platform::XmlReader::Token::StartElement) {
        TLogger::Instance().Log(QStringLiteral("Phonebook"),
                                QStringLiteral("Entry %1 is not a readable document").arg(id));
        return entry;
    }
    std::vector<std::string_view> seen;
    int depth = 0;
    for (;;) {
        const auto token = reader.next();
        // depth counts open elements below the root. Only elements at depth 1 are fields; anything
        // deeper is passed over.
        if (token == platform::XmlReader::Token::StartElement) {
            ++depth;
            if (depth != 1)
                continue;
            const std::string_view name = reader.name();
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                continue; // the first of a name counts, as for every event tag
            seen.push_back(name);
            const std::string value(reader.text());
            // Table names are distinct, so at most one field takes the value.
            for (const Field &field : kWideFields) {
                if (field.name == name)
                    entry.*field.member = value;
            }
            // These three numbers are not in kWideFields, so they are read by name.
            if (name == "PrimaryTelephoneNumber")
                entry.PrimaryTelephoneNumber = value;
            else if (name == "Home2TelephoneNumber")
                entry.Home2TelephoneNumber = value;
            else if (name == "CarTelephoneNumber")
                entry.CarTelephoneNumber = value;
        } else if (token == platform::XmlReader::Token::EndElement) {
            // An end tag met at depth 0 closes the root and ends the reading. Any other token,
            // such as the end of input or a fault, also ends it.
            if (depth == 0)
                break;
            --depth;
        } else {
            break;
        }
    }
    // After a fault the entry keeps the fields read up to that point.
    if (reader.failed())
        TLogger::Instance().Log(QStringLiteral("Phonebook"),
                                QStringLiteral("Entry %1 is damaged; fields after the fault are lost").arg(id));
    // Notes stored without their extra step (by earlier versions of this client) are read
    // as they are; undoing a step they never had would turn each accented letter into 0x80.
    if (carriesNotesLayer(entry.Body))
        entry.Body = Utf8ToLatin1(entry.Body);
    // A value of at least 8 characters such as "12345678" becomes "1234-56-78", and characters
    // past the eighth are dropped. A shorter value is cleared.
    if (entry.Birthday.size() < 8)
        entry.Birthday.clear();
    else
        entry.Birthday =
            entry.Birthday.substr(0, 4) + "-" + entry.Birthday.substr(4, 2) + "-" + entry.Birthday.substr(6, 2);
    return entry;
}

// The download replaces every entry and number record in a single reset. Number IDs continue from
// m_lastNumberId, which is never reset, so a number ID is not reused across downloads.
void TObjPhonebook::loadFromEvent(const TObjEvent &event)
{
    // One reset for the whole download: nothing runs in between that could free the model.
    beginResetModel();
    m_entries.clear();
    m_numbers.clear();
    // The fingerprint cache describes the old entries, so it is dropped.
    m_serverPrints.reset();
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "ENTRY")
            continue;
        WCntRec entry = DecodeEntry(tag->Value(), attributeInt(*tag, "ID"), attributeInt(*tag, "UID"));
        // m_extras is not cleared here, so the picture file and nickname kept for an ID are put
        // back. The picture always comes from m_extras; the nickname only when the download has
        // none.
        if (auto found = m_extras.find(entry.ID); found != m_extras.end()) {
            entry.PictureFile = found->second.pictureFile;
            if (entry.NickName.empty())
                entry.NickName = found->second.nickName;
        }
        appendEntry(entry);
    }
    endResetModel();
    // The signal is for Qt views; the internal event is for queue listeners.
    emit phonebookLoaded();
    TObjEventInternal(m_queue).PostPhonebookLoaded();
}

// Each entry gets exactly seven number records, empty numbers included, each with Sms 1. With the
// counter at n, they get IDs n+1 to n+7 in kPhoneKinds order.
void TObjPhonebook::appendEntry(const WCntRec &entry)
{
    m_serverPrints.reset();
    m_entries.push_back(entry);
    for (const PhoneKind &kind : kPhoneKinds)
        m_numbers.push_back({++m_lastNumberId, entry.ID, std::string(kind.key), entry.*kind.field, 1});
}

// Neither the picture file nor the nickname is among kUploadFields, so both are kept here by entry
// ID and reapplied by the next download. An entry with neither drops its record.
void TObjPhonebook::rememberExtras(const WCntRec &entry)
{
    if (entry.PictureFile.empty() && entry.NickName.empty())
        m_extras.erase(entry.ID);
    else
        m_extras[entry.ID] = {entry.PictureFile, entry.NickName};
}

// The row is announced at the end of the list, where appendEntry puts the entry, so views insert
// exactly one row.
void TObjPhonebook::AddEntry(const WCntRec &entry)
{
    rememberExtras(entry);
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    appendEntry(entry);
    endInsertRows();
}

// withNumbers removes the number records even when no entry has that ID. Records that stay behind
// are ignored by FindNumber, which requires their entry to exist.
void TObjPhonebook::RemoveEntry(int32_t entryId, bool withNumbers)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const WCntRec &e) { return e.ID == entryId; });
    if (found != m_entries.end()) {
        const int row = static_cast<int>(found - m_entries.begin());
        beginRemoveRows(QModelIndex(), row, row);
        m_serverPrints.reset();
        m_entries.erase(found);
        endRemoveRows();
    }
    if (withNumbers)
        std::erase_if(m_numbers, [&](const WPCntRec &n) { return n.EntryID == entryId; });
}

// This is a linear search. The pointer stays valid only until m_entries next changes.
const WCntRec *TObjPhonebook::FindEntry(int32_t entryId) const
{
    for (const WCntRec &entry : m_entries)
        if (entry.ID == entryId)
            return &entry;
    return nullptr;
}

// The pointers point into m_numbers and go stale when it changes. For an entry they come in
// kPhoneKinds order.
std::vector<const WPCntRec *> TObjPhonebook::NumbersOfEntry(int32_t entryId) const
{
    std::vector<const WPCntRec *> result;
    for (const WPCntRec &number : m_numbers)
        if (number.EntryID == entryId)
            result.push_back(&number);
    return result;
}

std::string TObjPhonebook::GetNumberById(int32_t numberId) const
{
    for (const WPCntRec &number : m_numbers)
        if (number.ID == numberId)
            return number.Number;
    return {};
}

// A stored number matches either as it stands, or after spaces and dashes are removed and the
// rewrite is applied. Only records whose entry still exists count. If two entries hold the same
// number, the one later in m_numbers is returned.
const WPCntRec *TObjPhonebook::FindNumber(std::string_view number) const
{
    if (number.size() < kMinLookupLength)
        return nullptr;
    const WPCntRec *result = nullptr;
    for (const WPCntRec &record : m_numbers) {
        if (record.Number.empty())
            continue;
        bool match = record.Number == number;
        if (!match) {
            std::string plain = RemoveSpacesAndDashes(record.Number);
            if (m_dialPrefixRewrite)
                plain = m_dialPrefixRewrite(plain);
            match = plain == number;
        }
        if (match && FindEntry(record.EntryID))
            result = &record; // the last match wins
    }
    return result;
}

// A known number shows as "FileAs (kind label)". An unknown number, or one shorter than
// kMinLookupLength, is shown as itself.
QString TObjPhonebook::DisplayNameForNumber(std::string_view number) const
{
    const WPCntRec *record = FindNumber(number);
    const WCntRec *entry = record ? FindEntry(record->EntryID) : nullptr;
    if (!entry)
        return QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()));
    return AnsiToQString(entry->FileAs) + QStringLiteral(" (") + KindLabel(record->Kind) + QStringLiteral(")");
}

// The result is empty when no entry matches, when the entry has no picture, or when the path, read
// in the local 8-bit encoding, is not an existing regular file.
std::string TObjPhonebook::PictureForNumber(std::string_view number) const
{
    const WPCntRec *record = FindNumber(number);
    const WCntRec *entry = record ? FindEntry(record->EntryID) : nullptr;
    if (!entry || entry->PictureFile.empty() || !QFileInfo(QString::fromLocal8Bit(entry->PictureFile)).isFile())
        return {};
    return entry->PictureFile;
}

// An unknown kind key gives an empty label.
QString TObjPhonebook::KindLabel(std::string_view kindKey) const
{
    for (const PhoneKind &kind : kPhoneKinds)
        if (kind.key == kindKey)
            return m_lang.GetText(kind.labelKey);
    return {};
}

// The order is FileAs, then nickname, then first and last name, then the language's n/a text.
// First "Ann" with an empty last name gives "Ann"; a space is added only when both parts are
// present.
QString TObjPhonebook::EntryCaption(const WCntRec &entry) const
{
    if (!entry.FileAs.empty())
        return AnsiToQString(entry.FileAs);
    if (!entry.NickName.empty())
        return AnsiToQString(entry.NickName);
    if (!entry.FirstName.empty() || !entry.LastName.empty()) {
        if (entry.FirstName.empty() || entry.LastName.empty())
            return AnsiToQString(entry.FirstName + entry.LastName);
        return AnsiToQString(entry.FirstName + " " + entry.LastName);
    }
    return m_lang.GetText(LangKey::fld_na);
}

// The last non-empty number wins in kPhoneKinds order. An entry with both a primary and a mobile
// number shows the mobile one.
std::string TObjPhonebook::ShownNumber(int32_t entryId) const
{
    std::string shown;
    for (const WPCntRec &number : m_numbers)
        if (number.EntryID == entryId && !number.Number.empty())
            shown = number.Number;
    return shown;
}

// An empty reset makes every view read all rows and columns again.
void TObjPhonebook::FillListView()
{
    beginResetModel();
    endResetModel();
}

// The dial-contact item appears only for an entry linked to a UID above 0 that is not the own
// user, and its flag is set when that contact's status is non-zero. The call submenu is always
// added, even with no numbers, while the SMS submenu appears only when some number has Sms 1.
// Default-constructed items stand between the groups.
std::vector<EntryMenuItem> TObjPhonebook::BuildEntryMenu(int32_t entryId, const ContactDirectory &contacts,
                                                         int32_t ownUid) const
{
    using Action = EntryMenuItem::Action;
    std::vector<EntryMenuItem> menu;
    const WCntRec *entry = FindEntry(entryId);
    if (entry && entry->UID > 0 && entry->UID != ownUid) {
        EntryMenuItem item{Action::DialContact,
                           AnsiToQString(contacts.GetUsername(entry->UID)),
                           entry->UID,
                           contacts.GetStatus(entry->UID) != 0,
                           {}};
        menu.push_back(std::move(item));
        menu.push_back({});
    }
    EntryMenuItem call{Action::Submenu, m_lang.GetText(LangKey::pb_call), 0, true, {}};
    EntryMenuItem sms{Action::Submenu, m_lang.GetText(LangKey::pb_sms), 0, true, {}};
    for (const WPCntRec *number : NumbersOfEntry(entryId)) {
        if (number->Number.empty())
            continue;
        const QString caption =
            KindLabel(number->Kind) + QStringLiteral(" (") + QString::fromLatin1(number->Number) + QStringLiteral(")");
        call.children.push_back({Action::DialNumber, caption, number->ID, true, {}});
        if (number->Sms == 1)
            sms.children.push_back({Action::SmsNumber, caption, number->ID, true, {}});
    }
    menu.push_back(std::move(call));
    if (!sms.children.empty())
        menu.push_back(std::move(sms));
    menu.push_back({});
    menu.push_back({Action::Properties, m_lang.GetText(LangKey::pb_properties), entryId, true, {}});
    menu.push_back({Action::New, m_lang.GetText(LangKey::pb_new), entryId, true, {}});
    menu.push_back({Action::Remove, m_lang.GetText(LangKey::pb_remove), entryId, true, {}});
    menu.push_back({});
    menu.push_back({Action::CloseMenu, m_lang.GetText(LangKey::pb_close_menu), 0, true, {}});
    return menu;
}

// Only the uploaded fields are changed. UploadXml writes values without escaping, so angle
// brackets become parentheses to keep the document well formed. CR and LF become spaces outside
// the three memo fields.
void TObjPhonebook::CleanForUpload(WCntRec &entry)
{
    for (const Field &field : kUploadFields) {
        std::string &value = entry.*field.member;
        const bool memo = keepsLineBreaks(field.member);
        for (char &c : value) {
            if (c == '<')
                c = '(';
            else if (c == '>')
                c = ')';
            else if (!memo && (c == '\r' || c == '\n'))
                c = ' ';
        }
    }
}

// Every field is written between its tags as it is, so CleanForUpload must come first; UploadEntry
// and ServerForm both call it. Only Body gets the extra Latin1ToUtf8 layer that DecodeEntry checks
// for with carriesNotesLayer.
std::string TObjPhonebook::UploadXml(const WCntRec &entry)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>";
    for (const Field &field : kUploadFields) {
        xml += '<';
        xml += field.name;
        xml += '>';
        xml += field.member == &WCntRec::Body ? Latin1ToUtf8(entry.Body) : entry.*field.member;
        xml += "</";
        xml += field.name;
        xml += '>';
    }
    xml += "</contact>";
    return xml;
}

std::string TObjPhonebook::EncodeEntry(const WCntRec &entry)
{
    // Doubled UTF-8 is what the server has always stored and hands back.
    return StrToBase64(Latin1ToUtf8(Latin1ToUtf8(UploadXml(entry))));
}

// The caller's entry is cleaned in place before it is encoded.
void TObjPhonebook::UploadEntry(WCntRec &entry, int32_t entryId, bool update, int32_t transId)
{
    CleanForUpload(entry);
    m_trans.UploadPhonebookEntry(EncodeEntry(entry), entryId, update, entry.UID, transId);
}

// The text joins the wide fields in table order, the three numbers that are not uploaded, and the
// picture file, all in upper case.
std::string TObjPhonebook::FingerprintText(const WCntRec &entry)
{
    std::string text;
    for (const Field &field : kWideFields)
        text += entry.*field.member;
    text += entry.PrimaryTelephoneNumber;
    text += entry.Home2TelephoneNumber;
    text += entry.CarTelephoneNumber;
    text += entry.PictureFile;
    return AnsiUpperCase(text);
}

// The result is empty when the digest cannot be computed; otherwise it is the digest in upper-case
// hex.
std::optional<std::string> TObjPhonebook::Fingerprint(const WCntRec &entry)
{
    const std::optional<platform::Md5Digest> digest = platform::md5(FingerprintText(entry));
    if (!digest)
        return std::nullopt;
    return platform::upperHex(*digest);
}

// Primary, second home and car numbers are not among kUploadFields. Each non-blank one therefore
// moves to the first blank place among other, home, mobile and business. Example: with other
// filled and home and mobile blank, primary goes to home and the second home number goes to
// mobile. With no blank place left, the number stays where it is.
void TObjPhonebook::CarryUnsentNumbers(WCntRec &entry)
{
    // A blank-only field comes back empty, so it counts as free (and as nothing to carry).
    const auto blank = [](const std::string &number) { return TrimText(number).empty(); };
    std::string WCntRec::*const places[] = {&WCntRec::OtherTelephoneNumber, &WCntRec::HomeTelephoneNumber,
                                            &WCntRec::MobileTelephoneNumber, &WCntRec::BusinessTelephoneNumber};
    for (std::string WCntRec::*unsent :
         {&WCntRec::PrimaryTelephoneNumber, &WCntRec::Home2TelephoneNumber, &WCntRec::CarTelephoneNumber}) {
        if (blank(entry.*unsent))
            continue;
        for (std::string WCntRec::*place : places) {
            if (blank(entry.*place)) {
                entry.*place = std::move(entry.*unsent);
                (entry.*unsent).clear();
                break;
            }
        }
    }
}

// This is the entry as a download would return it after an upload. The picture file and nickname
// are not uploaded, so they come back empty and do not affect IsDuplicate.
WCntRec TObjPhonebook::ServerForm(const WCntRec &entry)
{
    WCntRec sent = entry;
    CarryUnsentNumbers(sent);
    CleanForUpload(sent);
    // The download's own reading, so that whatever it makes of a text (the blanks it
    // drops, the notes' extra step) is made here too.
    return DecodeEntry(EncodeEntry(sent), entry.ID, entry.UID);
}

// The set is built on the first call after any change. appendEntry, RemoveEntry, loadFromEvent and
// Clear reset it. The candidate goes through the same ServerForm, so an entry that differs only in
// what the upload would lose counts as a duplicate.
bool TObjPhonebook::IsDuplicate(const WCntRec &entry) const
{
    // Two entries have the same fingerprint exactly when they have the same text under
    // it; comparing the texts gives that answer without a digest per entry, and without
    // depending on libcrypto being there.
    if (!m_serverPrints) {
        m_serverPrints.emplace();
        for (const WCntRec &known : m_entries)
            m_serverPrints->insert(FingerprintText(ServerForm(known)));
    }
    return m_serverPrints->contains(FingerprintText(ServerForm(entry)));
}

bool TObjPhonebook::ExportHtml(const std::string &fileName, std::string_view alias) const
{
    const std::string title = "Zelvo&trade; Phonebook - " + pageText(UpperFirst(alias));
    // In the order of the names the user reads, as the phonebook list sorts them.
    std::vector<std::pair<QString, const WCntRec *>> sorted;
    for (const WCntRec &entry : m_entries)
        sorted.emplace_back(AnsiToQString(entry.FileAs), &entry);
    // stable_sort keeps entries with equal names in list order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return CollateText(a.first, b.first) < 0; });
    const std::string font = "<font face=\"verdana\" size=\"2\">";
    std::string html;
    auto line = [&html](std::string_view text) {
        html += text;
        html += '\n';
    };
    line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    line("<html>");
    line("<head>");
    line("\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    line("\t<title>" + title + "</title>");
    line("</head>");
    line("<body>");
    line("<div style=\"font-size: 14pt; font-family: verdana; font-weight: bold;\">" + title + "</div>");
    line("<p>");
    line("<table width=\"100%\" border=\"0\">");
    for (const auto &named : sorted) {
        const WCntRec *entry = named.second;
        line("<tr>");
        line("\t<td height=\"12\" bgcolor=\"#f4f4f4\">&nbsp;<b>" + font + pageText(entry->FileAs) + "</font></b></td>");
        line("</tr>");
        line("<tr>");
        line("\t<td style=\"padding-left: 20px;\">");
        line("\t<table width=\"350\" border=\"0\">");
        // Every number record of the entry is listed, empty numbers included.
        for (const WPCntRec *number : NumbersOfEntry(entry->ID)) {
            line("\t<tr>");
            // The raw kind key is written here, not the language label that KindLabel gives.
            line("\t<td nowrap>" + font + pageText(number->Kind) + ":</font></td>");
            line("\t<td width=\"50%\" nowrap>" + font + pageText(number->Number) + "</font></td>");
            line("\t</tr>");
        }
        line("\t</table>");
        line("\t</td>");
        line("</tr>");
        line("<tr>");
        line("\t<td>&nbsp;<br></td>");
        line("</tr>");
    }
    line("</table>");
    line("</body>");
    line("</html>");
    // The result of the write is returned. Nothing is kept in the model.
    return platform::writeFileAtomically(fileName, html, 0644);
}

// m_extras and m_lastNumberId survive, so the next download still restores pictures and nicknames
// and does not reuse number IDs.
void TObjPhonebook::Clear()
{
    beginResetModel();
    m_serverPrints.reset();
    m_entries.clear();
    m_numbers.clear();
    endResetModel();
}

int TObjPhonebook::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int TObjPhonebook::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

// kEntryIdRole returns the entry ID for any column. Display text exists only for the caption and
// number columns.
QVariant TObjPhonebook::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_entries.size()))
        return {};
    const WCntRec &entry = m_entries[static_cast<size_t>(index.row())];
    if (role == kEntryIdRole)
        return entry.ID;
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == kCaptionColumn)
        return EntryCaption(entry);
    if (index.column() == kNumberColumn)
        return QString::fromLatin1(ShownNumber(entry.ID));
    return {};
}

QVariant TObjPhonebook::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the view's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == kCaptionColumn)
        return m_lang.GetText(LangKey::pb_col_name);
    if (section == kNumberColumn)
        return m_lang.GetText(LangKey::pb_col_number);
    return {};
}
