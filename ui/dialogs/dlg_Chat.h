#pragma once
// TChatWin: the window of one conversation, one to one or in a channel: a thin widget
// over TChatModel. It shows the rendered conversation (TChatView), the participant list,
// the topic and away strips, the own status and the tool bar whose actions go to the main
// window through ChatWinOwner. It listens as "DLG_CHAT" and frees itself when closed.
//
// A window opened by a peer's line stays minimised until the user brings it up, and many
// may: until it is first shown it is only its conversation and a caption, and its form is
// made then. Lines that come faster than the view shows them are shown in batches. Its
// texts follow the language module.

#include "contacts/chat/ChatHost.h"
#include "contacts/chat/ChatLineHtml.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/Scheduler.h"
#include "ui/dialogs/ChatView.h"
#include "ui/dialogs/DialogListener.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class TLimitedMemo;
class QPushButton;
class QToolButton;
class TChatModel;
class TLangMod;
class ChatSettings;
class PromptService;
class TObjContactList;
class TObjEvent;
class TObjEventQue;
class TOwnPresence;
class TransSender;
class TZelvoChatSession;
struct Contact;

// What a chat window needs of the main window.
class ChatWinOwner {
public:
    virtual ~ChatWinOwner() = default;
    virtual void UnregisterChatWin(int32_t uid, const std::string &channel) = 0;
    virtual void ChatWinActivated(int32_t uid, const std::string &channel) = 0;
    virtual void ChatWinDeactivated(int32_t uid, const std::string &channel) = 0;
    virtual bool ChatPhoneIdle() const = 0;
    virtual void ChatPlaySound(int sound) = 0;
    // Asks for a file and offers it to the user.
    virtual void ChatSendFile(int32_t uid, const QString &userName) = 0;
    // Opens the user's profile page.
    virtual void ChatShowProfile(int32_t uid) = 0;
    virtual void ShowChatHistory(int32_t uid) = 0;
    // The own presence; null outside a session.
    virtual TOwnPresence *ChatOwnPresence() = 0;
    // Fills menu with the items that change the own presence.
    virtual void ChatFillStatusMenu(QMenu &menu) = 0;
};

// What a chat window needs of the signed-in connection besides sending requests: who the
// user is, the presence subscriptions of the people it shows, and the debug log.
class ChatConnection {
public:
    virtual ~ChatConnection() = default;
    virtual int32_t OwnUID() const = 0;
    virtual std::string OwnAlias() const = 0;
    // 1 = male; -1 while unknown.
    virtual int32_t OwnGender() const = 0;
    virtual void Subscribe(int32_t uid) = 0;
    virtual void Unsubscribe(int32_t uid) = 0;
    virtual void WriteDebugLog(const std::string &line) = 0;
};

class TChatWin : public QWidget, public ChatHost {
    Q_OBJECT
public:
    struct Context {
        TransSender &sender;
        // The session's event queue: the window's listener, and the client's own events.
        TObjEventQue &queue;
        ChatConnection &connection;
        TObjContactList *contacts;
        ChatSettings &settings;
        TLangMod &lang;
        Scheduler &scheduler;
        ChatWinOwner &owner;
        // The font dialog.
        PromptService &prompt;
    };

    // The quiet time after a peer's line within which the next line neither sounds nor
    // flashes again: a flood of lines alerts once.
    static constexpr int kAlertQuietMs = 2000;
    // Lines that come faster than this apart (or than the view shows them) are shown
    // together.
    static constexpr int kViewPaceMs = 100;
    // The most lines the view takes in one go; a backlog follows in further turns.
    static constexpr int kViewChunk = 50;

    TChatWin(const Context &context, QWidget *parent);
    ~TChatWin() override;

    // 0 on success.
    int Setup(const Contact &contact, const std::string &channel);
    // A chat line (event 51).
    void ReceiveMessage(const TObjEvent &event);
    // A peer's line arrives: whether it is the first of a flood (it sounds and flashes); the
    // quiet time starts again.
    bool IncomingAlertDue();
    bool HasUser(int32_t uid) const;
    int32_t Owner() const;
    std::string ChannelID() const;

    TChatModel &Model() { return *m_model; }
    // The form's parts; asking for one makes the form.
    TZelvoChatSession &ChatSession();
    TChatView &View();
    QPlainTextEdit &Input();
    bool HasForm() const { return m_form != nullptr; }
    // What the user does.
    void SendInput();
    void Invite(const Contact &contact);
    void SetTopicClicked();
    void btn_buzzClick();
    bool EmoticonsShown() const { return m_emoticons; }
    void SetEmoticonsShown(bool shown);
    ChatFont InputFont() const { return m_font; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // ChatHost
    void ConversationChanged() override;
    void LineAppended() override;
    void SendButtonChanged(bool enabled) override;
    void CaptionChanged() override;
    void ButtonsChanged() override;
    void RowAdded(const ChatParticipant &participant) override;
    void RowRemoved(int32_t uid) override;
    void RowStatusChanged(int32_t uid, int32_t status) override;
    void SetTyping(int32_t uid, bool typing) override;
    void CloseRequested() override;
    void ShakeStep(int dx, int dy) override;
    void PlaySoundEvent(int sound) override;
    int32_t OwnUID() const override;
    std::string OwnAlias() const override;
    bool IsContact(int32_t uid) const override;
    bool IsBlocked(int32_t uid) const override;
    int32_t ContactStatus(int32_t uid) const override;
    void Subscribe(int32_t uid) override;
    void Unsubscribe(int32_t uid) override;
    std::string StatusText(int32_t status) const override;
    bool IsPhoneIdle() const override;
    std::string LangText(std::string_view key) const override;
    std::string ChatKey() const override;
    void Log(const std::string &line) override;

    // Makes the form once and shows in it what the window holds.
    void ensureForm();
    void buildForm();
    void buildToolRow(QBoxLayout &layout);
    void buildStatusRow(QBoxLayout &layout);
    void connectForm();
    // The texts of the active language.
    void ApplyLanguage();
    // Stores the bounds, ends typing, leaves the channel and the registry; once.
    void finishClose();
    void onEvent(const TObjEvent &event);
    void showOwnStatus();
    void updateCounter();
    void showLastReceived();
    // The lines added since the view last showed new ones.
    void showNewLines();
    ChatViewLine viewLine(int index) const;
    void applyFont();
    // The emoticon button's picture: a smile while emoticons are shown, else the hidden one.
    void showEmoticonButton();
    void chooseFont();
    // The contacts online with a row here; with one participant the only one is used at once.
    // enabled (when given) says for whom the item is enabled.
    void participantAction(QToolButton *button, const std::function<void(const Contact &)> &action,
                           const std::function<bool(const Contact &)> &enabled = {});
    void fillInviteMenu();

    Context m_context;
    TObjTransExec m_trans;
    TObjEventInternal m_internal;
    std::unique_ptr<TChatModel> m_model;
    DialogListener m_listener;
    ChatFont m_font;
    bool m_emoticons = true;
    bool m_closed = false;
    // Participants typing now, for rows made later.
    std::set<int32_t> m_typing;
    // Lines of the conversation the view does not show yet (at most the lines kept).
    int m_unshown = 0;
    std::unique_ptr<Scheduler::Timer> m_viewPace;
    std::unique_ptr<Scheduler::Timer> m_alertQuiet;

    QWidget *m_form = nullptr;
    QToolButton *btn_invite = nullptr;
    QToolButton *btn_topic = nullptr;
    QToolButton *btn_call = nullptr;
    QToolButton *btn_hangup = nullptr;
    QToolButton *btn_profile = nullptr;
    QToolButton *btn_add = nullptr;
    QToolButton *btn_block = nullptr;
    QToolButton *btn_close = nullptr;
    QToolButton *btn_sendfile = nullptr;
    QWidget *pnl_away = nullptr;
    QLabel *img_away = nullptr;
    QLabel *lbl_away = nullptr;
    QLabel *lbl_topic = nullptr;
    TChatView *m_view = nullptr;
    TZelvoChatSession *chatSession = nullptr;
    QToolButton *btn_font = nullptr;
    QToolButton *btn_history = nullptr;
    QToolButton *btn_emoticons = nullptr;
    QLabel *lbl_chars = nullptr;
    TLimitedMemo *m_input = nullptr;
    QPushButton *btn_send = nullptr;
    QLabel *lbl_lastReceived = nullptr;
    QToolButton *img_myStatus = nullptr;
    QLabel *lbl_myStatus = nullptr;
    QLabel *img_lock = nullptr;
    QAction *act_saveHistory = nullptr;
    QAction *act_viewHistory = nullptr;
    QAction *act_clearHistory = nullptr;
    QAction *act_showEmoticons = nullptr;
    std::array<QAction *, 7> act_emoticons{};
};
