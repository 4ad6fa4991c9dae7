#pragma once
// The server-stored phonebook of one signed-in period: its entries and their numbers, the
// download and upload of entries, number look-ups for caller display and the call log,
// duplicate detection for the import, the HTML export, and the table the main window shows.
// Menus, boxes and dialogs stay with ui/: the entry menu comes back as plain items.
//
// Needs: the hub's event queue and request sender, the language module; all must outlive
// the phonebook. Main thread only.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TLangMod;
class TObjEvent;
class TObjEventListener;
class TObjEventQue;
class TObjTransExec;

// One phonebook entry. Texts are Latin-1, as everywhere in the protocol.
struct WCntRec {
    int32_t ID = -1;
    int32_t UID = -1; // the linked user; 0 or less when none
    std::string FileAs;
    std::string NickName;
    std::string FirstName;
    std::string MiddleName;
    std::string LastName;
    std::string Email1Address;
    std::string PersonalHomePage;
    std::string Birthday; // "yyyy-mm-dd" or empty
    std::string HomeAddressStreet;
    std::string HomeAddressCity;
    std::string HomeAddressState;
    std::string HomeAddressPostalCode;
    std::string HomeAddressCountry;
    std::string HomeTelephoneNumber;
    std::string HomeFaxNumber;
    std::string MobileTelephoneNumber;
    std::string PagerNumber;
    std::string OtherTelephoneNumber;
    std::string CompanyName;
    std::string JobTitle;
    std::string Department;
    std::string BusinessAddressStreet;
    std::string BusinessAddressCity;
    std::string BusinessAddressPostalCode;
    std::string BusinessAddressState;
    std::string BusinessAddressCountry;
    std::string BusinessTelephoneNumber;
    std::string BusinessFaxNumber;
    std::string BusinessHomePage;
    std::string OfficeLocation;
    std::string Body;
    std::string PrimaryTelephoneNumber;
    std::string Home2TelephoneNumber;
    std::string CarTelephoneNumber;
    std::string PictureFile; // local only, never uploaded

    bool operator==(const WCntRec &) const = default;
};

// One telephone number of an entry; every entry has seven, empty ones included.
struct WPCntRec {
    int32_t ID = 0; // given by the phonebook, never reused within a login
    int32_t EntryID = -1;
    std::string Kind;
    std::string Number;
    int32_t Sms = 1;
};

// What the entry menu needs of the contact list and the editor of the contact list's users.
class ContactDirectory {
public:
    virtual ~ContactDirectory() = default;
    virtual std::vector<std::string> UsernameList() const = 0;
    // Empty when the uid is no contact.
    virtual std::string GetUsername(int32_t uid) const = 0;
    // Presence status; 0 when offline or unknown.
    virtual int32_t GetStatus(int32_t uid) const = 0;
    // -1 when no contact has that name.
    virtual int32_t FindUidByUsername(std::string_view userName) const = 0;
};

// One item of the entry menu; ui/ turns the list into a QMenu and runs the action.
struct EntryMenuItem {
    enum class Action { Separator, DialContact, Submenu, DialNumber, SmsNumber, Properties, New, Remove, CloseMenu };
    Action action = Action::Separator;
    QString text;
    int32_t tag = 0; // the uid for DialContact, the number id for DialNumber and SmsNumber
    bool enabled = true;
    std::vector<EntryMenuItem> children;
};

// The number kinds in the order every entry lists them.
struct PhoneKind {
    std::string_view key;
    std::string WCntRec::*field;
    std::string_view labelKey;
};
extern const PhoneKind kPhoneKinds[7];

class TObjPhonebook : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kCaptionColumn = 0, kNumberColumn = 1, kColumnCount = 2 };
    static constexpr int kEntryIdRole = Qt::UserRole + 1;
    // Shorter texts never match: callers look up real numbers, and every entry has empty
    // number records.
    static constexpr int kMinLookupLength = 3;

    // Registers the listener "OBJ_PHONEBOOK" and asks for the phonebook (TRANS 511). The
    // listener takes the server's phonebook (event 53) and the client's own news that
    // entries changed (59), which resets the model.
    TObjPhonebook(TObjEventQue &queue, TObjTransExec &trans, const TLangMod &lang, QObject *parent = nullptr);
    ~TObjPhonebook() override;
    TObjPhonebook(const TObjPhonebook &) = delete;
    TObjPhonebook &operator=(const TObjPhonebook &) = delete;

    // The main window's dial-prefix rewrite, applied to stored numbers before FindNumber
    // compares them; identity until set.
    void SetDialPrefixRewrite(std::function<std::string(std::string_view)> rewrite);

    // Appends a copy of the entry and its seven numbers. A picture or nickname it carries
    // is remembered by entry ID until logout, because the server never stores them.
    void AddEntry(const WCntRec &entry);
    void RemoveEntry(int32_t entryId, bool withNumbers);
    const WCntRec *FindEntry(int32_t entryId) const;
    std::vector<const WPCntRec *> NumbersOfEntry(int32_t entryId) const;
    std::string GetNumberById(int32_t numberId) const;
    const WPCntRec *FindNumber(std::string_view number) const;
    // FileAs and the kind label, "Anna (Mobile)"; the number itself when unknown.
    QString DisplayNameForNumber(std::string_view number) const;
    // The entry's picture when it is set and the file exists, else empty.
    std::string PictureForNumber(std::string_view number) const;
    QString KindLabel(std::string_view kindKey) const;
    QString EntryCaption(const WCntRec &entry) const;
    // The last non-empty number in kind order: mobile before other, car, ... primary.
    std::string ShownNumber(int32_t entryId) const;
    // Refills the table (after a language change or event 59).
    void FillListView();
    std::vector<EntryMenuItem> BuildEntryMenu(int32_t entryId, const ContactDirectory &contacts, int32_t ownUid) const;

    // Cleans the record in place (see CleanForUpload) and sends it as an update of
    // entryId (TRANS 512) or as a new entry (513). The caller keeps the cleaned record.
    void UploadEntry(WCntRec &entry, int32_t entryId, bool update, int32_t transId);
    // "<" and ">" would let the server's reader cut the entry; single-line fields would
    // carry a line break into the table. Body and the two street fields keep theirs.
    static void CleanForUpload(WCntRec &entry);
    // The XML document an upload carries, before its encoding: Latin-1, but for the notes,
    // which are one Latin-1 to UTF-8 step ahead, as the download reads them.
    static std::string UploadXml(const WCntRec &entry);
    // The Base64 text an upload carries; DecodeEntry reads the same record back.
    static std::string EncodeEntry(const WCntRec &entry);

    // The service keeps no primary, second home or car number. An imported entry takes
    // each such number into the first of the other, home, mobile and business numbers
    // that is still empty, in that order, so that the number is there after the next
    // download; a number that finds no empty place stays where it was.
    static void CarryUnsentNumbers(WCntRec &entry);
    // What the service keeps of an entry as an import uploads it, as the next download
    // reads it back: numbers carried, the record cleaned, only the uploaded fields, and
    // those without blanks at their edges.
    static WCntRec ServerForm(const WCntRec &entry);

    // The upper-case hex MD5 of FingerprintText; nothing when libcrypto is missing.
    static std::optional<std::string> Fingerprint(const WCntRec &entry);
    // The wide fields in record order, then the primary, second home and car numbers and
    // the picture file, joined without separator and upper-cased.
    static std::string FingerprintText(const WCntRec &entry);
    // Whether an entry of the phonebook holds the same as the given one once both are in
    // their ServerForm: an entry just uploaded, the same one downloaded again in this or
    // a later session, and the record an address book gives for it all compare equal.
    bool IsDuplicate(const WCntRec &entry) const;
    // Writes the printable page in UTF-8, which it declares, with the entries in the order
    // of the language of the moment; names, numbers and the alias are HTML-escaped. False
    // when the file cannot be written.
    bool ExportHtml(const std::string &fileName, std::string_view alias) const;
    void Clear();

    const std::vector<WCntRec> &Entries() const { return m_entries; }
    const std::vector<WPCntRec> &Numbers() const { return m_numbers; }

    // Table model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Decodes one ENTRY of event 53; a damaged document keeps what was read before the
    // fault (and is logged). Notes without their extra UTF-8 step are taken as they are.
    static WCntRec DecodeEntry(std::string_view base64, int32_t id, int32_t uid);

signals:
    // The download arrived and the table was refilled; event 113 follows.
    void phonebookLoaded();

private:
    struct LocalExtras {
        std::string pictureFile;
        std::string nickName;
    };
    void onEvent(const TObjEvent &event);
    void loadFromEvent(const TObjEvent &event);
    void appendEntry(const WCntRec &entry);
    void rememberExtras(const WCntRec &entry);

    TObjEventQue &m_queue;
    TObjTransExec &m_trans;
    const TLangMod &m_lang;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    std::function<std::string(std::string_view)> m_dialPrefixRewrite;
    std::vector<WCntRec> m_entries;
    std::vector<WPCntRec> m_numbers;
    int32_t m_lastNumberId = 0;
    std::map<int32_t, LocalExtras> m_extras;
    // The fingerprint texts of the entries' server forms, made by the first duplicate
    // check after the entries changed.
    mutable std::optional<std::unordered_set<std::string>> m_serverPrints;
};

Q_DECLARE_METATYPE(WCntRec)
