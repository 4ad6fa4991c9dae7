// The chat window; see dlg_Chat.h.
#include "ui/dialogs/dlg_Chat.h"

#include "contacts/chat/ChatModel.h"
#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/runtime/Logger.h"
#include "core/session/OwnPresence.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/StrUtils.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_chatTopic.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ZelvoChatSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

std::string chatToLatin1(const QString &text) { return text.toLatin1().toStdString(); }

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
    const char *emoticons[7];
};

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
    {"Leende", "Ledsen", "Skratt", "Blinkning", "Gråt", "Förvånat ledsen", "Förvånad"}};

// The codes the emoticon menu inserts, by picture.
constexpr const char *kChatEmoticonMenuCodes[7] = {":)", ":(", ":D", ";)", ":'(", ":S", ":-O"};

constexpr int kChatFontSizes[] = {8, 9, 10, 11, 12, 13, 14};

} // namespace

// ---- Emoticons ----------------------------------------------------------------------

QPixmap ChatEmoticonPixmap(int number)
{
    if (number < 0 || number > 6)
        return {};
    constexpr int size = 18;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8A, 0x6A, 0x00), 1));
    painter.setBrush(number == 4 ? QColor(0xFF, 0xD8, 0x40) : QColor(0xFF, 0xE0, 0x30));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    painter.setBrush(QColor(0x40, 0x30, 0x00));
    painter.setPen(Qt::NoPen);
    // Eyes: the winking face closes the right one.
    painter.drawEllipse(QRectF(5.5, 5.5, 2, 2.5));
    if (number == 3) {
        painter.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.2));
        painter.drawLine(QPointF(10.5, 7), QPointF(12.5, 7));
        painter.setPen(Qt::NoPen);
    } else {
        painter.drawEllipse(QRectF(10.5, 5.5, 2, 2.5));
    }
    QPen mouth(QColor(0x40, 0x30, 0x00), 1.3);
    mouth.setCapStyle(Qt::RoundCap);
    painter.setPen(mouth);
    painter.setBrush(Qt::NoBrush);
    switch (number) {
    case 0:
    case 3: painter.drawArc(QRectF(5, 6, 8, 7), 200 * 16, 140 * 16); break;
    case 1:
    case 4: painter.drawArc(QRectF(5, 11, 8, 5), 20 * 16, 140 * 16); break;
    case 2: {
        QPainterPath path;
        path.moveTo(5, 10.5);
        path.arcTo(QRectF(5, 7, 8, 7), 180, 180);
        path.closeSubpath();
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawPath(path);
        break;
    }
    case 5: {
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawEllipse(QRectF(6.5, 11, 5, 3.5));
        break;
    }
    default:
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawEllipse(QRectF(7, 10.5, 4, 4.5));
        break;
    }
    if (number == 4) {
        // A tear.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x90, 0xE0));
        painter.drawEllipse(QRectF(4.5, 8.5, 2, 3));
    }
    return pixmap;
}

// ---- The view --------------------------------------------------------------------------

TChatView::TChatView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        const std::string target = WebTarget(url.toString(QUrl::FullyEncoded).toStdString());
        if (!target.empty())
            platform::openLink(target);
    });
}

QVariant TChatView::loadResource(int type, const QUrl &name)
{
    // Only our own pictures: no local files, nothing from the network.
    if (type != QTextDocument::ImageResource)
        return {};
    bool ok = false;
    const int number = name.toString().toInt(&ok);
    const QPixmap picture = ok ? ChatEmoticonPixmap(number) : QPixmap();
    if (picture.isNull())
        return {};
    return picture;
}

void TChatView::AppendLine(const QString &html, int maxLines)
{
    append(html);
    m_lineEnds.push_back(document()->blockCount() + m_droppedBlocks);
    while (static_cast<int>(m_lineEnds.size()) > std::max(maxLines, 0)) {
        // The oldest line's blocks are the first ones of the document.
        const int blocks = static_cast<int>(m_lineEnds.front() - m_droppedBlocks);
        QTextCursor oldest(document());
        oldest.setPosition(document()->findBlockByNumber(blocks).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
        m_droppedBlocks += blocks;
        m_lineEnds.pop_front();
    }
}

void TChatView::ClearLines()
{
    clear();
    m_lineEnds.clear();
    m_droppedBlocks = 0;
}

std::string TChatView::WebTarget(const std::string &href)
{
    // The view hands the target over as a URL, whose scheme is lower case ("web:...").
    std::string lower = href;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (href.size() <= 4 || !lower.starts_with("web:"))
        return {};
    std::string target = href.substr(4);
    lower.erase(0, 4);
    if (lower.starts_with("www.")) {
        target = "http://" + target;
        lower = "http://" + lower;
    }
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
        return {};
    return target;
}

// ---- The window ----------------------------------------------------------------------

TChatWin::TChatWin(const Context &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context), m_trans(context.sender), m_internal(context.queue)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TChatWin"));
    setMinimumSize(370, 370);
    m_model = std::make_unique<TChatModel>(*this, m_trans, m_context.scheduler, nullptr);
    buildForm();
}

TChatWin::~TChatWin() { finishClose(); }

void TChatWin::buildForm()
{
    const ChatWinTexts &texts =
        m_context.lang.ActiveLanguage() == TLangMod::kSwedish ? kChatWinSwedish : kChatWinEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *sendFileAction = nullptr;
    const auto button = [&](const char *name, const char *caption, TGlyph glyph) {
        auto *made = new QToolButton(toolbar);
        made->setObjectName(QString::fromLatin1(name));
        made->setText(QString::fromUtf8(caption));
        made->setToolTip(QString::fromUtf8(caption));
        made->setIcon(GlyphIcon(glyph));
        made->setToolButtonStyle(Qt::ToolButtonIconOnly);
        sendFileAction = toolbar->addWidget(made);
        return made;
    };
    btn_invite = button("btn_invite", texts.invite, TGlyph::Users);
    btn_topic = button("btn_topic", texts.topic, TGlyph::Topic);
    btn_call = button("btn_call", texts.call, TGlyph::Phone);
    btn_hangup = button("btn_hangup", texts.hangUp, TGlyph::HangUp);
    btn_sendfile = button("btn_sendfile", texts.sendFile, TGlyph::FileTransfers);
    // The form keeps "Send file or photo" hidden.
    sendFileAction->setVisible(false);
    btn_profile = button("btn_profile", texts.profile, TGlyph::Profile);
    btn_add = button("btn_add", texts.add, TGlyph::AddUser);
    btn_block = button("btn_block", texts.block, TGlyph::Block);
    btn_close = button("btn_close", texts.close, TGlyph::Close);
    // Every participant worth listing is a contact already.
    btn_add->setEnabled(false);
    layout->addWidget(toolbar);

    pnl_away = new QWidget(this);
    pnl_away->setObjectName(QStringLiteral("pnl_away"));
    pnl_away->setAutoFillBackground(true);
    QPalette yellow = pnl_away->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    pnl_away->setPalette(yellow);
    auto *awayLayout = new QHBoxLayout(pnl_away);
    img_away = new QLabel(pnl_away);
    lbl_away = new QLabel(pnl_away);
    lbl_away->setObjectName(QStringLiteral("lbl_away"));
    lbl_away->setTextFormat(Qt::RichText);
    lbl_away->setWordWrap(true);
    awayLayout->addWidget(img_away);
    awayLayout->addWidget(lbl_away, 1);
    pnl_away->hide();
    layout->addWidget(pnl_away);

    lbl_topic = new QLabel(this);
    lbl_topic->setObjectName(QStringLiteral("lbl_topic"));
    lbl_topic->setTextFormat(Qt::PlainText);
    lbl_topic->hide();
    layout->addWidget(lbl_topic);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_view = new TChatView(splitter);
    m_view->setObjectName(QStringLiteral("ChatView"));
    chatSession = new TZelvoChatSession(splitter);
    chatSession->setObjectName(QStringLiteral("chatSession"));
    std::vector<QPixmap> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(ContactPicturePixmap(i, 24));
    chatSession->SetStatusImages(std::move(pictures));
    chatSession->setMinimumWidth(140);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({420, 160});
    layout->addWidget(splitter, 1);

    auto *tools = new QHBoxLayout;
    btn_font = new QToolButton(this);
    btn_font->setText(QString::fromUtf8(texts.font));
    btn_history = new QToolButton(this);
    btn_history->setObjectName(QStringLiteral("btn_history"));
    btn_history->setText(QString::fromUtf8(texts.history));
    btn_history->setPopupMode(QToolButton::MenuButtonPopup);
    auto *historyMenu = new QMenu(btn_history);
    QAction *saveHistory = historyMenu->addAction(QString::fromUtf8(texts.saveHistory));
    saveHistory->setCheckable(true);
    QAction *viewHistory = historyMenu->addAction(QString::fromUtf8(texts.viewHistory));
    QAction *clearHistory = historyMenu->addAction(QString::fromUtf8(texts.clearHistory));
    btn_history->setMenu(historyMenu);
    connect(historyMenu, &QMenu::aboutToShow, this, [this, saveHistory, viewHistory, clearHistory] {
        saveHistory->setChecked(m_model->Lines().SaveHistory);
        viewHistory->setEnabled(m_model->Lines().HasHistory());
        clearHistory->setEnabled(m_model->Lines().HasHistory());
    });
    connect(saveHistory, &QAction::triggered, this, [this](bool on) { m_model->Lines().SaveHistory = on; });
    const auto viewIt = [this] {
        if (m_model->Lines().HasHistory())
            m_context.owner.ShowChatHistory(m_model->Owner());
    };
    connect(viewHistory, &QAction::triggered, this, viewIt);
    connect(btn_history, &QToolButton::clicked, this, viewIt);
    connect(clearHistory, &QAction::triggered, this, [this] {
        m_model->Lines().ClearHistory();
        ConversationChanged();
    });

    btn_emoticons = new QToolButton(this);
    btn_emoticons->setObjectName(QStringLiteral("btn_emoticons"));
    btn_emoticons->setPopupMode(QToolButton::MenuButtonPopup);
    auto *emoticonMenu = new QMenu(btn_emoticons);
    QAction *showEmoticons = emoticonMenu->addAction(QString::fromUtf8(texts.showEmoticons));
    showEmoticons->setCheckable(true);
    connect(emoticonMenu, &QMenu::aboutToShow, this, [this, showEmoticons] { showEmoticons->setChecked(m_emoticons); });
    connect(showEmoticons, &QAction::triggered, this, [this](bool on) { SetEmoticonsShown(on); });
    emoticonMenu->addSeparator();
    for (int i = 0; i < 7; ++i) {
        QAction *item = emoticonMenu->addAction(QIcon(ChatEmoticonPixmap(i)), QString::fromUtf8(texts.emoticons[i]));
        connect(item, &QAction::triggered, this,
                [this, i] { m_input->insertPlainText(QString::fromLatin1(kChatEmoticonMenuCodes[i])); });
    }
    btn_emoticons->setMenu(emoticonMenu);
    connect(btn_emoticons, &QToolButton::clicked, this, [this] { SetEmoticonsShown(!m_emoticons); });
    lbl_chars = new QLabel(this);
    lbl_chars->setObjectName(QStringLiteral("lbl_chars"));
    tools->addWidget(btn_font);
    tools->addWidget(btn_history);
    tools->addWidget(btn_emoticons);
    tools->addStretch(1);
    tools->addWidget(lbl_chars);
    layout->addLayout(tools);

    auto *inputRow = new QHBoxLayout;
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("edt_input"));
    m_input->setFixedHeight(60);
    m_input->installEventFilter(this);
    btn_send = new QPushButton(QString::fromUtf8(texts.send), this);
    btn_send->setObjectName(QStringLiteral("btn_send"));
    btn_send->setEnabled(false);
    btn_send->setFixedHeight(60);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(btn_send);
    layout->addLayout(inputRow);

    lbl_lastReceived = new QLabel(this);
    lbl_lastReceived->setObjectName(QStringLiteral("lbl_lastReceived"));
    layout->addWidget(lbl_lastReceived);

    auto *statusBar = new QHBoxLayout;
    img_myStatus = new QToolButton(this);
    img_myStatus->setAutoRaise(true);
    lbl_myStatus = new QLabel(this);
    lbl_myStatus->setObjectName(QStringLiteral("lbl_myStatus"));
    img_lock = new QLabel(this);
    img_lock->setToolTip(QString::fromUtf8(texts.lock));
    img_lock->setPixmap(GlyphPixmap(TGlyph::Padlock, 16));
    statusBar->addWidget(img_myStatus);
    statusBar->addWidget(lbl_myStatus, 1);
    statusBar->addWidget(img_lock);
    statusBar->setContentsMargins(4, 0, 4, 2);
    layout->addLayout(statusBar);

    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        // The input holds at most one line's worth.
        QString text = m_input->toPlainText();
        if (text.size() > chatline::kMaxLineLength) {
            m_input->setPlainText(text.left(chatline::kMaxLineLength));
            m_input->moveCursor(QTextCursor::End);
            return;
        }
        m_model->InputChanged(chatToLatin1(text));
        updateCounter();
    });
    connect(btn_send, &QPushButton::clicked, this, &TChatWin::SendInput);
    connect(btn_close, &QToolButton::clicked, this, &QWidget::close);
    connect(btn_topic, &QToolButton::clicked, this, &TChatWin::SetTopicClicked);
    connect(btn_font, &QToolButton::clicked, this, &TChatWin::chooseFont);
    connect(img_myStatus, &QToolButton::clicked, this, [this] {
        if (QMenu *menu = m_context.owner.ChatStatusMenu())
            menu->popup(img_myStatus->mapToGlobal(QPoint(0, img_myStatus->height())));
    });
    connect(btn_hangup, &QToolButton::clicked, this, [this] { m_internal.PostHangUp(); });
    connect(btn_call, &QToolButton::clicked, this, [this] {
        participantAction(btn_call, [this](const Contact &contact) {
            if (m_context.owner.ChatPhoneIdle())
                m_internal.PostCallUser(contact.UID, contact.Age, chatToLatin1(contact.Username), contact.Status,
                                        contact.Gender);
        });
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
        participantAction(btn_block, [this](const Contact &contact) {
            if (m_context.contacts && !m_context.contacts->IsBlocked(contact.UID))
                m_context.contacts->BlockUser(contact.UID, contact.Username);
        });
    });
    auto *inviteMenu = new QMenu(btn_invite);
    btn_invite->setMenu(inviteMenu);
    btn_invite->setPopupMode(QToolButton::InstantPopup);
    connect(inviteMenu, &QMenu::aboutToShow, this, &TChatWin::fillInviteMenu);
    resize(580, 500);
}

int TChatWin::Setup(const Contact &contact, const std::string &channel)
{
    // The own status line follows the presence itself: a presence event for the own user
    // may reach this window before the presence has taken it in.
    if (TOwnPresence *presence = m_context.owner.ChatOwnPresence())
        connect(presence, &TOwnPresence::OnChanged, this, &TChatWin::showOwnStatus, Qt::UniqueConnection);
    showOwnStatus();
    if (!channel.empty())
        m_model->SetChannelID(channel);
    m_listener.Add(m_context.queue, "DLG_CHAT", [this](const TObjEvent &event) { onEvent(event); });
    ChatParticipant first;
    first.UID = contact.UID;
    first.Age = contact.Age;
    first.Gender = contact.Gender;
    first.Status = contact.Status;
    first.Username = chatToLatin1(contact.Username);
    m_model->AddParticipant(first);
    if (m_model->Participants().empty())
        return 1;
    // Fonts come from the settings.
    const ChatSettings &settings = m_context.settings;
    m_font.Name = settings.GetImFont();
    m_font.Color = static_cast<uint32_t>(settings.GetImColor());
    m_font.Size = std::clamp(settings.GetImSize(), 8, 14);
    m_font.Bold = settings.GetImBold();
    m_font.Italic = settings.GetImItalic();
    applyFont();
    CaptionChanged();
    m_model->Start();
    ButtonsChanged();
    TObjConvLines &lines = m_model->Lines();
    lines.LoadHistory(TObjConvLines::GetHistoryFile(contact.UID));
    lines.SaveHistory = !settings.GetPublicComputer() && !lines.HistoryFile().empty();
    m_emoticons = settings.GetImEmoticons();
    btn_emoticons->setIcon(m_emoticons ? QIcon(ChatEmoticonPixmap(0)) : QIcon());
    showLastReceived();
    updateCounter();
    ConversationChanged();
    return 0;
}

void TChatWin::ReceiveMessage(const TObjEvent &event)
{
    m_model->ReceiveMessage(event);
    showLastReceived();
}

bool TChatWin::HasUser(int32_t uid) const { return chatSession->HasUser(uid); }

int32_t TChatWin::Owner() const { return m_model->Owner(); }

std::string TChatWin::ChannelID() const { return m_model->ChannelID(); }

void TChatWin::onEvent(const TObjEvent &event)
{
    if (m_closed)
        return;
    m_model->HandleEvent(event);
    if (event.Id() == EventId::kTypingState && event.GetInt("STATUS") == 0)
        showLastReceived();
}

void TChatWin::SendInput()
{
    if (!btn_send->isEnabled())
        return;
    if (m_model->SendClicked(chatToLatin1(m_input->toPlainText()), m_font)) {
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
    user.Username = chatToLatin1(contact.Username);
    // A new channel is named by the millisecond clock.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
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

void TChatWin::participantAction(QToolButton *button, const std::function<void(const Contact &)> &action)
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
    if (m_model->Participants().size() == 1) {
        action(targets.back());
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Contact &contact : targets) {
        QAction *item = menu->addAction(
            QIcon(ContactPicturePixmap(TObjContactList::StatusImageIndex(contact.Status, contact.Gender), 16)),
            contact.Username);
        connect(item, &QAction::triggered, this, [action, contact] { action(contact); });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TChatWin::SetTopicClicked()
{
    TChatTopic dialog(m_context.lang.ActiveLanguage(), this);
    QString topic = QString::fromLatin1(m_model->Topic());
    if (dialog.EditTopic(topic))
        m_model->SetTopic(chatToLatin1(topic));
}

void TChatWin::btn_buzzClick() { m_model->Buzz(); }

void TChatWin::SetEmoticonsShown(bool shown)
{
    m_emoticons = shown;
    btn_emoticons->setIcon(shown ? QIcon(ChatEmoticonPixmap(0)) : QIcon());
    ConversationChanged();
}

void TChatWin::applyFont()
{
    QFont font(QString::fromLatin1(m_font.Name));
    font.setPointSize(m_font.Size);
    font.setBold(m_font.Bold);
    font.setItalic(m_font.Italic);
    m_input->setFont(font);
    QPalette colours = m_input->palette();
    colours.setColor(QPalette::Text,
                     QColor(static_cast<int>(m_font.Color & 0xFF), static_cast<int>((m_font.Color >> 8) & 0xFF),
                            static_cast<int>((m_font.Color >> 16) & 0xFF)));
    m_input->setPalette(colours);
}

void TChatWin::chooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_input->font(), this);
    if (!ok)
        return;
    m_font.Name = chatToLatin1(chosen.family());
    m_font.Size = std::clamp(chosen.pointSize(), kChatFontSizes[0], kChatFontSizes[6]);
    m_font.Bold = chosen.bold();
    m_font.Italic = chosen.italic();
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
    const TOwnPresence *presence = m_context.owner.ChatOwnPresence();
    const int32_t status = ToWire(presence ? presence->Current() : Presence::Offline);
    img_myStatus->setIcon(
        QIcon(ContactPicturePixmap(TObjContactList::StatusImageIndex(status, m_context.connection.OwnGender()), 16)));
    const QString text = m_context.contacts ? m_context.contacts->StatusText(status, true) : QString();
    lbl_myStatus->setText(ReplacePlaceholder(m_context.lang.GetText("info_myStatus"), QStringLiteral("[TEXT]"), text));
}

void TChatWin::updateCounter()
{
    QString text = m_context.lang.GetText("fld_char_cnt");
    text = ReplacePlaceholder(text, QStringLiteral("[VAL1]"), QString::number(m_input->toPlainText().size()));
    text = ReplacePlaceholder(text, QStringLiteral("[VAL2]"), QString::number(chatline::kMaxLineLength));
    lbl_chars->setText(text);
}

void TChatWin::showLastReceived() { lbl_lastReceived->setText(QString::fromLatin1(m_model->LastReceivedText())); }

void TChatWin::closeEvent(QCloseEvent *event)
{
    finishClose();
    QWidget::closeEvent(event);
}

void TChatWin::finishClose()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    const QRect bounds = normalGeometry();
    m_context.settings.SaveChatWindowBounds(bounds.top(), bounds.left(), bounds.width(), bounds.height());
    m_model->Close();
    m_context.owner.UnregisterChatWin(m_model->Owner(), m_model->ChannelID());
    m_listener.Remove();
}

void TChatWin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || m_closed)
        return;
    if (isActiveWindow()) {
        m_context.owner.ChatWinActivated(m_model->Owner(), m_model->ChannelID());
        btn_send->setEnabled(m_model->SendEnabled());
        m_input->setFocus();
    } else {
        m_context.owner.ChatWinDeactivated(m_model->Owner(), m_model->ChannelID());
    }
}

bool TChatWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            SendInput();
            return true;
        }
        if (key->key() == Qt::Key_Return && key->modifiers() == Qt::ShiftModifier) {
            m_input->insertPlainText(QStringLiteral("\r"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TChatWin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- ChatHost ------------------------------------------------------------------------

void TChatWin::ConversationChanged()
{
    m_view->ClearLines();
    const int count = m_model->Lines().LineCount();
    for (int i = 0; i < count; ++i)
        m_view->AppendLine(QString::fromLatin1(m_model->RenderLineHtml(i, m_emoticons)), TChatModel::kShownLines);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void TChatWin::LineAppended()
{
    const TObjConvLines &lines = m_model->Lines();
    m_view->AppendLine(QString::fromLatin1(m_model->RenderLineHtml(lines.LineCount() - 1, m_emoticons)),
                       TChatModel::kShownLines);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void TChatWin::SendButtonChanged(bool enabled) { btn_send->setEnabled(enabled && m_input->isEnabled()); }

void TChatWin::CaptionChanged()
{
    setWindowTitle(QString::fromLatin1(m_model->Caption()));
    lbl_topic->setText(QString::fromLatin1(m_model->Topic()));
    lbl_topic->setVisible(!m_model->Topic().empty());
}

void TChatWin::ButtonsChanged()
{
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
        lbl_away->setText(QString::fromLatin1(notice.html));
        img_away->setPixmap(ContactPicturePixmap(
            notice.status == 5 ? 5 : TObjContactList::StatusImageIndex(notice.status, notice.gender), 16));
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    }
}

void TChatWin::RowAdded(const ChatParticipant &participant)
{
    // A row's status is the presence value, 5 for a blocked user.
    chatSession->AddUser(participant.UID, participant.Age, participant.Gender,
                         IsBlocked(participant.UID) ? ContactPicture::kBlocked : participant.Status,
                         QString::fromLatin1(participant.Username));
}

void TChatWin::RowRemoved(int32_t uid) { chatSession->RemoveUser(uid); }

void TChatWin::RowStatusChanged(int32_t uid, int32_t status) { chatSession->SetUserStatus(uid, status); }

void TChatWin::SetTyping(int32_t uid, bool typing) { chatSession->SetUserTyping(uid, typing); }

void TChatWin::CloseRequested() { close(); }

void TChatWin::ShakeStep(int dx, int dy) { move(x() + dx, y() + dy); }

void TChatWin::PlaySoundEvent(int sound) { m_context.owner.ChatPlaySound(sound); }

int32_t TChatWin::OwnUID() const { return m_context.connection.OwnUID(); }

std::string TChatWin::OwnAlias() const { return m_context.connection.OwnAlias(); }

bool TChatWin::IsContact(int32_t uid) const { return m_context.contacts && m_context.contacts->IsContact(uid); }

bool TChatWin::IsBlocked(int32_t uid) const { return m_context.contacts && m_context.contacts->IsBlocked(uid); }

int32_t TChatWin::ContactStatus(int32_t uid) const
{
    return m_context.contacts ? m_context.contacts->GetStatus(uid) : 0;
}

void TChatWin::Subscribe(int32_t uid)
{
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
    return m_context.contacts ? chatToLatin1(m_context.contacts->StatusText(status, false)) : std::string();
}

bool TChatWin::IsPhoneIdle() const { return m_context.owner.ChatPhoneIdle(); }

std::string TChatWin::LangText(std::string_view key) const { return chatToLatin1(m_context.lang.GetText(key)); }

std::string TChatWin::ChatKey() const { return m_context.settings.GetChatKey(); }

void TChatWin::Log(const std::string &line) { m_context.connection.WriteDebugLog(line); }
