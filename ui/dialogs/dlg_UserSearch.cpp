// The user search dialog; see dlg_UserSearch.h.
#include "ui/dialogs/dlg_UserSearch.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/text/AnsiText.h"
#include "ui/dialogs/UserActions.h"
#include "ui/dialogs/UserRows.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/PromptService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

// The dialog's height with the result panel shown. Without it, the height is 493 − 244 = 249.
constexpr int kSearchFormWidth = 501;
constexpr int kSearchFormHeight = 493; // with the results shown
// The search value's maximum length in characters, applied to fld_Val.
constexpr int kSearchValueLength = 30;
// The match types in the order of the list, as the server numbers them.
constexpr int kFirstMatchType = 2; // equals; then begins with (3), ends with (4)
// Sent as fields.field on every search; the dialog offers no other field.
constexpr int kSearchByUserName = 1;

struct UserSearchTexts {
    const char *caption;
    const char *info;
    // The array sizes set the item counts of the combo boxes, and each item's position is the
    // index that is sent. Type indices 0–2 become match types 2–4; age (0–7) and gender (0–2) go
    // out as they are, with 0 meaning any.
    const char *types[3];
    const char *ages[8];
    const char *genders[3];
    const char *userName;
    const char *age;
    const char *gender;
    const char *online;
    const char *photo;
    const char *search;
    const char *newSearch;
    const char *searching;
    const char *name;
    const char *close;
};

constexpr UserSearchTexts kUserSearchEnglish{
    "Find Users...",
    "This feature allows you to easily find other users. Simply fill out the fields below and click \"Search...\".",
    {"equals", "begins with", "ends with"},
    {"Any age", "up to 17", "18 to 22", "23 to 29", "30 to 39", "40 to 49", "50 to 59", "60 and up..."},
    {"Any", "males", "females"},
    "Username",
    "Age",
    "Gender",
    "Only users that are online",
    "Only find members who have a photo profile",
    "Search...",
    "New search",
    "Searching...",
    "Name",
    "Close"};
constexpr UserSearchTexts kUserSearchSwedish{
    "Sök användare...",
    "Här hittar du enkelt andra användare. Fyll i fälten nedan och klicka på \"Sök...\".",
    {"är lika med", "börjar med", "slutar med"},
    {"Alla åldrar", "upp till 17", "18 till 22", "23 till 29", "30 till 39", "40 till 49", "50 till 59",
     "60 och äldre..."},
    {"Alla", "män", "kvinnor"},
    "Användarnamn",
    "Ålder",
    "Kön",
    "Bara användare som är online",
    "Bara medlemmar som har ett profilfoto",
    "Sök...",
    "Ny sökning",
    "Söker...",
    "Namn",
    "Stäng"};

// Swedish when that language is active, English for every other language.
const UserSearchTexts &userSearchTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kUserSearchSwedish : kUserSearchEnglish;
}

// items is any range of C strings. Each one becomes an item in order, so an item's position is its
// combo index.
QComboBox *searchList(QWidget *parent, const char *name, const auto &items)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    for (const char *item : items)
        list->addItem(QString::fromUtf8(item));
    return list;
}

} // namespace

TfrmUserSearch::TfrmUserSearch(TLangMod &lang, PromptService &prompt, UserActions &window, Scheduler &scheduler,
                               QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_window(window)
{
    setObjectName(QStringLiteral("frmUserSearch"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const UserSearchTexts &texts = userSearchTexts(m_lang);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    auto *infoBox = MakeDialogHeaderPanel(this);
    infoBox->setFixedHeight(49);
    auto *header = new QVBoxLayout(infoBox);
    header->setContentsMargins(10, 4, 10, 4);
    lbl_info = new QLabel(infoBox);
    lbl_info->setTextFormat(Qt::PlainText);
    lbl_info->setWordWrap(true);
    header->addWidget(lbl_info);
    layout->addWidget(infoBox);

    auto *fields = new QGridLayout;
    fields->setContentsMargins(12, 0, 12, 0);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    fld_Type = searchList(this, "fld_Type", texts.types);
    fld_Val = new QLineEdit(this);
    fld_Val->setObjectName(QStringLiteral("fld_Val"));
    fld_Val->setMaxLength(kSearchValueLength);
    // The filter catches Enter in the value field; see eventFilter.
    fld_Val->installEventFilter(this);
    fld_Age = searchList(this, "fld_Age", texts.ages);
    fld_Gen = searchList(this, "fld_Gen", texts.genders);
    lbl_userName = new QLabel(this);
    lbl_age = new QLabel(this);
    lbl_gender = new QLabel(this);
    fields->addWidget(lbl_userName, 0, 0);
    fields->addWidget(fld_Type, 0, 1);
    fields->addWidget(fld_Val, 0, 2, 1, 3);
    fields->addWidget(lbl_age, 1, 0);
    fields->addWidget(fld_Age, 1, 1);
    fields->addWidget(lbl_gender, 1, 3, Qt::AlignRight);
    fields->addWidget(fld_Gen, 1, 4);
    fields->setColumnStretch(2, 1);
    chk_online = new QCheckBox(this);
    chk_online->setObjectName(QStringLiteral("chk_online"));
    chk_pic = new QCheckBox(this);
    chk_pic->setObjectName(QStringLiteral("chk_pic"));
    // The photo option is hidden, so the user cannot tick it. It stays unchecked and fields.photo
    // goes out as 0.
    chk_pic->hide();
    fields->addWidget(chk_online, 2, 1, 1, 4);
    fields->addWidget(chk_pic, 3, 1, 1, 4);
    layout->addLayout(fields);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    btn_search = MakeUserDialogButton(this, "btn_search", "");
    btn_new_search = MakeUserDialogButton(this, "btn_new_search", "");
    searchRow->addStretch(1);
    searchRow->addWidget(btn_new_search);
    searchRow->addWidget(btn_search);
    layout->addLayout(searchRow);

    pnl_search_res = new QWidget(this);
    pnl_search_res->setObjectName(QStringLiteral("pnl_search_res"));
    // The fixed height is what ShowResultPanel adds to or removes from the dialog's height.
    pnl_search_res->setFixedHeight(kResultPanelHeight);
    auto *resultLayout = new QVBoxLayout(pnl_search_res);
    resultLayout->setContentsMargins(12, 0, 12, 0);
    resBox = new QGroupBox(pnl_search_res);
    resBox->setObjectName(QStringLiteral("resBox"));
    auto *boxLayout = new QVBoxLayout(resBox);
    Results = MakeUserList(resBox, "Results", {{QString(), 30}, {QString(), 150}, {QString(), 60}, {QString(), 70}});
    // Mouse presses on rows arrive at the tree's viewport, not at the tree itself, so the filter
    // is installed there.
    Results->viewport()->installEventFilter(this);
    boxLayout->addWidget(Results);
    resultLayout->addWidget(resBox);
    // The panel starts hidden, matching the base height set at the end of the constructor.
    pnl_search_res->hide();
    layout->addWidget(pnl_search_res);
    layout->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 0);
    btn_close = MakeUserDialogButton(this, "btn_close", "");
    bottom->addStretch(1);
    bottom->addWidget(btn_close);
    layout->addLayout(bottom);

    // The timer re-enables the search button kSearchPauseMs (1000 ms) after each search.
    btn_timer = scheduler.singleShotTimer([this] { btn_timerTimer(); });
    btn_timer->setInterval(kSearchPauseMs);

    connect(btn_search, &QPushButton::clicked, this, &TfrmUserSearch::btn_searchClick);
    connect(btn_new_search, &QPushButton::clicked, this, &TfrmUserSearch::btn_new_searchClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(Results, &QTreeWidget::itemSelectionChanged, this, &TfrmUserSearch::ResultsChange);
    connect(Results, &QTreeWidget::itemDoubleClicked, this, &TfrmUserSearch::ResultsDblClick);
    connect(Results->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListColumnClick(*Results, m_sort, column); });
    // Escape, the window's close button and "Close" all end here.
    connect(this, &QDialog::finished, this, [this] { m_listener.Remove(); });
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmUserSearch::applyTexts);
    applyTexts();
    // 493 − 244 gives a base height of 249 without results.
    m_baseHeight = kSearchFormHeight - kResultPanelHeight;
    setFixedSize(kSearchFormWidth, m_baseHeight);
}

TfrmUserSearch::~TfrmUserSearch() = default;

void TfrmUserSearch::applyTexts()
{
    const UserSearchTexts &texts = userSearchTexts(m_lang);
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    setWindowTitle(text(texts.caption));
    lbl_info->setText(text(texts.info));
    // Items are retitled by position. The combo boxes keep their indices and selections, and the
    // arrays must keep the item order used by searchList.
    const auto retitle = [&](QComboBox *list, const auto &items) {
        int index = 0;
        for (const char *item : items)
            list->setItemText(index++, text(item));
    };
    retitle(fld_Type, texts.types);
    retitle(fld_Age, texts.ages);
    retitle(fld_Gen, texts.genders);
    lbl_userName->setText(text(texts.userName));
    lbl_age->setText(text(texts.age));
    lbl_gender->setText(text(texts.gender));
    chk_online->setText(text(texts.online));
    chk_pic->setText(text(texts.photo));
    for (QCheckBox *box : {chk_online, chk_pic})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(box->text()) + 25);
    btn_search->setText(text(texts.search));
    btn_new_search->setText(text(texts.newSearch));
    btn_close->setText(text(texts.close));
    Results->setHeaderLabels({QString(), text(texts.name), text(texts.age), text(texts.gender)});
    // The title is kept as a state rather than as text, so it can be rebuilt in the new language.
    showResultTitle();
    RetranslateGenderColumn(*Results, 3, m_lang, [this](int record) -> std::optional<int> {
        // No gender is given before the first reply, while m_results is still empty.
        const std::optional<SRec> item = m_results ? m_results->Item(record) : std::nullopt;
        return item ? std::optional<int>(item->Gender) : std::nullopt;
    });
}

void TfrmUserSearch::showResultTitle()
{
    switch (m_resultTitle) {
    case ResultTitle::None: resBox->setTitle(QString()); break;
    case ResultTitle::Searching: resBox->setTitle(QString::fromUtf8(userSearchTexts(m_lang).searching)); break;
    case ResultTitle::Hits:
        // With m_hits 1 the singular text is used. With 7, the plural text has [HITS] replaced by
        // "7".
        resBox->setTitle(
            ReplacePlaceholder(m_lang.GetText(m_hits == 1 ? LangKey::info_hits_single : LangKey::info_hits),
                               QStringLiteral("[HITS]"), QString::number(m_hits)));
        break;
    case ResultTitle::NoUsers: resBox->setTitle(m_lang.GetText(LangKey::info_no_users_found)); break;
    }
}

void TfrmUserSearch::Start(TObjEventQue &queue, TransSender &sender, int32_t ownUid, TObjContactList &contacts)
{
    m_sender = &sender;
    m_ownUid = ownUid;
    m_contacts = &contacts;
    // A restart drops the results and the selection from any earlier use.
    m_results.reset();
    m_current.reset();
    m_listener.Add(queue, "DLG_FIND", [this](const TObjEvent &event) { ServerEvent(event); });
    show();
}

void TfrmUserSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each show from show() resets the form and hides the results. Spontaneous shows, such as
    // restoring the window, keep them.
    if (!event->spontaneous())
        FormShow();
}

void TfrmUserSearch::FormShow()
{
    Results->clear();
    ShowResultPanel(false);
    for (QComboBox *list : {fld_Type, fld_Age, fld_Gen})
        list->setCurrentIndex(0);
    fld_Val->setFocus();
}

void TfrmUserSearch::ShowResultPanel(bool show)
{
    pnl_search_res->setVisible(show);
    // The dialog becomes 493 high with results and 249 without.
    setFixedSize(kSearchFormWidth, show ? m_baseHeight + kResultPanelHeight : m_baseHeight);
}

bool TfrmUserSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fld_Val && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true swallows Enter in both cases, so it goes no further than the line edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter searches as the button does, and only while the button may be used.
            if (btn_search->isEnabled())
                btn_searchClick();
            return true;
        }
    }
    if (watched == Results->viewport() && event->type() == QEvent::MouseButtonPress)
        return ResultsMouseDown(static_cast<QMouseEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TfrmUserSearch::btn_searchClick()
{
    // No search can be sent before Start.
    if (!m_sender)
        return;
    // The button stays disabled until btn_timer fires, so searches are at least kSearchPauseMs
    // apart, whether started by click or by Enter.
    btn_timer->start();
    btn_search->setEnabled(false);
    Results->clear();
    m_current.reset();
    if (!pnl_search_res->isVisible())
        ShowResultPanel(true);
    m_resultTitle = ResultTitle::Searching;
    showResultTitle();
    // The results are emptied but kept, so recordOf finds nothing for the rows until the reply
    // arrives.
    if (m_results)
        m_results->Clear();

    // Each search gets a new id. SearchReply drops any reply whose TRANS_ID differs, so a late
    // answer to an earlier search is ignored.
    m_requestId = m_sender->NewTransId();
    SearchFields fields;
    fields.field = kSearchByUserName;
    // For example, "begins with" at index 1 goes out as match type 3.
    fields.type = kFirstMatchType + fld_Type->currentIndex();
    fields.age = fld_Age->currentIndex();
    fields.gender = fld_Gen->currentIndex();
    fields.online = chk_online->isChecked() ? 1 : 0;
    fields.photo = chk_pic->isChecked() ? 1 : 0;
    // The value is sent as ANSI text, converted from the field's QString.
    fields.value = QStringToAnsi(fld_Val->text());
    m_sender->SendTrans(BuildSearchTrans(fields, m_requestId));
}

void TfrmUserSearch::btn_timerTimer()
{
    btn_timer->stop();
    btn_search->setEnabled(true);
}

void TfrmUserSearch::btn_new_searchClick()
{
    for (QComboBox *list : {fld_Type, fld_Age, fld_Gen})
        list->setCurrentIndex(0);
    fld_Val->clear();
    fld_Val->setFocus();
    if (pnl_search_res->isVisible())
        ShowResultPanel(false);
}

void TfrmUserSearch::ServerEvent(const TObjEvent &event)
{
    switch (event.Id()) {
    case EventId::kSearchResults: SearchReply(event); break;
    // A change to the block list changes the row pictures, which reflect the blocked state.
    case EventId::kBlockListChanged: RefreshPictures(); break;
    case EventId::kOffline: close(); break;
    default: break;
    }
}

void TfrmUserSearch::SearchReply(const TObjEvent &event)
{
    // A negative id means no search was sent. The id is compared as text against the reply's
    // TRANS_ID.
    if (m_requestId < 0 || event.GetStr("TRANS_ID") != std::to_string(m_requestId))
        return;
    // Each reply replaces the earlier results object. recordOf and the gender retranslation both
    // read from it.
    m_results = std::make_unique<TObjSearchRes>(m_lang);
    m_results->Parse(event);
    int count = m_results->Count();
    // Above kMaxRows the user is told, and only the count shown in the title is capped at
    // kMaxRows.
    if (count > TObjSearchRes::kMaxRows) {
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_over_100)));
        count = TObjSearchRes::kMaxRows;
    }
    std::vector<ListRow> rows;
    m_results->FillRows(rows, m_contacts.data());
    FillUserRows(*Results, rows);
    // The rows were replaced, so no record stays selected.
    m_current.reset();
    m_hits = count;
    m_resultTitle = count > 0 ? ResultTitle::Hits : ResultTitle::NoUsers;
    showResultTitle();
    // Zero hits sets the "no users" title and also shows a prompt suggesting a broader search.
    if (count == 0)
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_broaden_search)));
}

void TfrmUserSearch::RefreshPictures()
{
    // Pictures need the block list, which goes away with the contact list.
    if (!m_contacts)
        return;
    for (int i = 0; i < Results->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = Results->topLevelItem(i);
        if (const std::optional<SRec> record = recordOf(item))
            SetUserRowPicture(*item, TObjContactList::ContactImageIndex(record->Status, record->Gender,
                                                                        m_contacts->IsBlocked(record->UID)));
    }
}

std::optional<SRec> TfrmUserSearch::recordOf(const QTreeWidgetItem *item) const
{
    if (!m_results || !item)
        return std::nullopt;
    // UserRowRecord reads the record index from the row; the lookup is left to
    // TObjSearchRes::Item.
    return m_results->Item(UserRowRecord(item));
}

void TfrmUserSearch::ResultsChange()
{
    const QList<QTreeWidgetItem *> selected = Results->selectedItems();
    // Only the first selected row counts; with no selection, m_current is cleared.
    m_current = selected.isEmpty() ? std::nullopt : recordOf(selected.front());
}

void TfrmUserSearch::ResultsDblClick(QTreeWidgetItem *item)
{
    if (const std::optional<SRec> record = recordOf(item))
        m_window.ShowWebProfile(record->UID);
}

bool TfrmUserSearch::ResultsMouseDown(QMouseEvent *event)
{
    // The event comes from the viewport, so its position is already in the coordinates itemAt
    // expects.
    QTreeWidgetItem *item = Results->itemAt(event->position().toPoint());
    if (!item || !m_sender)
        return false;
    // The row under the pointer is the one acted on, whichever button pressed it.
    Results->setCurrentItem(item);
    item->setSelected(true);
    ResultsChange();
    // Rows of the own user offer no menu and no chat, and their press goes on to the tree.
    if (!m_current || m_current->UID == m_ownUid)
        return false;
    // The main window receives a Contact built from the search record, then acts on it for the
    // chat or the menu.
    Contact contact;
    contact.UID = m_current->UID;
    contact.Status = m_current->Status;
    contact.Age = m_current->Age;
    contact.Gender = m_current->Gender;
    contact.Username = m_current->Username;
    m_window.SetPopupContact(contact);
    // Ctrl with a left click starts a message to the user and consumes the press.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        m_window.usr_SendMessClick();
        return true;
    }
    if (event->button() == Qt::RightButton) {
        // The tree takes focus before the main window's user menu opens at the pointer's screen
        // position.
        Results->setFocus();
        m_window.PopupUserMenu(event->globalPosition().toPoint());
        return true;
    }
    // Other presses, such as a plain left click, are left to the tree.
    return false;
}
