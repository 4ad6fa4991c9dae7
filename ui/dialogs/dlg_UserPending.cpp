// The pending requests dialog; see dlg_UserPending.h.
#include "ui/dialogs/dlg_UserPending.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "ui/dialogs/UserActions.h"
#include "ui/dialogs/UserRows.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/ListSort.h"
#include "ui/widgets/PromptService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Values sent as the auth argument of AnswerAuthRequest. Only kPendingAccept leads to the offer to
// add the user back. Deny and Block both send kPendingDeny and differ only in the local BlockUser
// call in forgetPending.
constexpr int32_t kPendingAccept = 1;
constexpr int32_t kPendingDeny = -1;

// One language's texts for the dialog. applyTexts takes the Swedish set when that language is
// active and the English set otherwise, so both sets must fill every field.
struct UserPendingTexts {
    const char *caption;
    const char *info;
    const char *userName;
    const char *age;
    const char *gender;
    const char *add;
    const char *deny;
    const char *block;
    const char *close;
};

constexpr UserPendingTexts kUserPendingEnglish{
    "Pending Users",
    "Pending users are persons that have added you to their contact list and are awaiting your authorization.",
    "Username",
    "Age",
    "Gender",
    "Add",
    "Deny",
    "Block",
    "Close"};
constexpr UserPendingTexts kUserPendingSwedish{
    "Väntande användare",
    "Väntande användare är personer som har lagt till dig i sin kontaktlista och väntar på ditt godkännande.",
    "Användarnamn",
    "Ålder",
    "Kön",
    "Lägg till",
    "Neka",
    "Blockera",
    "Stäng"};

// The sort order belongs to the running program, not to one dialog: it starts on the
// first column, descending, and the next dialog goes on from where the last one left it.
ListSortState &pendingSortState()
{
    static ListSortState state{0, false};
    return state;
}

} // namespace

TfrmUserPending::TfrmUserPending(TLangMod &lang, PromptService &prompt, UserActions &window, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_window(window)
{
    setObjectName(QStringLiteral("frmUserPending"));
    // The dialog deletes itself when closed. This is why the question box's callback in Answer
    // checks a QPointer before touching the dialog again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QVBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    lbl_info = new QLabel(infoBox);
    lbl_info->setTextFormat(Qt::PlainText);
    lbl_info->setWordWrap(true);
    header->addWidget(lbl_info);
    layout->addWidget(infoBox);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(10, 0, 10, 0);
    // Four columns, 30, 160, 70 and 100 wide. The first has no header text, and the fourth (index
    // 3) is the gender column that applyTexts retranslates.
    Pending = MakeUserList(this, "Pending", {{QString(), 30}, {QString(), 160}, {QString(), 70}, {QString(), 100}});
    middle->addWidget(Pending, 1);
    layout->addLayout(middle, 1);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(10, 0, 10, 0);
    btn_auth = MakeUserDialogButton(this, "btn_auth", "");
    btn_deny = MakeUserDialogButton(this, "btn_deny", "");
    btn_block = MakeUserDialogButton(this, "btn_block", "");
    // The three answer buttons start disabled. PendingChange enables them only while the selected
    // row maps to a record in m_records.
    for (QPushButton *button : {btn_auth, btn_deny, btn_block}) {
        button->setEnabled(false);
        actions->addWidget(button);
    }
    actions->addStretch(1);
    btn_close = MakeUserDialogButton(this, "btn_close", "");
    actions->addWidget(btn_close);
    layout->addLayout(actions);

    connect(btn_auth, &QPushButton::clicked, this, &TfrmUserPending::btn_authClick);
    connect(btn_deny, &QPushButton::clicked, this, &TfrmUserPending::btn_denyClick);
    connect(btn_block, &QPushButton::clicked, this, &TfrmUserPending::btn_blockClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Pending, &QTreeWidget::itemSelectionChanged, this, &TfrmUserPending::PendingChange);
    // A click on a row that is already selected changes no selection, but it still reruns the
    // button check.
    connect(Pending, &QTreeWidget::itemClicked, this, &TfrmUserPending::PendingChange);
    connect(Pending, &QTreeWidget::itemDoubleClicked, this, &TfrmUserPending::PendingDblClick);
    connect(Pending->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListColumnClick(*Pending, pendingSortState(), column); });
    // Removing the listener once the dialog finishes stops queue events from reaching a dialog
    // that is about to delete itself.
    connect(this, &QDialog::finished, this, [this] { m_listener.Remove(); });
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmUserPending::applyTexts);
    applyTexts();
    setFixedSize(451, 287);
}

void TfrmUserPending::applyTexts()
{
    const UserPendingTexts &texts =
        m_lang.ActiveLanguage() == TLangMod::kSwedish ? kUserPendingSwedish : kUserPendingEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    lbl_info->setText(QString::fromUtf8(texts.info));
    Pending->setHeaderLabels(
        {QString(), QString::fromUtf8(texts.userName), QString::fromUtf8(texts.age), QString::fromUtf8(texts.gender)});
    btn_auth->setText(QString::fromUtf8(texts.add));
    btn_deny->setText(QString::fromUtf8(texts.deny));
    btn_block->setText(QString::fromUtf8(texts.block));
    btn_close->setText(QString::fromUtf8(texts.close));
    // The rows stay those of the opening; only their gender words change language.
    RetranslateGenderColumn(*Pending, 3, m_lang, [this](int record) -> std::optional<int> {
        if (record < 0 || record >= static_cast<int>(m_records.size()))
            return std::nullopt;
        return m_records[static_cast<size_t>(record)].Gender;
    });
}

TfrmUserPending::~TfrmUserPending() = default;

void TfrmUserPending::Start(TObjEventQue &queue, TObjTransExec &requests, TObjContactList &contacts)
{
    m_requests = &requests;
    m_contacts = &contacts;
    // The list stays as it was when the dialog opened; only the end of the session, which
    // takes the contact list with it, closes the dialog.
    m_listener.Add(queue, "DLG_USERPENDING", [this](const TObjEvent &event) {
        if (event.Id() == EventId::kOffline)
            close();
    });
    // show() leads to showEvent, which queues FillPending. m_requests and m_contacts must
    // therefore be set before this call.
    show();
}

void TfrmUserPending::showEvent(QShowEvent *event)
{
    // Shows sent by the window system, such as restoring a minimized window, are spontaneous and
    // pass without a refill.
    QDialog::showEvent(event);
    // Filled on a later turn of the loop, once the window has been drawn.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, &TfrmUserPending::FillPending);
}

void TfrmUserPending::FillPending()
{
    // m_contacts is null until Start has run, and again once the contact list has been destroyed.
    if (!m_contacts)
        return;
    // The records and the rows are taken one after the other from the same contact list. The
    // record index each row carries is looked up in this copy.
    m_records = m_contacts->Pending().Items();
    std::vector<ListRow> rows;
    m_contacts->FillPendingList(rows);
    FillUserRows(*Pending, rows);
    // The rows were just replaced, so the buttons follow whatever selection is left.
    PendingChange();
}

std::optional<ContactPend> TfrmUserPending::selectedRecord() const
{
    const QList<QTreeWidgetItem *> selected = Pending->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // Only the first selected item counts. A row whose index falls outside m_records yields no
    // record, which keeps the buttons disabled.
    const int index = UserRowRecord(selected.front());
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        return std::nullopt;
    return m_records[static_cast<size_t>(index)];
}

void TfrmUserPending::PendingChange()
{
    const bool chosen = selectedRecord().has_value();
    for (QPushButton *button : {btn_auth, btn_deny, btn_block})
        button->setEnabled(chosen);
}

void TfrmUserPending::PendingDblClick(QTreeWidgetItem *item)
{
    const int index = UserRowRecord(item);
    // A row without a matching record opens nothing.
    if (index >= 0 && index < static_cast<int>(m_records.size()))
        m_window.ShowWebProfile(m_records[static_cast<size_t>(index)].UID);
}

void TfrmUserPending::btn_authClick() { Answer(kPendingAccept, false); }

void TfrmUserPending::btn_denyClick() { Answer(kPendingDeny, false); }

void TfrmUserPending::btn_blockClick() { Answer(kPendingDeny, true); }

void TfrmUserPending::Answer(int32_t auth, bool block)
{
    const std::optional<ContactPend> record = selectedRecord();
    // Nothing is sent without a valid selection, before Start, or after the contact list is gone.
    if (!record || !m_requests || !m_contacts)
        return;
    // The answer goes out first. An accepted request stays accepted even if the user then declines
    // to add the person.
    m_requests->AnswerAuthRequest(record->UID, auth);
    // The add-back question is asked only on accept, and only when the user is not already a
    // contact. Every other case forgets the request at once.
    if (auth == kPendingAccept && !m_contacts->IsContact(record->UID)) {
        const QString question =
            ReplacePlaceholder(m_lang.GetText(LangKey::info_add_user), QStringLiteral("[TEXT]"), record->Username);
        // The session, and with it this dialog and its rows, may end while the box is
        // open: the answer works from the copied record alone.
        m_prompt.question(this, windowTitle(), BoxText(question),
                          [this, record = *record](PromptService::Answer answer) {
                              if (!m_contacts)
                                  return;
                              // AddContact may lead to this dialog being deleted. The QPointer
                              // lets the record be forgotten only if the dialog and the contact
                              // list both still exist. A No answer forgets it as well.
                              const QPointer<TfrmUserPending> alive(this);
                              if (answer == PromptService::Answer::Yes)
                                  m_window.AddContact(record.UID, record.Age, record.Username, record.Gender);
                              if (alive && m_contacts)
                                  forgetPending(record, false);
                          });
        // The row stays listed until the question is answered.
        return;
    }
    forgetPending(*record, block);
}

void TfrmUserPending::forgetPending(const ContactPend &record, bool block)
{
    if (block)
        m_contacts->BlockUser(record.UID, record.Username);
    // The request is dropped from the contact list whether or not the user was blocked first.
    m_contacts->RemovePending(record.UID);
    // The loop runs backwards because taking an item shifts the ones after it. For example,
    // removing row 2 of 5 moves old row 3 to index 2. Every row carrying this UID goes.
    for (int i = Pending->topLevelItemCount() - 1; i >= 0; --i) {
        const int index = UserRowRecord(Pending->topLevelItem(i));
        if (index >= 0 && index < static_cast<int>(m_records.size())
            && m_records[static_cast<size_t>(index)].UID == record.UID)
            delete Pending->takeTopLevelItem(i);
    }
    // The selected row may have just been removed, so the buttons are checked again.
    PendingChange();
}
