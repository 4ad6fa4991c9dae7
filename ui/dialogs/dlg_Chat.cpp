// The chat window; see dlg_Chat.h.
#include "ui/dialogs/dlg_Chat.h"

#include "contacts/chat/ChatModel.h"
#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/runtime/Logger.h"
#include "core/session/OwnPresence.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/ColorNames.h"
#include "core/text/StrUtils.h"
#include "ui/dialogs/dlg_chatTopic.h"
#include "ui/widgets/LimitedMemo.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/ZelvoChatSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// One language's captions for the chat window. The seven emoticons entries name the menu pictures
// in the same order as kChatEmoticonMenuCodes.
struct ChatWinTexts {
    const char *caption;
    const char *invite;
    const char *topic;
    const char *call;
    const char *hangUp;
    const char *profile;
    const char *add;
    const char *block;
    const char *close;
    const char *sendFile;
    const char *send;
    const char *font;
    const char *history;
    const char *saveHistory;
    const char *viewHistory;
    const char *clearHistory;
    const char *showEmoticons;
    const char *lock;
    const char *typing;
    const char *emoticons[7];
};

// chatWinTexts uses this set for every language other than Swedish.
constexpr ChatWinTexts kChatWinEnglish{"Chat Window",
                                       "Invite user to chat",
                                       "Set topic",
                                       "Call",
                                       "Hang up",
                                       "Show user profile",
                                       "Add user to contact list",
                                       "Block user",
                                       "Close",
                                       "Send file or photo",
                                       "Send",
                                       "Font",
                                       "History",
                                       "Save history",
                                       "View history",
                                       "Clear history",
                                       "Show emoticons",
                                       "The conversation is not private.",
                                       "Typing...",
                                       {"Smile", "Sad smile", "Open-mouthed smile", "Winking smile", "Crying face",
                                        "Open-mouthed sad smile", "Surprised smile"}};
constexpr ChatWinTexts kChatWinSwedish{
    "Chattfönster",
    "Bjud in till chatten",
    "Ange ämne",
    "Ring",
    "Lägg på",
    "Visa användarprofil",
    "Lägg till i kontaktlistan",
    "Blockera användare",
    "Stäng",
    "Skicka fil eller foto",
    "Skicka",
    "Typsnitt",
    "Historik",
    "Spara historik",
    "Visa historik",
    "Rensa historik",
    "Visa humörsymboler",
    "Samtalet är inte privat.",
    "Skriver...",
    {"Leende", "Ledsen", "Skratt", "Blinkning", "Gråt", "Förvånat ledsen", "Förvånad"}};

// The codes the emoticon menu inserts, by picture.
constexpr const char *kChatEmoticonMenuCodes[7] = {":)", ":(", ":D", ";)", ":'(", ":S", ":-O"};

// The sizes offered in the font dialog. Its first and last entries bound every stored or chosen
// size through std::clamp, so a stored 20 becomes 14 and a stored 6 becomes 8.
constexpr int kChatFontSizes[] = {8, 9, 10, 11, 12, 13, 14};

// The pictures every chat window's participant rows show, drawn once.
const std::vector<QPixmap> &chatStatusPictures()
{
    // A function-local static, built on the first call and shared by every window: eight pictures
    // of 24 px, indexed 0 to 7.
    static const std::vector<QPixmap> pictures = [] {
        std::vector<QPixmap> drawn;
        for (int i = 0; i < 8; ++i)
            drawn.push_back(ContactPicturePixmap(i, 24));
        return drawn;
    }();
    return pictures;
}

const ChatWinTexts &chatWinTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kChatWinSwedish : kChatWinEnglish;
}

} // namespace

// ---- The window ----------------------------------------------------------------------

TChatWin::TChatWin(const Context &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context), m_trans(context.sender), m_internal(context.queue)
{
    // Closing frees the window. The destructor then calls finishClose again, which returns at once
    // because m_closed is already set.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TChatWin"));
    setMinimumSize(370, 370);
    resize(580, 500);
    setWindowTitle(QString::fromUtf8(chatWinTexts(m_context.lang).caption));
    // Only the model is made here. The widgets are built later by ensureForm, and until then every
    // host method that needs them returns early on a null m_form.
    m_model = std::make_unique<TChatModel>(*this, m_trans, m_context.scheduler, nullptr);
    // While this timer runs, LineAppended only counts new lines; when it fires, showNewLines shows
    // the lines that waited.
    m_viewPace = m_context.scheduler.singleShotTimer([this] { showNewLines(); });
    // Firing does nothing; IncomingAlertDue looks only at whether the timer is still running.
    m_alertQuiet = m_context.scheduler.singleShotTimer([] {});
    connect(&m_context.lang, &TLangMod::languageChanged, this, &TChatWin::ApplyLanguage);
}

TChatWin::~TChatWin() { finishClose(); }

// Builds the form once, the first time the window is shown unminimised or an accessor such as View
// or Input is called.
void TChatWin::ensureForm()
{
    if (m_form)
        return;
    buildForm();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);
    // What the window took in before it had a form.
    for (const int32_t uid : m_model->Participants()) {
        if (const ChatParticipant *participant = m_model->Participant(uid))
            RowAdded(*participant);
        if (m_typing.count(uid))
            chatSession->SetUserTyping(uid, true);
    }
    applyFont();
    showEmoticonButton();
    // Besides the captions, this re-renders the whole conversation through ConversationChanged.
    ApplyLanguage();
    // Qt does not show child widgets added after their parent is already visible, so a form built
    // under a shown window is shown here.
    if (isVisible())
        m_form->show();
}

void TChatWin::buildForm()
{
    m_form = new QWidget(this);
    auto *layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *toolbar = new QToolBar(m_form);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *sendFileAction = nullptr;
    // sendFileAction ends up holding the toolbar action of the last button made. It is read right
    // after btn_sendfile, so it is that button's action; a widget in a toolbar is hidden through
    // its action.
    const auto button = [&](const char *name, TGlyph glyph) {
        auto *made = new QToolButton(toolbar);
        made->setObjectName(QString::fromLatin1(name));
        made->setIcon(GlyphIcon(glyph));
        made->setToolButtonStyle(Qt::ToolButtonIconOnly);
        sendFileAction = toolbar->addWidget(made);
        return made;
    };
    btn_invite = button("btn_invite", TGlyph::Users);
    btn_topic = button("btn_topic", TGlyph::Topic);
    btn_call = button("btn_call", TGlyph::Phone);
    btn_hangup = button("btn_hangup", TGlyph::HangUp);
    btn_sendfile = button("btn_sendfile", TGlyph::FileTransfers);
    // The form keeps "Send file or photo" hidden.
    sendFileAction->setVisible(false);
    btn_profile = button("btn_profile", TGlyph::Profile);
    btn_add = button("btn_add", TGlyph::AddUser);
    btn_block = button("btn_block", TGlyph::Block);
    btn_close = button("btn_close", TGlyph::Close);
    // Every participant worth listing is a contact already.
    btn_add->setEnabled(false);
    layout->addWidget(toolbar);

    // The away notice stands in the frame of the conversation's notices.
    pnl_away = new QFrame(m_form);
    pnl_away->setObjectName(QStringLiteral("pnl_away"));
    pnl_away->setStyleSheet(QStringLiteral("#pnl_away { background-color: #FAF07E; border: 1px solid #736A05; }"));
    auto *awayLayout = new QHBoxLayout(pnl_away);
    awayLayout->setContentsMargins(5, 5, 5, 5);
    img_away = new QLabel(pnl_away);
    lbl_away = new QLabel(pnl_away);
    lbl_away->setObjectName(QStringLiteral("lbl_away"));
    lbl_away->setTextFormat(Qt::RichText);
    lbl_away->setWordWrap(true);
    awayLayout->addWidget(img_away);
    awayLayout->addWidget(lbl_away, 1);
    pnl_away->hide();
    layout->addWidget(pnl_away);

    lbl_topic = new QLabel(m_form);
    lbl_topic->setObjectName(QStringLiteral("lbl_topic"));
    lbl_topic->setTextFormat(Qt::PlainText);
    lbl_topic->hide();
    layout->addWidget(lbl_topic);

    // The conversation and the participant list share the width 3 to 1, starting at 420 and 160
    // px.
    auto *splitter = new QSplitter(Qt::Horizontal, m_form);
    m_view = new TChatView(splitter);
    m_view->setObjectName(QStringLiteral("ChatView"));
    chatSession = new TZelvoChatSession(splitter);
    chatSession->setObjectName(QStringLiteral("chatSession"));
    chatSession->SetStatusImages(chatStatusPictures());
    chatSession->setMinimumWidth(140);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({420, 160});
    layout->addWidget(splitter, 1);

    buildToolRow(*layout);

    auto *inputRow = new QHBoxLayout;
    // At most one line's worth: typing, pasting or an emoticon past it is refused where
    // the caret stands, and nothing typed before is cut.
    m_input = new TLimitedMemo(chatline::kMaxLineLength, m_form);
    m_input->setObjectName(QStringLiteral("edt_input"));
    m_input->setFixedHeight(60);
    // Enter and Shift+Enter in the input are handled in eventFilter.
    m_input->installEventFilter(this);
    btn_send = new QPushButton(m_form);
    btn_send->setObjectName(QStringLiteral("btn_send"));
    // Stays disabled until the model enables sending through SendButtonChanged or ButtonsChanged.
    btn_send->setEnabled(false);
    btn_send->setFixedHeight(60);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(btn_send);
    layout->addLayout(inputRow);

    lbl_lastReceived = new QLabel(m_form);
    lbl_lastReceived->setObjectName(QStringLiteral("lbl_lastReceived"));
    layout->addWidget(lbl_lastReceived);

    buildStatusRow(*layout);
    connectForm();
}

void TChatWin::buildToolRow(QBoxLayout &layout)
{
    auto *tools = new QHBoxLayout;
    btn_font = new QToolButton(m_form);
    btn_font->setObjectName(QStringLiteral("btn_font"));
    btn_history = new QToolButton(m_form);
    btn_history->setObjectName(QStringLiteral("btn_history"));
    btn_history->setPopupMode(QToolButton::MenuButtonPopup);
    auto *historyMenu = new QMenu(btn_history);
    act_saveHistory = historyMenu->addAction(QString());
    act_saveHistory->setCheckable(true);
    act_viewHistory = historyMenu->addAction(QString());
    act_clearHistory = historyMenu->addAction(QString());
    btn_history->setMenu(historyMenu);
    // The menu's check mark and enabled states are read from the conversation lines each time it
    // opens, so they are never stale.
    connect(historyMenu, &QMenu::aboutToShow, this, [this] {
        act_saveHistory->setChecked(m_model->Lines().SaveHistory);
        act_viewHistory->setEnabled(m_model->Lines().HasHistory());
        act_clearHistory->setEnabled(m_model->Lines().HasHistory());
    });
    connect(act_saveHistory, &QAction::triggered, this, [this](bool on) { m_model->Lines().SaveHistory = on; });
    // Shared by the menu item and the button's main part; with no history it does nothing.
    const auto viewIt = [this] {
        if (m_model->Lines().HasHistory())
            m_context.owner.ShowChatHistory(m_model->Owner());
    };
    connect(act_viewHistory, &QAction::triggered, this, viewIt);
    connect(btn_history, &QToolButton::clicked, this, viewIt);
    // After the history is cleared, the view is redrawn from the remaining lines.
    connect(act_clearHistory, &QAction::triggered, this, [this] {
        m_model->Lines().ClearHistory();
        ConversationChanged();
    });

    btn_emoticons = new QToolButton(m_form);
    btn_emoticons->setObjectName(QStringLiteral("btn_emoticons"));
    btn_emoticons->setPopupMode(QToolButton::MenuButtonPopup);
    auto *emoticonMenu = new QMenu(btn_emoticons);
    act_showEmoticons = emoticonMenu->addAction(QString());
    act_showEmoticons->setCheckable(true);
    connect(emoticonMenu, &QMenu::aboutToShow, this, [this] { act_showEmoticons->setChecked(m_emoticons); });
    connect(act_showEmoticons, &QAction::triggered, this, [this](bool on) { SetEmoticonsShown(on); });
    emoticonMenu->addSeparator();
    // Each of the seven items inserts its code at the caret; i is captured by value, so each item
    // keeps its own index.
    for (int i = 0; i < 7; ++i) {
        act_emoticons[static_cast<size_t>(i)] = emoticonMenu->addAction(QIcon(ChatEmoticonPixmap(i)), QString());
        connect(act_emoticons[static_cast<size_t>(i)], &QAction::triggered, this,
                [this, i] { m_input->InsertText(QString::fromLatin1(kChatEmoticonMenuCodes[i])); });
    }
    btn_emoticons->setMenu(emoticonMenu);
    // The button's main part toggles emoticon pictures; its arrow opens the menu.
    connect(btn_emoticons, &QToolButton::clicked, this, [this] { SetEmoticonsShown(!m_emoticons); });
    lbl_chars = new QLabel(m_form);
    lbl_chars->setObjectName(QStringLiteral("lbl_chars"));
    // Clear of the window's border on both sides, as the status row below.
    tools->setContentsMargins(4, 0, 4, 0);
    tools->addWidget(btn_font);
    tools->addWidget(btn_history);
    tools->addWidget(btn_emoticons);
    tools->addStretch(1);
    tools->addWidget(lbl_chars);
    layout.addLayout(tools);
}

void TChatWin::buildStatusRow(QBoxLayout &layout)
{
    auto *statusBar = new QHBoxLayout;
    img_myStatus = new QToolButton(m_form);
    img_myStatus->setObjectName(QStringLiteral("img_myStatus"));
    img_myStatus->setAutoRaise(true);
    lbl_myStatus = new QLabel(m_form);
    lbl_myStatus->setObjectName(QStringLiteral("lbl_myStatus"));
    img_lock = new QLabel(m_form);
    img_lock->setObjectName(QStringLiteral("img_lock"));
    img_lock->setPixmap(GlyphIcon(TGlyph::Padlock).pixmap(16, 16));
    statusBar->addWidget(img_myStatus);
    statusBar->addWidget(lbl_myStatus, 1);
    statusBar->addWidget(img_lock);
    statusBar->setContentsMargins(4, 0, 4, 2);
    layout.addLayout(statusBar);
}

void TChatWin::connectForm()
{
    // Every edit hands the plain text to the model and refreshes the character counter.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_model->InputChanged(QStringToAnsi(m_input->toPlainText()));
        updateCounter();
    });
    connect(btn_send, &QPushButton::clicked, this, &TChatWin::SendInput);
    connect(btn_close, &QToolButton::clicked, this, &QWidget::close);
    connect(btn_topic, &QToolButton::clicked, this, &TChatWin::SetTopicClicked);
    connect(btn_font, &QToolButton::clicked, this, &TChatWin::chooseFont);
    connect(img_myStatus, &QToolButton::clicked, this, [this] {
        // A menu of this window's own, in a loop over it: when the window goes (the
        // session's end) the menu goes with it and no status is set.
        const ModalPtr<QMenu> menu(new QMenu(this));
        menu->setObjectName(QStringLiteral("StatusMenu"));
        m_context.owner.ChatFillStatusMenu(*menu);
        // A menu the owner left empty is not shown.
        if (!menu->isEmpty())
            RunModalMenu(*menu, img_myStatus->mapToGlobal(QPoint(0, img_myStatus->height())));
    });
    connect(btn_hangup, &QToolButton::clicked, this, [this] { m_internal.PostHangUp(); });
    // Whether the phone is idle is checked both to enable the item and again when it is taken,
    // because the phone can become busy while the menu is open.
    connect(btn_call, &QToolButton::clicked, this, [this] {
        participantAction(
            btn_call,
            [this](const Contact &contact) {
                if (m_context.owner.ChatPhoneIdle())
                    m_internal.PostCallUser(contact.UID, contact.Age, QStringToAnsi(contact.Username), contact.Status,
                                            contact.Gender);
            },
            [this](const Contact &) { return m_context.owner.ChatPhoneIdle(); });
    });
    connect(btn_sendfile, &QToolButton::clicked, this, [this] {
        participantAction(btn_sendfile, [this](const Contact &contact) {
            m_context.owner.ChatSendFile(contact.UID, contact.Username);
        });
    });
    connect(btn_profile, &QToolButton::clicked, this, [this] {
        participantAction(btn_profile,
                          [this](const Contact &contact) { m_context.owner.ChatShowProfile(contact.UID); });
    });
    connect(btn_block, &QToolButton::clicked, this, [this] {
        participantAction(
            btn_block,
            [this](const Contact &contact) {
                // The blocked check is repeated when the item is taken, so a user blocked
                // meanwhile is not blocked twice.
                if (m_context.contacts && !m_context.contacts->IsBlocked(contact.UID))
                    m_context.contacts->BlockUser(contact.UID, contact.Username);
            },
            [this](const Contact &contact) {
                return m_context.contacts && !m_context.contacts->IsBlocked(contact.UID);
            });
    });
    // The invite menu has no fixed items; fillInviteMenu rebuilds it each time it is about to
    // show.
    auto *inviteMenu = new QMenu(btn_invite);
    btn_invite->setMenu(inviteMenu);
    btn_invite->setPopupMode(QToolButton::InstantPopup);
    connect(inviteMenu, &QMenu::aboutToShow, this, &TChatWin::fillInviteMenu);
}

void TChatWin::ApplyLanguage()
{
    // The title is set even without a form; everything after the return needs the widgets.
    CaptionChanged();
    if (!m_form)
        return;
    const ChatWinTexts &texts = chatWinTexts(m_context.lang);
    const std::pair<QAbstractButton *, const char *> captions[] = {
        {btn_invite, texts.invite}, {btn_topic, texts.topic},     {btn_call, texts.call},
        {btn_hangup, texts.hangUp}, {btn_profile, texts.profile}, {btn_add, texts.add},
        {btn_block, texts.block},   {btn_close, texts.close},     {btn_sendfile, texts.sendFile},
        {btn_send, texts.send},     {btn_font, texts.font},       {btn_history, texts.history}};
    // The tool buttons show only their icons, so their captions also serve as tooltips.
    for (const auto &[widget, caption] : captions) {
        widget->setText(QString::fromUtf8(caption));
        if (qobject_cast<QToolButton *>(widget))
            widget->setToolTip(QString::fromUtf8(caption));
    }
    act_saveHistory->setText(QString::fromUtf8(texts.saveHistory));
    act_viewHistory->setText(QString::fromUtf8(texts.viewHistory));
    act_clearHistory->setText(QString::fromUtf8(texts.clearHistory));
    act_showEmoticons->setText(QString::fromUtf8(texts.showEmoticons));
    for (size_t i = 0; i < act_emoticons.size(); ++i)
        act_emoticons[i]->setText(QString::fromUtf8(texts.emoticons[i]));
    img_lock->setToolTip(QString::fromUtf8(texts.lock));
    chatSession->SetTypingText(QString::fromUtf8(texts.typing));
    showOwnStatus();
    updateCounter();
    showLastReceived();
    ButtonsChanged();
    // The headings ("... says:") are texts of the language too.
    ConversationChanged();
}

// Returns 1 when the model has no participant after the contact is added, and 0 once fonts,
// history and emoticon settings are in place. The listener is registered before that check.
int TChatWin::Setup(const Contact &contact, const std::string &channel)
{
    // The own status line follows the presence itself: a presence event for the own user
    // may reach this window before the presence has taken it in.
    if (TOwnPresence *presence = m_context.owner.ChatOwnPresence())
        connect(presence, &TOwnPresence::OnChanged, this, &TChatWin::showOwnStatus, Qt::UniqueConnection);
    if (!channel.empty())
        m_model->SetChannelID(channel);
    m_listener.Add(m_context.queue, "DLG_CHAT", [this](const TObjEvent &event) { onEvent(event); });
    ChatParticipant first;
    first.UID = contact.UID;
    first.Age = contact.Age;
    first.Gender = contact.Gender;
    first.Status = contact.Status;
    first.Username = QStringToAnsi(contact.Username);
    m_model->AddParticipant(first);
    if (m_model->Participants().empty())
        return 1;
    // Fonts come from the settings.
    const ChatSettings &settings = m_context.settings;
    m_font.Name = settings.GetImFont();
    m_font.Color = static_cast<uint32_t>(settings.GetImColor());
    // A stored size outside the offered range is clamped into it.
    m_font.Size = std::clamp(settings.GetImSize(), kChatFontSizes[0], std::end(kChatFontSizes)[-1]);
    m_font.Bold = settings.GetImBold();
    m_font.Italic = settings.GetImItalic();
    applyFont();
    CaptionChanged();
    m_model->Start();
    ButtonsChanged();
    TObjConvLines &lines = m_model->Lines();
    lines.LoadHistory(TObjConvLines::GetHistoryFile(contact.UID));
    // Saving starts on only when the computer is not marked public and the contact has a history
    // file.
    lines.SaveHistory = !settings.GetPublicComputer() && !lines.HistoryFile().empty();
    m_emoticons = settings.GetImEmoticons();
    showEmoticonButton();
    // With the form already built, the texts are refreshed here; otherwise ensureForm applies them
    // later.
    if (m_form)
        ApplyLanguage();
    return 0;
}

TZelvoChatSession &TChatWin::ChatSession()
{
    // Each accessor builds the form first, so callers always get a live widget.
    ensureForm();
    return *chatSession;
}

TChatView &TChatWin::View()
{
    ensureForm();
    return *m_view;
}

QPlainTextEdit &TChatWin::Input()
{
    ensureForm();
    return *m_input;
}

bool TChatWin::IncomingAlertDue()
{
    // True only when no incoming alert was due within the last kAlertQuietMs. Every call restarts
    // the quiet period, so messages that keep arriving closer together than that give one alert,
    // for the first.
    const bool due = !m_alertQuiet->isActive();
    m_alertQuiet->start(kAlertQuietMs);
    return due;
}

void TChatWin::ReceiveMessage(const TObjEvent &event)
{
    m_model->ReceiveMessage(event);
    showLastReceived();
}

// Each participant has a row; a window without its form has them still to make.
bool TChatWin::HasUser(int32_t uid) const { return m_model->Participant(uid) != nullptr; }

int32_t TChatWin::Owner() const { return m_model->Owner(); }

std::string TChatWin::ChannelID() const { return m_model->ChannelID(); }

void TChatWin::onEvent(const TObjEvent &event)
{
    // Once closing has begun, server events are ignored.
    if (m_closed)
        return;
    m_model->HandleEvent(event);
    // When a typing state arrives with STATUS 0, the "last received" line is refreshed.
    if (event.Id() == EventId::kTypingState && event.GetInt("STATUS") == 0)
        showLastReceived();
}

void TChatWin::SendInput()
{
    // Enter in the input reaches here too, so a disabled Send button blocks it as well.
    if (!m_form || !btn_send->isEnabled())
        return;
    // The input is cleared only when the model takes the line; a refused line stays in the input
    // for editing.
    if (m_model->SendClicked(QStringToAnsi(m_input->toPlainText()), m_font)) {
        // The user's own line shows at once, with any that wait.
        showNewLines();
        m_input->clear();
        m_input->setFocus();
    }
}

void TChatWin::Invite(const Contact &contact)
{
    ChatParticipant user;
    user.UID = contact.UID;
    user.Age = contact.Age;
    user.Gender = contact.Gender;
    user.Status = contact.Status;
    user.Username = QStringToAnsi(contact.Username);
    // A new channel is named by the millisecond clock.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The millisecond count is cut to 32 bits and written in decimal, so 4294967297 ms becomes
    // "1".
    m_model->Invite(user, std::to_string(static_cast<uint32_t>(ticks)));
}

void TChatWin::fillInviteMenu()
{
    QMenu *menu = btn_invite->menu();
    menu->clear();
    if (!m_context.contacts)
        return;
    TObjContactList &list = *m_context.contacts;
    const QModelIndex online = list.GroupIndex(TObjContactList::kOnlineGroup);
    // Only online-group contacts with status above zero that are not already in this chat are
    // listed; each item invites its contact.
    for (int row = 0; row < list.rowCount(online); ++row) {
        const QModelIndex index = list.index(row, 0, online);
        if (!list.IsContactNode(index))
            continue;
        const Contact contact = index.data(TObjContactList::ContactRole).value<Contact>();
        if (contact.Status <= 0 || HasUser(contact.UID))
            continue;
        QAction *item = menu->addAction(
            QIcon(ContactPicturePixmap(TObjContactList::StatusImageIndex(contact.Status, contact.Gender), 16)),
            contact.Username);
        connect(item, &QAction::triggered, this, [this, contact] { Invite(contact); });
    }
}

// Targets are the participants found in the contact list with status above zero, sorted by their
// position in that list.
void TChatWin::participantAction(QToolButton *button, const std::function<void(const Contact &)> &action,
                                 const std::function<bool(const Contact &)> &enabled)
{
    if (!m_context.contacts)
        return;
    std::vector<Contact> targets;
    for (const int32_t uid : m_model->Participants()) {
        const std::optional<Contact> contact = m_context.contacts->FindContact(uid);
        if (contact && contact->Status > 0)
            targets.push_back(*contact);
    }
    std::sort(targets.begin(), targets.end(), [this](const Contact &a, const Contact &b) {
        return m_context.contacts->IndexOfContact(a.UID) < m_context.contacts->IndexOfContact(b.UID);
    });
    if (targets.empty())
        return;
    // A disabled item does nothing, also when it is the one taken at once.
    const auto allowed = [&enabled](const Contact &contact) { return !enabled || enabled(contact); };
    // The count is of participants, not of targets. With a single participant its action runs at
    // once, if allowed; otherwise a menu lists every target, with disallowed ones disabled.
    if (m_model->Participants().size() == 1) {
        if (allowed(targets.back()))
            action(targets.back());
        return;
    }
    auto *menu = new QMenu(this);
    // The popup menu frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Contact &contact : targets) {
        QAction *item = menu->addAction(
            QIcon(ContactPicturePixmap(TObjContactList::StatusImageIndex(contact.Status, contact.Gender), 16)),
            contact.Username);
        item->setEnabled(allowed(contact));
        // The action and the contact are copied into the slot, because the arguments passed by
        // reference end with this call.
        connect(item, &QAction::triggered, this, [action, contact] { action(contact); });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TChatWin::SetTopicClicked()
{
    // The topic is sent only when EditTopic returns true; a cancelled dialog leaves the topic
    // unchanged.
    const ModalPtr<TChatTopic> dialog(new TChatTopic(m_context.lang.ActiveLanguage(), this));
    QString topic = AnsiToQString(m_model->Topic());
    if (dialog->EditTopic(topic))
        m_model->SetTopic(QStringToAnsi(topic));
}

void TChatWin::btn_buzzClick() { m_model->Buzz(); }

void TChatWin::SetEmoticonsShown(bool shown)
{
    m_emoticons = shown;
    showEmoticonButton();
    ConversationChanged();
}

void TChatWin::showEmoticonButton()
{
    // Shows picture 0 while emoticons are on and kChatEmoticonsHidden while they are off.
    if (m_form)
        btn_emoticons->setIcon(QIcon(ChatEmoticonPixmap(m_emoticons ? 0 : kChatEmoticonsHidden)));
}

void TChatWin::applyFont()
{
    if (!m_form)
        return;
    // The font and colour apply only to the input box; colour goes through the palette's Text
    // role.
    QFont font(AnsiToQString(m_font.Name));
    font.setPointSize(m_font.Size);
    font.setBold(m_font.Bold);
    font.setItalic(m_font.Italic);
    m_input->setFont(font);
    QPalette colours = m_input->palette();
    colours.setColor(QPalette::Text, ColorToQColor(static_cast<TColor>(m_font.Color)));
    m_input->setPalette(colours);
}

void TChatWin::chooseFont()
{
    const TLangMod &lang = m_context.lang;
    const FontDialogTexts texts{lang.GetText(LangKey::cap_font),         lang.GetText(LangKey::lbl_font_name),
                                lang.GetText(LangKey::lbl_font_style),   lang.GetText(LangKey::lbl_font_size),
                                lang.GetText(LangKey::lbl_font_colour),  lang.GetText(LangKey::lbl_font_sample),
                                lang.GetText(LangKey::fld_font_regular), lang.GetText(LangKey::fld_font_italic),
                                lang.GetText(LangKey::fld_font_bold),    lang.GetText(LangKey::fld_font_bold_italic)};
    const FontChoice initial{AnsiToQString(m_font.Name), m_font.Size, m_font.Bold, m_font.Italic,
                             ColorToQColor(static_cast<TColor>(m_font.Color))};
    const std::optional<FontChoice> chosen = m_context.prompt.chooseFont(
        this, texts, initial, std::vector<int>(std::begin(kChatFontSizes), std::end(kChatFontSizes)));
    if (!chosen)
        return;
    m_font.Name = QStringToAnsi(chosen->family);
    // The chosen size is clamped to the offered range, then every part of the font is stored in
    // the settings, so the next window's Setup starts with it.
    m_font.Size = std::clamp(chosen->pointSize, kChatFontSizes[0], std::end(kChatFontSizes)[-1]);
    m_font.Bold = chosen->bold;
    m_font.Italic = chosen->italic;
    m_font.Color = static_cast<uint32_t>(ColorFromQColor(chosen->colour));
    applyFont();
    ChatSettings &settings = m_context.settings;
    settings.SetImFont(m_font.Name);
    settings.SetImSize(m_font.Size);
    settings.SetImBold(m_font.Bold);
    settings.SetImItalic(m_font.Italic);
    settings.SetImColor(static_cast<int32_t>(m_font.Color));
}

void TChatWin::showOwnStatus()
{
    if (!m_form)
        return;
    const TOwnPresence *presence = m_context.owner.ChatOwnPresence();
    // Without an own presence the line shows the offline status.
    const int32_t status = ToWire(presence ? presence->Current() : Presence::Offline);
    img_myStatus->setIcon(
        QIcon(ContactPicturePixmap(TObjContactList::StatusImageIndex(status, m_context.connection.OwnGender()), 16)));
    const QString text = m_context.contacts ? m_context.contacts->StatusText(status, true) : QString();
    // The "[TEXT]" placeholder in info_myStatus is replaced by the status's text, or by nothing
    // without a contact list.
    lbl_myStatus->setText(ReplacePlaceholder(m_context.lang.GetText("info_myStatus"), QStringLiteral("[TEXT]"), text));
}

void TChatWin::updateCounter()
{
    if (!m_form)
        return;
    // The counter compares the input's current length with chatline::kMaxLineLength.
    lbl_chars->setText(
        m_context.lang.GetCharCountText(chatline::kMaxLineLength, static_cast<int>(m_input->toPlainText().size())));
}

void TChatWin::showLastReceived()
{
    if (m_form)
        lbl_lastReceived->setText(AnsiToQString(m_model->LastReceivedText()));
}

void TChatWin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window shown minimised stays without its form until changeEvent sees it restored.
    if (!isMinimized())
        ensureForm();
}

void TChatWin::closeEvent(QCloseEvent *event)
{
    finishClose();
    QWidget::closeEvent(event);
}

void TChatWin::finishClose()
{
    // Runs once, from closeEvent or from the destructor, whichever comes first.
    if (m_closed)
        return;
    m_closed = true;
    hide();
    // The normal geometry is saved, so a maximised window stores its unmaximised bounds.
    const QRect bounds = normalGeometry();
    m_context.settings.SaveChatWindowBounds(bounds.top(), bounds.left(), bounds.width(), bounds.height());
    m_model->Close();
    // The owner is told with the model's own owner and channel, which still hold their values
    // after Close.
    m_context.owner.UnregisterChatWin(m_model->Owner(), m_model->ChannelID());
    m_listener.Remove();
    // The session's end may close the window under a font or topic dialog and free the
    // contact list before the window itself goes.
    m_context.contacts = nullptr;
}

void TChatWin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Brought up from the task bar.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized() && !m_closed)
        ensureForm();
    if (event->type() != QEvent::ActivationChange || m_closed)
        return;
    if (isActiveWindow()) {
        // Activation reports are sent for the minimised case too; only the form is held back.
        m_context.owner.ChatWinActivated(m_model->Owner(), m_model->ChannelID());
        // Some platforms activate a window they show minimised; it stays without its form.
        if (!isMinimized())
            ensureForm();
        if (m_form) {
            // On each activation Send is re-enabled or disabled from the model, and the caret goes
            // to the input.
            btn_send->setEnabled(m_model->SendEnabled());
            m_input->setFocus();
        }
    } else {
        m_context.owner.ChatWinDeactivated(m_model->Owner(), m_model->ChannelID());
    }
}

bool TChatWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter counts as Enter.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter alone sends and Shift+Enter inserts "\r"; any other combination, such as
        // Ctrl+Enter, goes on to the input unchanged.
        if (enter && modifiers == Qt::NoModifier) {
            SendInput();
            return true;
        }
        if (enter && modifiers == Qt::ShiftModifier) {
            m_input->InsertText(QStringLiteral("\r"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TChatWin::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, which runs finishClose through closeEvent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- ChatHost ------------------------------------------------------------------------

void TChatWin::ConversationChanged()
{
    // Every line is re-rendered here, so none is left waiting and the count of unshown lines goes
    // to zero. The view keeps at most kShownLines of them.
    m_unshown = 0;
    if (!m_form)
        return;
    std::vector<ChatViewLine> lines;
    for (int i = 0; i < m_model->Lines().LineCount(); ++i)
        lines.push_back(viewLine(i));
    m_view->ClearLines();
    m_view->AppendLines(lines, TChatModel::kShownLines);
}

void TChatWin::LineAppended()
{
    // The count stops at kShownLines, since the view keeps no more than that. Lines show at once
    // unless the pace timer is still running.
    m_unshown = std::min(m_unshown + 1, TChatModel::kShownLines);
    if (!m_viewPace->isActive())
        showNewLines();
}

void TChatWin::showNewLines()
{
    const int count = m_model->Lines().LineCount();
    // A cleared history can leave fewer lines than were counted, so the count is capped at the
    // number of lines there are.
    const int unshown = std::min(m_unshown, count);
    // A window without its form shows the conversation when it gets one.
    if (!m_form || unshown == 0) {
        m_unshown = 0;
        return;
    }
    // A backlog is shown a part at a time, oldest first: the window keeps answering.
    const int from = count - unshown;
    const int to = from + std::min(unshown, kViewChunk);
    std::vector<ChatViewLine> lines;
    for (int i = from; i < to; ++i)
        lines.push_back(viewLine(i));
    m_unshown = count - to;
    QElapsedTimer took;
    took.start();
    m_view->AppendLines(lines, TChatModel::kShownLines);
    // Lines that follow soon wait, and come with the ones after them; the longer showing
    // took, the longer they wait, so that a flood leaves the window most of its time.
    const qint64 pause = m_unshown > 0 ? 1 : kViewPaceMs;
    m_viewPace->start(static_cast<int>(std::max<qint64>(pause, 4 * took.elapsed())));
}

ChatViewLine TChatWin::viewLine(int index) const
{
    // Each line is rendered with the window's current emoticon setting.
    const TChatModel::ShownLine shown = m_model->RenderLine(index, m_emoticons);
    return {shown.notice, AnsiToQString(shown.heading), AnsiToQString(shown.body)};
}

void TChatWin::SendButtonChanged(bool enabled)
{
    // Send is enabled only while the input is enabled too; the away notice can disable the input.
    if (m_form)
        btn_send->setEnabled(enabled && m_input->isEnabled());
}

void TChatWin::CaptionChanged()
{
    setWindowTitle(AnsiToQString(m_model->Caption()));
    if (!m_form)
        return;
    lbl_topic->setText(AnsiToQString(m_model->Topic()));
    // The topic label is shown only for a non-empty topic.
    lbl_topic->setVisible(!m_model->Topic().empty());
}

void TChatWin::ButtonsChanged()
{
    if (!m_form)
        return;
    const TChatModel::Buttons buttons = m_model->GetButtons();
    btn_sendfile->setEnabled(buttons.sendFile);
    btn_invite->setEnabled(buttons.invite);
    btn_call->setEnabled(buttons.call);
    btn_hangup->setEnabled(buttons.hangUp);
    const TChatModel::AwayNotice notice = m_model->GetAwayNotice();
    m_input->setEnabled(notice.inputEnabled);
    btn_send->setEnabled(notice.inputEnabled && m_model->SendEnabled());
    pnl_away->setVisible(notice.visible);
    if (notice.visible) {
        lbl_away->setText(AnsiToQString(notice.html));
        // Status 5 shows picture 5 directly; every other status is mapped through StatusImageIndex
        // with the gender.
        img_away->setPixmap(ContactPicturePixmap(
            notice.status == 5 ? 5 : TObjContactList::StatusImageIndex(notice.status, notice.gender), 16));
        // Whenever the notice is shown, the view scrolls to its last line.
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    }
}

void TChatWin::RowAdded(const ChatParticipant &participant)
{
    if (!m_form)
        return;
    // A row's status is the presence value, 5 for a blocked user.
    chatSession->AddUser(participant.UID, participant.Age, participant.Gender,
                         IsBlocked(participant.UID) ? ContactPicture::kBlocked : participant.Status,
                         AnsiToQString(participant.Username));
}

void TChatWin::RowRemoved(int32_t uid)
{
    // The typing mark goes with the row, so a form built later does not replay it.
    m_typing.erase(uid);
    if (m_form)
        chatSession->RemoveUser(uid);
}

void TChatWin::RowStatusChanged(int32_t uid, int32_t status)
{
    if (m_form)
        chatSession->SetUserStatus(uid, status);
}

void TChatWin::SetTyping(int32_t uid, bool typing)
{
    if (typing)
        m_typing.insert(uid);
    else
        m_typing.erase(uid);
    if (m_form)
        chatSession->SetUserTyping(uid, typing);
}

void TChatWin::CloseRequested() { close(); }

// Moves the window by the given offset from where it stands now.
void TChatWin::ShakeStep(int dx, int dy) { move(x() + dx, y() + dy); }

void TChatWin::PlaySoundEvent(int sound) { m_context.owner.ChatPlaySound(sound); }

int32_t TChatWin::OwnUID() const { return m_context.connection.OwnUID(); }

std::string TChatWin::OwnAlias() const { return m_context.connection.OwnAlias(); }

// Once finishClose has cleared the contact list, these answers fall back to false, 0 or empty.
bool TChatWin::IsContact(int32_t uid) const { return m_context.contacts && m_context.contacts->IsContact(uid); }

bool TChatWin::IsBlocked(int32_t uid) const { return m_context.contacts && m_context.contacts->IsBlocked(uid); }

int32_t TChatWin::ContactStatus(int32_t uid) const
{
    return m_context.contacts ? m_context.contacts->GetStatus(uid) : 0;
}

void TChatWin::Subscribe(int32_t uid)
{
    // Subscribing goes through the connection, and only while the contact list is still set.
    if (m_context.contacts)
        m_context.connection.Subscribe(uid);
}

void TChatWin::Unsubscribe(int32_t uid)
{
    if (m_context.contacts)
        m_context.connection.Unsubscribe(uid);
}

std::string TChatWin::StatusText(int32_t status) const
{
    return m_context.contacts ? QStringToAnsi(m_context.contacts->StatusText(status, false)) : std::string();
}

bool TChatWin::IsPhoneIdle() const { return m_context.owner.ChatPhoneIdle(); }

std::string TChatWin::LangText(std::string_view key) const { return QStringToAnsi(m_context.lang.GetText(key)); }

std::string TChatWin::ChatKey() const { return m_context.settings.GetChatKey(); }

void TChatWin::Log(const std::string &line) { m_context.connection.WriteDebugLog(line); }
