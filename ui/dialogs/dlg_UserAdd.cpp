// The add-user dialog; see dlg_UserAdd.h.
#include "ui/dialogs/dlg_UserAdd.h"

#include "contacts/list/ObjSearchRes.h"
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
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/TitleWidth.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The longest name the field accepts, the design size of the dialog, and the search type sent in
// SearchFields.type for every lookup.
constexpr int kUserAddValueLength = 40;
constexpr int kUserAddWidth = 327;
constexpr int kUserAddHeight = 175;
constexpr int kUserAddExactMatch = 2;

// The fixed captions in one language; applyTexts chooses between the English and the Swedish set.
struct UserAddTexts {
    const char *caption;
    const char *info;
    const char *userName;
    const char *hint;
    const char *add;
    const char *cancel;
};

constexpr UserAddTexts kUserAddEnglish{
    "Add User to ContactLlist",
    "In order to add a contact to your contact list, simply enter the username and click \"Add\".",
    "Username equals",
    "For example: anna.berg or olle_72",
    "Add",
    "Cancel"};
constexpr UserAddTexts kUserAddSwedish{
    "Lägg till användare i kontaktlistan",
    "Skriv användarnamnet och klicka på \"Lägg till\" för att lägga till en kontakt i din kontaktlista.",
    "Användarnamnet är",
    "Till exempel: anna.berg eller olle_72",
    "Lägg till",
    "Avbryt"};

} // namespace

TfrmUserAdd::TfrmUserAdd(TLangMod &lang, PromptService &prompt, UserActions &window, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_window(window)
{
    setObjectName(QStringLiteral("frmUserAdd"));
    // Closing frees the dialog; the finished handler below removes the listener first.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(6);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 6, 10, 6);
    auto *imgInfo = new QLabel(infoBox);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setPixmap(GlyphPixmap(TGlyph::AddUser, 32));
    lbl_header = new QLabel(infoBox);
    lbl_header->setTextFormat(Qt::PlainText);
    lbl_header->setWordWrap(true);
    header->addWidget(imgInfo);
    header->addWidget(lbl_header, 1);
    layout->addWidget(infoBox);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    body->setSpacing(4);
    lbl_username = new QLabel(this);
    lbl_username->setObjectName(QStringLiteral("lbl_username"));
    edt_value = new QLineEdit(this);
    edt_value->setObjectName(QStringLiteral("edt_value"));
    edt_value->setMaxLength(kUserAddValueLength);
    // Return and Enter in the name field are handled in eventFilter instead of by the dialog.
    edt_value->installEventFilter(this);
    lbl_username->setBuddy(edt_value);
    lbl_info = new QLabel(this);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_info->setEnabled(true);
    body->addWidget(lbl_username);
    body->addWidget(edt_value);
    body->addWidget(lbl_info);
    layout->addLayout(body);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    btn_add = MakeUserDialogButton(this, "btn_add", "");
    // Add stays disabled until there is text in the field and no search is running;
    // edt_valueChange keeps it that way.
    btn_add->setEnabled(false);
    btn_cancel = MakeUserDialogButton(this, "btn_cancel", "");
    buttons->addStretch(1);
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    connect(btn_add, &QPushButton::clicked, this, &TfrmUserAdd::btn_addClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmUserAdd::btn_cancelClick);
    connect(edt_value, &QLineEdit::textChanged, this, &TfrmUserAdd::edt_valueChange);
    // Escape, the window's close button and "Cancel" when idle all end here.
    connect(this, &QDialog::finished, this, [this] {
        unsetCursor();
        m_listener.Remove();
    });
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmUserAdd::applyTexts);
    applyTexts();
}

void TfrmUserAdd::applyTexts()
{
    const UserAddTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kUserAddSwedish : kUserAddEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    // Wider than its design where the title needs it, so the frame shows it whole.
    setFixedSize(std::max(kUserAddWidth, TitleBarWidth(windowTitle())), kUserAddHeight);
    lbl_header->setText(QString::fromUtf8(texts.info));
    lbl_username->setText(QString::fromUtf8(texts.userName));
    lbl_info->setText(QString::fromUtf8(texts.hint));
    btn_add->setText(QString::fromUtf8(texts.add));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
}

TfrmUserAdd::~TfrmUserAdd() = default;

void TfrmUserAdd::Start(TObjEventQue &queue, TransSender &sender)
{
    m_sender = &sender;
    // Start clears m_busy, and only after that is the listener registered and the dialog shown.
    m_busy = false;
    m_listener.Add(queue, "DLG_USERADD", [this](const TObjEvent &event) { ServerEvent(event); });
    show();
    edt_value->setFocus();
}

bool TfrmUserAdd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edt_value && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are always consumed here, so the dialog never handles them as well;
        // they start a search only when Add is enabled.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (btn_add->isEnabled())
                btn_addClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Add is enabled only when no search is running and the field is not empty.
void TfrmUserAdd::edt_valueChange() { btn_add->setEnabled(!m_busy && !edt_value->text().isEmpty()); }

void TfrmUserAdd::SetBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // The name field and its labels are disabled while busy, so the name searched for cannot
    // change before its reply arrives.
    for (QWidget *widget :
         {static_cast<QWidget *>(lbl_username), static_cast<QWidget *>(edt_value), static_cast<QWidget *>(lbl_info)})
        widget->setEnabled(!busy);
    // Add is recomputed from the new m_busy state.
    edt_valueChange();
}

void TfrmUserAdd::btn_addClick()
{
    if (!m_sender || m_busy)
        return;
    const QString name = edt_value->text();
    // A name shorter than kMinNameLength is refused here with a prompt, and nothing is sent.
    if (name.size() < kMinNameLength) {
        edt_value->setFocus();
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_username_too_short)));
        return;
    }
    SetBusy(true);
    // Each search gets a fresh transaction id, and SearchReply accepts only the reply that carries
    // it.
    m_requestId = m_sender->NewTransId();
    SearchFields fields;
    fields.type = kUserAddExactMatch;
    fields.value = QStringToAnsi(name);
    m_sender->SendTrans(BuildSearchTrans(fields, m_requestId));
}

void TfrmUserAdd::btn_cancelClick()
{
    // While a search runs, Cancel only stops waiting for it; its answer is then ignored.
    if (m_busy) {
        // SetBusy(false) makes m_busy false, and SearchReply then drops the late reply.
        SetBusy(false);
        edt_value->setFocus();
        return;
    }
    close();
}

void TfrmUserAdd::ServerEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kOffline)
        close();
    else if (event.Id() == EventId::kSearchResults)
        SearchReply(event);
}

void TfrmUserAdd::SearchReply(const TObjEvent &event)
{
    // Replies are dropped when no search is waiting or when TRANS_ID is not the id of the latest
    // request.
    if (!m_busy || event.GetStr("TRANS_ID") != std::to_string(m_requestId))
        return;
    TObjSearchRes results(m_lang);
    // Results are parsed only when COUNT is positive; otherwise Item(0) finds nothing and the
    // not-found prompt is shown.
    if (event.GetInt("COUNT") > 0)
        results.Parse(event);
    SetBusy(false);
    const std::optional<SRec> first = results.Item(0);
    if (!first) {
        // [TEXT] in the not-found message is replaced by the name as typed, and focus returns to
        // the field for another try.
        m_prompt.information(this, windowTitle(),
                             BoxText(ReplacePlaceholder(m_lang.GetText(LangKey::info_user_not_found),
                                                        QStringLiteral("[TEXT]"), edt_value->text())));
        edt_value->setFocus();
        return;
    }
    // Only the first result is used, which is passed to AddContact, and the dialog then closes and
    // frees itself.
    m_window.AddContact(first->UID, first->Age, first->Username, first->Gender);
    close();
}
