// The phonebook entry editor; see dlg_AddWContact.h.
#include "ui/dialogs/dlg_AddWContact.h"

#include "contacts/phonebook/ObjvCard.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/TransSender.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"
#include "platform/Shell.h"
#include "ui/widgets/FixedFrame.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/LimitedMemo.h"
#include "ui/widgets/PlainToolTip.h"
#include "ui/widgets/PromptService.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// One editor row of a tab. name is at once the widget's object name, the key into m_edits or
// m_memos and the key of its caption. member is the WCntRec string that fillFrom shows and
// buildRecord writes back, so both walk the same tables with record.*member instead of naming each
// field twice. maxLength limits typing only when above zero, and memo picks a multi-line editor
// over a line edit.
struct EditField {
    const char *name;
    std::string WCntRec::*member;
    int maxLength; // 0: a memo without limit
    bool memo;
};

// The captions beside the editors and summary labels, in English and in Swedish.
QString caption(const char *name, bool swedish)
{
    struct Caption {
        const char *english;
        const char *swedish;
    };
    // Built once, on the first call. Its keys are the same names the editors and summary labels
    // carry.
    static const std::map<std::string, Caption> kCaptions = {
        {"first_name", {"First name:", "Förnamn:"}},
        {"middle_name", {"Middle name:", "Mellannamn:"}},
        {"last_name", {"Last name:", "Efternamn:"}},
        {"display", {"Display name:", "Visningsnamn:"}},
        {"nickname", {"Nickname:", "Smeknamn:"}},
        {"email", {"E-mail:", "E-post:"}},
        {"edt_zelvo_user", {"Zelvo user:", "Zelvo-användare:"}},
        {"home_address", {"Street:", "Gatuadress:"}},
        {"home_city", {"City:", "Ort:"}},
        {"home_state", {"State:", "Län/delstat:"}},
        {"home_zip", {"Postal code:", "Postnummer:"}},
        {"home_country", {"Country:", "Land:"}},
        {"home_phone", {"Phone:", "Telefon:"}},
        {"home_fax", {"Fax:", "Fax:"}},
        {"home_mobile", {"Mobile:", "Mobil:"}},
        {"home_pager", {"Pager:", "Personsökare:"}},
        {"home_phone_other", {"Other phone:", "Annan telefon:"}},
        {"edt_homepage", {"Web page:", "Webbsida:"}},
        {"company_name", {"Company:", "Företag:"}},
        {"job_title", {"Job title:", "Befattning:"}},
        {"job_department", {"Department:", "Avdelning:"}},
        {"office_location", {"Office:", "Kontor:"}},
        {"business_address", {"Street:", "Gatuadress:"}},
        {"business_city", {"City:", "Ort:"}},
        {"business_state", {"State:", "Län/delstat:"}},
        {"business_zip", {"Postal code:", "Postnummer:"}},
        {"business_country", {"Country:", "Land:"}},
        {"business_phone", {"Phone:", "Telefon:"}},
        {"business_fax", {"Fax:", "Fax:"}},
        {"business_homepage", {"Web page:", "Webbsida:"}},
        {"fld_notes", {"Notes:", "Anteckningar:"}},
        {"edt_photo_filename", {"Photo file:", "Fotofil:"}},
        {"sum_name", {"Name:", "Namn:"}},
        {"sum_email", {"E-mail:", "E-post:"}},
        {"sum_homephone", {"Home phone:", "Telefon hem:"}},
        {"sum_mobile", {"Mobile:", "Mobil:"}},
        {"sum_homepage", {"Web page:", "Webbsida:"}},
        {"sum_workphone", {"Work phone:", "Telefon arbete:"}},
        {"sum_workfax", {"Work fax:", "Fax arbete:"}},
        {"sum_worktitle", {"Job title:", "Befattning:"}},
        {"sum_department", {"Department:", "Avdelning:"}},
        {"sum_office", {"Office:", "Kontor:"}},
        {"sum_company", {"Company:", "Företag:"}},
        {"sum_companyweb", {"Company web page:", "Företagets webbsida:"}},
    };
    // The const char * becomes a std::string key, so the lookup goes by the text and not by the
    // pointer.
    const auto found = kCaptions.find(name);
    // An unknown name is shown as the bare key, not as an empty caption.
    if (found == kCaptions.end())
        return QString::fromLatin1(name);
    // UTF-8 because the Swedish captions hold letters outside ASCII. The keys in the fallback
    // above are plain ASCII, so Latin-1 is enough there.
    return QString::fromUtf8(swedish ? found->second.swedish : found->second.english);
}

// The dialog's other fixed texts.
struct AddWContactTexts {
    const char *caption;
    // applyTexts reads tabs[tab] for every tab of PageControl. The constructor makes six tabs, so
    // this array must keep one text for each of them.
    const char *tabs[6];  // Summary, Name, Home, Work, Misc, Photo
    // applyTexts reads infos[tab] for every entry of m_infoLines, so that array must not be longer
    // than this one.
    const char *infos[5]; // the header lines of the first five tabs
    const char *visit;
    const char *open;
    const char *maxNotes;
    const char *maxPhoto;
    const char *ok;
    const char *cancel;
    const char *photoFilter;
    const char *photoTooLarge;
};

constexpr AddWContactTexts kAddWContactEnglish{
    "Add new contact",
    {"Summary", "Name", "Home", "Work", "Misc", "Photo"},
    {"An overview of what is known about this contact.", "The contact's name, e-mail address and Zelvo user.",
     "Home address, telephone numbers and web page.", "Company, work address, telephone numbers and web page.",
     "Your own notes about this contact."},
    "Visit...",
    "Open...",
    "Max 1023 chars",
    "Max file size is 50 KB",
    "OK",
    "Cancel",
    "JPEG Image File (*.jpg *.jpeg)",
    "Image is to large Max file size is 50 KB"};
constexpr AddWContactTexts kAddWContactSwedish{
    "Lägg till ny kontakt",
    {"Översikt", "Namn", "Hem", "Arbete", "Övrigt", "Foto"},
    {"En översikt över det som är känt om kontakten.", "Kontaktens namn, e-postadress och Zelvo-användare.",
     "Hemadress, telefonnummer och webbsida.", "Företag, arbetsadress, telefonnummer och webbsida.",
     "Dina egna anteckningar om kontakten."},
    "Besök...",
    "Öppna...",
    "Högst 1023 tecken",
    "Filen får vara högst 50 kB",
    "OK",
    "Avbryt",
    "JPEG-bild (*.jpg *.jpeg)",
    "Bilden är för stor. Filen får vara högst 50 kB."};

// Any language other than Swedish gets the English texts. The reference is to a namespace-scope
// constant, which lives as long as the program.
const AddWContactTexts &addWContactTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kAddWContactSwedish : kAddWContactEnglish;
}

// The editors of each tab in the order they are laid out.
const EditField kNameTab[] = {
    {"first_name", &WCntRec::FirstName, 50, false}, {"middle_name", &WCntRec::MiddleName, 50, false},
    {"last_name", &WCntRec::LastName, 50, false},   {"display", &WCntRec::FileAs, 50, false},
    {"nickname", &WCntRec::NickName, 50, false},    {"email", &WCntRec::Email1Address, 50, false},
};
// The street is an unlimited memo, so an address may span lines. The other fields allow 50
// characters, and the web page allows 200.
const EditField kHomeTab[] = {
    {"home_address", &WCntRec::HomeAddressStreet, 0, true},
    {"home_city", &WCntRec::HomeAddressCity, 50, false},
    {"home_state", &WCntRec::HomeAddressState, 50, false},
    {"home_zip", &WCntRec::HomeAddressPostalCode, 50, false},
    {"home_country", &WCntRec::HomeAddressCountry, 50, false},
    {"home_phone", &WCntRec::HomeTelephoneNumber, 50, false},
    {"home_fax", &WCntRec::HomeFaxNumber, 50, false},
    {"home_mobile", &WCntRec::MobileTelephoneNumber, 50, false},
    {"home_pager", &WCntRec::PagerNumber, 50, false},
    {"home_phone_other", &WCntRec::OtherTelephoneNumber, 50, false},
    {"edt_homepage", &WCntRec::PersonalHomePage, 200, false},
};
const EditField kWorkTab[] = {
    {"company_name", &WCntRec::CompanyName, 50, false},
    {"job_title", &WCntRec::JobTitle, 50, false},
    {"job_department", &WCntRec::Department, 50, false},
    {"office_location", &WCntRec::OfficeLocation, 50, false},
    {"business_address", &WCntRec::BusinessAddressStreet, 0, true},
    {"business_city", &WCntRec::BusinessAddressCity, 50, false},
    {"business_state", &WCntRec::BusinessAddressState, 50, false},
    {"business_zip", &WCntRec::BusinessAddressPostalCode, 50, false},
    {"business_country", &WCntRec::BusinessAddressCountry, 50, false},
    {"business_phone", &WCntRec::BusinessTelephoneNumber, 50, false},
    {"business_fax", &WCntRec::BusinessFaxNumber, 50, false},
    {"business_homepage", &WCntRec::BusinessHomePage, 200, false},
};
// The notes use a TLimitedMemo with 1023 as its limit, the number that lbl_maxNotes states.
const EditField kMiscTab[] = {{"fld_notes", &WCntRec::Body, 1023, true}};
// A line edit without a limit. The constructor makes it read-only. fillFrom and buildRecord leave
// it out of their tab loops and treat its text as a local-8-bit path.
const EditField kPhotoTab[] = {{"edt_photo_filename", &WCntRec::PictureFile, 0, false}};

// Each name is a caption key, an object name and a key into m_summary. refreshSummary gives them
// their values.
constexpr const char *kSummaryLabels[] = {"sum_name",       "sum_email",     "sum_homephone", "sum_mobile",
                                          "sum_homepage",   "sum_workphone", "sum_workfax",   "sum_worktitle",
                                          "sum_department", "sum_office",    "sum_company",   "sum_companyweb"};

// A field's limit holds for typing: a stored text longer than it is shown whole (and may
// only get shorter), never cut on the way in and then saved cut.
void showStored(QLineEdit &edit, const QString &text)
{
    // The limit is raised before setText, because setText would otherwise cut the text to the old
    // limit. For example, a limit of 50 and a stored text of 80 characters leave a limit of 80:
    // the user can delete characters but cannot add beyond 80.
    edit.setMaxLength(std::max(edit.maxLength(), static_cast<int>(text.size())));
    edit.setText(text);
}

// rfind with position 0 matches only at the start, so this is a prefix test. Callers pass
// lowercased text, which makes the test case-insensitive.
bool hasScheme(const std::string &lower, std::string_view scheme) { return lower.rfind(scheme, 0) == 0; }

// A memo gives its line breaks as bare LF; the entry keeps them as CR LF, as it came from
// the service and as the program's other memos write them, so that a save without a
// change uploads the text as it was.
std::string memoText(const QPlainTextEdit &memo)
{
    // replace works on the temporary that toPlainText returns. For example, "a\nb" becomes
    // "a\r\nb" before the conversion to ANSI.
    return QStringToAnsi(memo.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

// A summary value: one line, cut with an ellipsis where the tab is too narrow for it (a
// long web address), so that the captions beside it keep their whole width; the whole
// text shows as its tip then.
class SummaryValue final : public QLabel {
public:
    // Plain text, so a value holding markup characters is shown as typed.
    SummaryValue() { setTextFormat(Qt::PlainText); }

    // The narrowest size is just an ellipsis. The layout can then shrink this label rather than
    // the captions beside it.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height()};
    }

protected:
    // QLabel's own painting is replaced so that the text is elided to the width of contentsRect.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // visualAlignment swaps left and right in a right-to-left layout.
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
                              foregroundRole());
    }

    // A tip appears only when the whole text is wider than the label's contents. Returning true
    // keeps QLabel from showing its own tip, and hideText removes a tip left from an earlier
    // hover.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QLabel::event(event);
        if (fontMetrics().horizontalAdvance(text()) > contentsRect().width())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), PlainToolTip(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
};

} // namespace

std::string TAddWContact::LinkTarget(const std::string &text, bool allowMailto)
{
    const std::string trimmed = TrimText(text);
    if (trimmed.empty())
        return {};
    // The lowercased copy is used only for the scheme tests. The link keeps the case of trimmed.
    const std::string lower = AnsiLowerCase(trimmed);
    std::string link;
    if (hasScheme(lower, "http://") || hasScheme(lower, "https://"))
        link = trimmed;
    else if (hasScheme(lower, "mailto:"))
        link = allowMailto ? trimmed : std::string();
    else if (trimmed.find(':') != std::string::npos)
        link.clear(); // any other scheme ("file:", "javascript:") is not ours to open
    else if (trimmed.find('@') != std::string::npos)
        link = allowMailto && !IsInvalidEmail(trimmed) ? "mailto:" + trimmed : std::string();
    else
        link = "http://" + trimmed;
    // platform::isOpenableLink has the last word. An empty string tells openLinkOf there is
    // nothing to open.
    return platform::isOpenableLink(link, allowMailto) ? link : std::string();
}

TAddWContact::TAddWContact(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TransSender &hub,
                           TObjPhonebook &phonebook, const ContactDirectory &contacts, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_queue(queue), m_hub(hub), m_phonebook(phonebook),
      m_contacts(contacts)
{
    // Builds every widget once. setUp fills them each time the dialog is started.
    setObjectName(QStringLiteral("AddWContact"));
    // The dialog deletes itself once closed, which is why btn_open_photoClick guards itself with a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // A stretch of 1 gives the tabs any extra height, while the button row keeps its own size.
    layout->addWidget(PageControl, 1);

    // Each caption is made in the language of the moment; applyTexts gives them all again.
    const bool swedish = m_lang.ActiveLanguage() == TLangMod::kSwedish;
    // Generic over the tab arrays. Every editor is registered by its name, and the rest of the
    // dialog reaches it only through that name. A repeated name would replace the earlier pointer.
    auto addEditors = [this, swedish](QFormLayout *form, const auto &fields) {
        for (const EditField &field : fields) {
            if (field.memo) {
                // The notes' limit holds for typing: a stored note of any length (an
                // import uploads them whole) is shown and saved whole.
                auto *memo = field.maxLength > 0 ? new TLimitedMemo(field.maxLength) : new QPlainTextEdit;
                memo->setObjectName(QString::fromLatin1(field.name));
                memo->setTabChangesFocus(true);
                form->addRow(caption(field.name, swedish), memo);
                m_memos[field.name] = memo;
            } else {
                auto *edit = new QLineEdit;
                edit->setObjectName(QString::fromLatin1(field.name));
                // Only a positive limit is set. A limit of 0 leaves QLineEdit's default limit in
                // place.
                if (field.maxLength > 0)
                    edit->setMaxLength(field.maxLength);
                form->addRow(caption(field.name, swedish), edit);
                m_edits[field.name] = edit;
            }
        }
    };

    // A tab: for the first five, a header box with the tab's one-line explanation, then
    // the tab's fields in a form.
    auto addPage = [this](const char *name) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // The count is taken before addTab, so it is the new tab's index: Tab1 is 0 and TabSheet1
        // is 5. When m_infoLines holds five entries, the Photo tab gets no header.
        const int index = PageControl->count();
        if (index < static_cast<int>(std::size(m_infoLines))) {
            TKPanelMvGrad *header = MakeDialogHeaderPanel(page);
            header->setObjectName(QStringLiteral("infoBox%1").arg(index + 1));
            auto *line = new QHBoxLayout(header);
            line->setContentsMargins(10, 6, 10, 6);
            m_infoLines[index] = new QLabel(header);
            m_infoLines[index]->setTextFormat(Qt::PlainText);
            line->addWidget(m_infoLines[index]);
            column->addWidget(header);
        }
        auto *fields = new QWidget(page);
        column->addWidget(fields, 1);
        // The tab's text is left empty here; applyTexts sets it.
        PageControl->addTab(page, QString());
        // The form belongs to the fields widget, and the caller adds rows to it.
        return new QFormLayout(fields);
    };

    // The Summary tab has no editors. Its values are SummaryValue labels that refreshSummary fills
    // from the editors.
    QFormLayout *summaryForm = addPage("Tab1");
    for (const char *name : kSummaryLabels) {
        auto *label = new SummaryValue;
        label->setObjectName(QString::fromLatin1(name));
        summaryForm->addRow(caption(name, swedish), label);
        m_summary[name] = label;
    }
    // These three labels hold links. eventFilter opens their text when they are clicked.
    for (const char *name : {"sum_email", "sum_homepage", "sum_companyweb"})
        m_summary[name]->installEventFilter(this);

    QFormLayout *nameForm = addPage("Tab2");
    addEditors(nameForm, kNameTab);
    // A list of user names. setUp fills it, with a blank first item that means no user.
    edt_zelvo_user = new QComboBox;
    edt_zelvo_user->setObjectName(QStringLiteral("edt_zelvo_user"));
    nameForm->addRow(caption("edt_zelvo_user", swedish), edt_zelvo_user);

    QFormLayout *homeForm = addPage("Tab3");
    addEditors(homeForm, kHomeTab);
    btn_visit1 = new QPushButton;
    btn_visit1->setObjectName(QStringLiteral("btn_visit1"));
    homeForm->addRow(QString(), btn_visit1);

    QFormLayout *workForm = addPage("Tab4");
    addEditors(workForm, kWorkTab);
    btn_visit2 = new QPushButton;
    btn_visit2->setObjectName(QStringLiteral("btn_visit2"));
    workForm->addRow(QString(), btn_visit2);

    QFormLayout *miscForm = addPage("Tab5");
    addEditors(miscForm, kMiscTab);
    lbl_maxNotes = new QLabel;
    miscForm->addRow(QString(), lbl_maxNotes);

    QFormLayout *photoForm = addPage("TabSheet1");
    addEditors(photoForm, kPhotoTab);
    // Only btn_open_photoClick, after its checks, and fillFrom put a path here.
    m_edits["edt_photo_filename"]->setReadOnly(true);
    img_prev_photo = new QLabel;
    img_prev_photo->setObjectName(QStringLiteral("img_prev_photo"));
    // The preview is a 96 by 96 square, and the picture is stretched to fill it.
    img_prev_photo->setFixedSize(96, 96);
    img_prev_photo->setScaledContents(true);
    btn_open_photo = new QPushButton;
    btn_open_photo->setObjectName(QStringLiteral("btn_open_photo"));
    photoForm->addRow(QString(), img_prev_photo);
    photoForm->addRow(QString(), btn_open_photo);
    lbl_maxPhoto = new QLabel;
    photoForm->addRow(QString(), lbl_maxPhoto);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_ok = new QPushButton(this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    // textChanged fires on setText as well, so filling the names in fillFrom or from a card also
    // composes a display name.
    for (const char *name : {"first_name", "middle_name", "last_name"})
        connect(m_edits[name], &QLineEdit::textChanged, this, [this] { composeDisplay(); });
    // Only what the user types counts as a display name of their own.
    connect(m_edits["display"], &QLineEdit::textEdited, this, [this] { m_displayTyped = true; });
    // Every change of tab goes through validation in onTabChanged.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { onTabChanged(index); });
    connect(btn_ok, &QPushButton::clicked, this, [this] { btn_okClick(); });
    // Cancel and the window's close both end up in closeEvent, and so in finish.
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btn_open_photo, &QPushButton::clicked, this, [this] { btn_open_photoClick(); });
    // The Visit buttons never allow mailto: links.
    connect(btn_visit1, &QPushButton::clicked, this, [this] { openLinkOf(m_edits["edt_homepage"]->text(), false); });
    connect(btn_visit2, &QPushButton::clicked, this,
            [this] { openLinkOf(m_edits["business_homepage"]->text(), false); });
    // Texts and captions follow a change of language while the dialog is open.
    connect(&m_lang, &TLangMod::languageChanged, this, &TAddWContact::applyTexts);
    applyTexts();
}

// Applies every fixed text and caption in the active language. It runs from the constructor, on
// each language change, and from setUp for viewing or editing.
void TAddWContact::applyTexts()
{
    const bool swedish = m_lang.ActiveLanguage() == TLangMod::kSwedish;
    const AddWContactTexts &fixed = addWContactTexts(m_lang);
    // The caption of an entry shown or edited is a language text.
    setWindowTitle(m_view || m_edit ? m_lang.GetText(m_view ? LangKey::cap_view : LangKey::cap_edit)
                                    : QString::fromUtf8(fixed.caption));
    for (int tab = 0; tab < PageControl->count(); ++tab)
        PageControl->setTabText(tab, QString::fromUtf8(fixed.tabs[tab]));
    for (size_t tab = 0; tab < std::size(m_infoLines); ++tab)
        m_infoLines[tab]->setText(QString::fromUtf8(fixed.infos[tab]));
    // Each field's caption stands beside it in its tab's form.
    const auto label = [swedish](QWidget *field, const std::string &name) {
        // A field's caption is found through the form layout of the widget it was added to. A
        // field that is not in a form keeps its caption unchanged.
        if (auto *form = qobject_cast<QFormLayout *>(field->parentWidget()->layout()))
            if (auto *title = qobject_cast<QLabel *>(form->labelForField(field)))
                title->setText(caption(name.c_str(), swedish));
    };
    for (const auto &[name, edit] : m_edits)
        label(edit, name);
    for (const auto &[name, memo] : m_memos)
        label(memo, name);
    for (const auto &[name, summary] : m_summary)
        label(summary, name);
    // The user list is not in m_edits, so its caption is set on its own.
    label(edt_zelvo_user, "edt_zelvo_user");
    btn_visit1->setText(QString::fromUtf8(fixed.visit));
    btn_visit2->setText(QString::fromUtf8(fixed.visit));
    btn_open_photo->setText(QString::fromUtf8(fixed.open));
    lbl_maxNotes->setText(QString::fromUtf8(fixed.maxNotes));
    lbl_maxPhoto->setText(QString::fromUtf8(fixed.maxPhoto));
    btn_ok->setText(QString::fromUtf8(fixed.ok));
    btn_cancel->setText(QString::fromUtf8(fixed.cancel));
    // This runs after all texts are set. setUp relies on that to get a frame wide enough for the
    // caption of the mode.
    FixDialogFrame(*this, QSize(489, 387));
}

TAddWContact::~TAddWContact() = default;

// Returns null for an unknown name. Inside the dialog, operator[] would instead add a null entry
// to the map.
QLineEdit *TAddWContact::Edit(const char *name) const
{
    const auto found = m_edits.find(name);
    return found == m_edits.end() ? nullptr : found->second;
}

QPlainTextEdit *TAddWContact::Memo(const char *name) const
{
    const auto found = m_memos.find(name);
    return found == m_memos.end() ? nullptr : found->second;
}

// All four starts go through setUp. An entryId of -1 means a new entry, a record means viewing
// that record, and a card fills in a new entry.
void TAddWContact::StartNew() { setUp(-1, nullptr, nullptr); }
void TAddWContact::StartEdit(int32_t entryId) { setUp(entryId, nullptr, nullptr); }
void TAddWContact::StartView(const WCntRec &record, int32_t entryId) { setUp(entryId, &record, nullptr); }
void TAddWContact::StartFromVCard(const TObjvCard &card) { setUp(-1, nullptr, &card); }

void TAddWContact::setUp(int32_t entryId, const WCntRec *record, const TObjvCard *card)
{
    m_busy = false;
    // A new transaction id for each start, so a reply to an upload from an earlier start never
    // matches.
    m_requestId = m_hub.NewTransId();
    m_displayTyped = false;
    m_entryId = entryId;
    m_view = record != nullptr;
    // The dialog edits only when no record is given and entryId is not negative, so StartEdit(-1)
    // behaves like StartNew.
    m_edit = !m_view && entryId >= 0;

    // The blank first item stands for no user. buildRecord maps it to a UID of 0.
    edt_zelvo_user->clear();
    edt_zelvo_user->addItem(QString());
    for (const std::string &name : m_contacts.UsernameList())
        edt_zelvo_user->addItem(AnsiToQString(name));

    // Choosing the first page is no change of page by the user: nothing is checked yet.
    const QSignalBlocker quietTabs(PageControl);
    // Viewing shows the record passed in. Editing looks the entry up in the phonebook as it is
    // now.
    const WCntRec *shown = m_view ? record : (m_edit ? m_phonebook.FindEntry(entryId) : nullptr);
    if (m_edit && !shown)
        m_edit = false; // the entry went away: nothing to edit, a new one instead
    if (m_view || m_edit) {
        applyTexts(); // the caption of the mode, and a frame that shows it whole
        // The copy is kept in m_record. On OK, buildRecord replaces it.
        m_record = *shown;
        fillFrom(m_record);
        refreshSummary();
        const int index = edt_zelvo_user->findText(AnsiToQString(m_contacts.GetUsername(m_record.UID)));
        // index > 0 skips both the blank item and -1, which findText returns for a name not in the
        // list. The UID must also be positive.
        if (m_record.UID > 0 && index > 0)
            edt_zelvo_user->setCurrentIndex(index);
        // m_currentTab is set while the tab signals are blocked. onTabChanged then reverts to the
        // right page if the first check fails.
        m_currentTab = 0;
        PageControl->setCurrentIndex(0);
    } else {
        m_entryId = -1;
        // A new entry has nothing to sum up, so the Summary tab is hidden and the Name tab opens
        // first.
        PageControl->setTabVisible(0, false);
        m_currentTab = 1;
        PageControl->setCurrentIndex(1);
    }
    if (card) {
        // A card fills only these four fields and the notes. A middle name already entered is
        // cleared.
        showStored(*m_edits["first_name"], AnsiToQString(card->FirstName()));
        showStored(*m_edits["last_name"], AnsiToQString(card->LastName()));
        showStored(*m_edits["nickname"], AnsiToQString(card->NickName()));
        m_edits["middle_name"]->clear();
        m_memos["fld_notes"]->setPlainText(AnsiToQString(card->Notes()));
    }
    // In view mode every editor is read-only, and btn_okClick only closes the dialog.
    if (m_view) {
        for (auto &[name, edit] : m_edits)
            edit->setReadOnly(true);
        for (auto &[name, memo] : m_memos)
            memo->setReadOnly(true);
        edt_zelvo_user->setEnabled(false);
        btn_open_photo->setEnabled(false);
    }

    // The listener is added on each start and removed in finish. From here on, queue events reach
    // onEvent.
    m_listener.Add(m_queue, "DLG_ADDWCONTACT", [this](const TObjEvent &event) { onEvent(event); });
    show();
}

void TAddWContact::fillFrom(const WCntRec &record)
{
    // Names first: they compose a display name, which the stored one then replaces.
    for (const auto &tab : {std::span<const EditField>(kNameTab), std::span<const EditField>(kHomeTab),
                            std::span<const EditField>(kWorkTab), std::span<const EditField>(kMiscTab)}) {
        for (const EditField &field : tab) {
            if (field.memo)
                m_memos[field.name]->setPlainText(AnsiToQString(record.*field.member));
            else if (field.member != &WCntRec::FileAs)
                showStored(*m_edits[field.name], AnsiToQString(record.*field.member));
        }
    }
    // setText does not fire textEdited, so m_displayTyped stays false. Changing a name in edit
    // mode then composes a new display name over the stored one.
    showStored(*m_edits["display"], AnsiToQString(record.FileAs));
    // A path in the file system's encoding, as buildRecord stores it: no user text.
    const QString photo = QString::fromLocal8Bit(record.PictureFile);
    m_edits["edt_photo_filename"]->setText(photo);
    if (!photo.isEmpty())
        img_prev_photo->setPixmap(QPixmap(photo));
}

// Empty parts are skipped, so no double space appears. For example, first "X", no middle name and
// last "Z" give "X Z".
void TAddWContact::composeDisplay()
{
    // Once the user has typed a display name, name changes leave it alone.
    if (m_displayTyped)
        return;
    QStringList parts;
    for (const char *name : {"first_name", "middle_name", "last_name"})
        if (!m_edits[name]->text().isEmpty())
            parts << m_edits[name]->text();
    m_edits["display"]->setText(parts.join(QLatin1Char(' ')));
}

void TAddWContact::refreshSummary()
{
    // The summary reads the editors, not m_record, so it shows changes that are not yet saved.
    auto text = [this](const char *name) { return m_edits[name]->text(); };
    const QString first = text("first_name");
    const QString last = text("last_name");
    // Unlike composeDisplay, the space is always put in: a first name alone gives "X ".
    m_summary["sum_name"]->setText(first + QLatin1Char(' ') + last);
    const std::pair<const char *, const char *> copies[] = {
        {"sum_email", "email"},           {"sum_homephone", "home_phone"},         {"sum_mobile", "home_mobile"},
        {"sum_homepage", "edt_homepage"}, {"sum_workphone", "business_phone"},     {"sum_workfax", "business_fax"},
        {"sum_worktitle", "job_title"},   {"sum_department", "job_department"},    {"sum_office", "office_location"},
        {"sum_company", "company_name"},  {"sum_companyweb", "business_homepage"},
    };
    for (const auto &[label, edit] : copies)
        m_summary[label]->setText(text(edit));
    // Only a link label that has text shows a pointing hand. A click on an empty one still reaches
    // eventFilter, but it yields an empty link.
    for (const char *name : {"sum_email", "sum_homepage", "sum_companyweb"})
        m_summary[name]->setCursor(m_summary[name]->text().isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

bool TAddWContact::validate()
{
    if (m_view)
        return true;
    // At least one of first name, last name, display name or nickname must be filled. A middle
    // name alone does not count.
    bool anyName = false;
    for (const char *name : {"first_name", "last_name", "display", "nickname"})
        anyName = anyName || !m_edits[name]->text().isEmpty();
    if (!anyName) {
        m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_need_name));
        return false;
    }
    const std::string email = QStringToAnsi(m_edits["email"]->text());
    // The e-mail address is optional, but when given it must pass IsInvalidEmail.
    if (!email.empty() && IsInvalidEmail(email)) {
        m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_bad_email));
        m_edits["email"]->setFocus();
        return false;
    }
    return true;
}

void TAddWContact::onTabChanged(int index)
{
    // QTabWidget has already changed page when currentChanged fires, so a failed check switches
    // back. This flag keeps that nested switch from being checked again and showing the message
    // twice.
    if (m_revertingTab)
        return;
    if (!validate()) {
        m_revertingTab = true;
        PageControl->setCurrentIndex(m_currentTab);
        m_revertingTab = false;
        return;
    }
    // m_currentTab moves only after the check passes, so it always names a page that was left in a
    // valid state.
    m_currentTab = index;
    // Pages are told apart by object name, so hiding the Summary tab does not change which page is
    // which.
    const QString page = PageControl->widget(index)->objectName();
    if (page == QLatin1String("Tab1")) {
        refreshSummary();
    } else if (page == QLatin1String("Tab5")) {
        QPlainTextEdit *notes = m_memos["fld_notes"];
        // Entering the Misc tab puts the cursor at the end of the notes, ready to type.
        notes->setFocus();
        notes->moveCursor(QTextCursor::End);
    }
}

WCntRec TAddWContact::buildRecord() const
{
    // The record starts fresh: only the table fields, ID, UID and PictureFile are set, and any
    // other WCntRec member keeps its default rather than the value loaded into m_record.
    WCntRec record;
    record.ID = m_entryId;
    for (const auto &tab : {std::span<const EditField>(kNameTab), std::span<const EditField>(kHomeTab),
                            std::span<const EditField>(kWorkTab), std::span<const EditField>(kMiscTab)}) {
        for (const EditField &field : tab) {
            // at() is used because this method is const, and a const map has no operator[].
            record.*field.member =
                field.memo ? memoText(*m_memos.at(field.name)) : QStringToAnsi(m_edits.at(field.name)->text());
        }
    }
    const QString user = edt_zelvo_user->currentText();
    record.UID = user.isEmpty() ? 0 : m_contacts.FindUidByUsername(QStringToAnsi(user));
    const QString photo = m_edits.at("edt_photo_filename")->text();
    // A photo path is stored only while it still names an existing file. Otherwise PictureFile
    // keeps its default.
    if (!photo.isEmpty() && QFileInfo(photo).isFile())
        record.PictureFile = photo.toLocal8Bit().toStdString();
    return record;
}

void TAddWContact::btn_okClick()
{
    if (m_view) {
        close();
        return;
    }
    // m_busy stops a second upload while the first is unanswered. The reply reaches onEvent
    // carrying m_requestId.
    if (m_busy || !validate())
        return;
    setBusy(true);
    m_record = buildRecord();
    // m_edit decides whether the upload updates the entry m_entryId or adds a new one.
    m_phonebook.UploadEntry(m_record, m_entryId, m_edit, m_requestId);
}

void TAddWContact::setBusy(bool busy)
{
    m_busy = busy;
    // The tabs and OK are disabled while an upload is pending. Cancel stays enabled, and after
    // closing, onEvent ignores the late reply.
    PageControl->setEnabled(!busy);
    btn_ok->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TAddWContact::onEvent(const TObjEvent &event)
{
    // After finish, no event is handled, even one already on its way.
    if (m_closed)
        return;
    // Going offline closes the dialog whatever it is doing.
    if (event.Id() == EventId::kOffline) {
        close();
        return;
    }
    // Only an add or update reply that carries this dialog's TRANS_ID, and only while an upload is
    // pending, is handled.
    if ((event.Id() != EventId::kPhonebookEntryUpdated && event.Id() != EventId::kPhonebookEntryAdded) || !m_busy
        || event.GetInt("TRANS_ID") != m_requestId)
        return;
    // On failure the dialog becomes usable again, and a retry sends the same request id.
    if (event.GetInt("SUCCESS") != 1) {
        m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_upd_fail));
        setBusy(false);
        return;
    }
    // A new entry takes the ID the server gave. An edited one replaces the old local entry, which
    // is removed first.
    if (!m_edit)
        m_record.ID = m_entryId = event.GetInt("ID");
    else
        m_phonebook.RemoveEntry(m_entryId, true);
    m_phonebook.AddEntry(m_record);
    setBusy(false);
    // The phonebook change is posted before closing.
    TObjEventInternal(m_queue).PostPhonebookChanged();
    close();
}

void TAddWContact::btn_open_photoClick()
{
    // The file dialog waits for the user; the window may be closed meanwhile.
    const QPointer<TAddWContact> alive(this);
    const QString file = m_prompt.openFileName(this, QString::fromUtf8(addWContactTexts(m_lang).open), QString(),
                                               QString::fromUtf8(addWContactTexts(m_lang).photoFilter));
    if (!alive || !isVisible() || file.isEmpty())
        return;
    const QFileInfo info(file);
    // A path that is not a regular file gets the same message as a file that is too large.
    if (!info.isFile() || !PhotoSizeAccepted(info.size())) {
        m_prompt.information(this, windowTitle(), QString::fromUtf8(addWContactTexts(m_lang).photoTooLarge));
        return;
    }
    img_prev_photo->setPixmap(QPixmap(file));
    m_edits["edt_photo_filename"]->setText(file);
}

void TAddWContact::openLinkOf(const QString &text, bool allowMailto)
{
    // The text is converted to Latin-1 bytes before LinkTarget checks and builds the link.
    const std::string link = LinkTarget(text.toLatin1().toStdString(), allowMailto);
    if (!link.empty())
        platform::openLink(link, allowMailto);
}

// Installed only on the three link labels, so a mouse release on any of them opens its text. Only
// the e-mail label allows mailto:. The base result is returned, so the event carries on as usual.
bool TAddWContact::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched))
            openLinkOf(label->text(), label == m_summary["sum_email"]);
    }
    return QDialog::eventFilter(watched, event);
}

// Accept, reject, Escape and close() all pass through done or closeEvent to this method. m_closed
// makes it run once: the listener is removed and OnClosed is called exactly once.
void TAddWContact::finish()
{
    if (!m_closed) {
        m_closed = true;
        m_listener.Remove();
        if (OnClosed)
            OnClosed();
    }
}

void TAddWContact::done(int result)
{
    finish();
    QDialog::done(result);
}

void TAddWContact::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}
