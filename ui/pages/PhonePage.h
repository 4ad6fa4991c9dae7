#pragma once
// TPhonePage: the phone tab and what dials from the window. The tab shows the call's
// party, state, codec, connection and account lines, its tool buttons and the volume bar;
// the page also makes the dial bar below the pages (the dial box with the numbers dialled
// last, "Answer/Call", "Hang up/Deny" and "Send SMS"), the dial pad's page and the status
// bar's search line, which the window places. It is the call controller's view, checks
// and dials what the dial box holds (the voice-mail number, star codes, the dialling
// prefixes) and gives the keys their tones. The calls themselves are the controller's,
// bound while a session runs; tabs, dialogs and handsets are the window's, asked through
// PhonePageHost and the signals below.
//
// Needs: the language module, the prompt service, the settings slice and the host
// outlive it; calls bound with Bind stay until unbound. Main thread only.

#include "ui/calls/CallRoles.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PhonePageSettings;
class PromptService;
class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class TArtPanel;
class TKPanelMvGrad;
class TLangMod;

// What the phone tab asks of the window around it.
class PhonePageHost {
public:
    // The title of the page's boxes, and the picture of a party without one of its own.
    virtual QString AppName() const = 0;
    virtual QImage DefaultPicture() const = 0;
    // "133" while the voice mail is off: an account in state 100 may switch it on in the
    // voice-mail settings; any other needs a prepaid account first.
    virtual bool VoiceMailActive() const = 0;
    virtual bool CanActivateVoiceMail() const = 0;
    virtual void OpenVoiceMailSettings() = 0;
    // Numbers need a service account; without one the page offers the page that makes one.
    virtual bool HasServiceAccount() const = 0;
    virtual void OpenAccountCreation() = 0;
    // The public computer's password before a number call; true when typed right.
    virtual bool ConfirmCallPassword() = 0;
    // The dialling-prefix chooser; true when a choice was stored.
    virtual bool ChooseOrigin() = 0;
    // What the session's questions are opened over: they go, unanswered, with the
    // session. Null outside one.
    virtual QWidget *SessionWindow() const = 0;
    // A dial-pad key goes the way of the local API's keys (DTMF on a call, then the key's
    // tone); PlayKeySound plays only the key's sound.
    virtual void PostKey(int key) = 0;
    virtual void PlayKeySound(int key) = 0;
    // A call view opened or a call's media started: the device menus follow the mixer.
    virtual void RebuildDeviceMenus() = 0;
    // The own status line again (a search for a user to call ended).
    virtual void RefreshOwnStatus() = 0;
    virtual void BringWindowToFront() = 0;
    // The dial box's text as typed at the computer while no call runs, for a handset's
    // display.
    virtual void ShowOnHandset(const QString &text) = 0;

protected:
    ~PhonePageHost() = default;
};

class TPhonePage : public QWidget, public CallView {
    Q_OBJECT
public:
    TPhonePage(TLangMod &lang, PromptService &prompt, PhonePageSettings &settings, PhonePageHost &host,
               QWidget *parent = nullptr);
    ~TPhonePage() override;

    // The parts the window places: the dial bar under the pages, the dial pad's page, the
    // status bar's search line. Made with the page, which owns them until placed.
    QWidget &DialBar() { return *PhoneBtnParent; }
    QWidget &DialPad() { return *tab_dialpad; }
    QLabel &SearchLine() { return *StatusPan_0; }
    // The volume bar (the mixer's playback volume) and the panels the branding colours.
    QSlider &VolumeSlider() { return *c_trackBar_outMain; }
    std::vector<TArtPanel *> ArtPanels() const;
    void ApplyHeaderColors();

    // The session's calls, and the account whose stored dialled numbers the dial box then
    // lists; null once the session ends.
    void Bind(CallCommands *calls, int32_t accountId);
    // The offline view: the dial box and its list, the account lines, the search line.
    void Clear();
    void ClearDialHistory();
    // The account lines of a number call: the cost per minute, the balance.
    void ShowCost(const QString &text);
    void ShowBalance(const QString &text);

    // "Answer/Call": answers a ringing call or calls what the dial box holds.
    void PhoneYES() override;
    // "Hang up/Deny": hangs up, or empties the dial box when no call runs.
    void PhoneNO() override;
    // "Ignore..." (the button and the menu item): while an incoming call rings, the
    // ringing stops and the server hears nothing; otherwise nothing happens.
    void mnu_phnignoreClick();
    // "Mute Microphone" (the button and the menu item).
    void btn_phn_muteClick(bool on);
    void btn_dp_clearClick();
    // A key's sound and its character in the dial box (no DTMF).
    void KeyTone(int key);
    std::string ApplyDialPrefixes(const std::string &number) const;

    QString DialBoxText() const;
    void SetDialBoxText(const QString &text, bool caretToEnd = false);
    // A number typed on a handset: not echoed back to its display.
    void TakeHandsetNumber(const QString &text);
    void FocusDialBox();

    // CallView
    QString Text(std::string_view key) const override;
    void ShowCall(const CallSnapshot &call) override;
    void OpenCallView(const CallSnapshot &call) override;
    void CloseCallView() override;
    void ShowCallStatus(const QString &text) override;
    void ShowCodec(const QString &text) override;
    void ShowConnection(const QString &text) override;
    void ShowMute(bool on, bool enabled) override;
    void MediaStarted() override;
    void ShowSearching(bool on) override;
    void UpdateCallButtons() override;
    void ClearDialBox() override;
    void DialFromDialBox(const std::string &text) override;
    void ShowInfo(const QString &text) override;
    void BringToFront() override;
    void Flash() override;

signals:
    // The tab opens with the call's caption, or closes (the window returns to the page
    // before it); its picture shows the call's direction.
    void viewOpened(const QString &caption);
    void viewClosed();
    // The open tab's caption: the party, in the active language where it is a text of
    // the client's own.
    void captionShown(const QString &caption);
    void arrowShown(const QIcon &icon);
    void muteShown(bool on);
    // The "Ignore" button was enabled or disabled (the menu item follows it).
    void ignoreEnabled(bool on);
    // The tab's buttons and the party's link.
    void smsClicked(const QString &number);
    void chatClicked();
    void profileClicked();
    void partyLinkClicked(int32_t uid);

private:
    void BuildTab();
    void BuildDialBar();
    void BuildDialPad();
    // Calls what the dial box holds (a number, a star code or a user name) with its own
    // checks and questions; the call view then keeps that text in the dialled-number list.
    void DialText(const std::string &text);
    void RememberDialled();
    void PhoneEditChange();
    void SetIgnoreEnabled(bool on);
    bool FormKeyDown(QKeyEvent *key);
    bool IsIdle() const { return !m_calls || m_calls->IsIdle(); }

    TLangMod &m_lang;
    PromptService &m_prompt;
    PhonePageSettings &m_settings;
    PhonePageHost &m_host;
    CallCommands *m_calls = nullptr;
    // Counts the sessions' calls bound: a dial that waited on a dialog goes on only while
    // the session it began in runs.
    uint64_t m_binding = 0;
    std::optional<int32_t> m_accountId;
    // The next dial-box change comes from a key or a handset, not typed at the computer.
    bool m_noHandsetEcho = false;

    TArtPanel *PhoneView = nullptr;
    TKPanelMvGrad *pnl_phoneInfo_parent = nullptr;
    QLabel *img_phone_photo = nullptr;
    QLabel *ImgPhoneDir = nullptr;
    QLabel *PhoneStatTitle = nullptr;
    QLabel *PhoneTitle = nullptr;
    QLabel *PhoneStatus = nullptr;
    QWidget *AccountBox = nullptr;
    QLabel *lbl_cost_min = nullptr;
    QLabel *lbl_acc_balance = nullptr;
    QLabel *lbl_prefCodec = nullptr;
    QLabel *lbl_connType = nullptr;
    QToolButton *btn_phn_ignore = nullptr;
    QToolButton *btn_phn_mute = nullptr;
    QToolButton *btn_phn_im = nullptr;
    QToolButton *btn_phn_profile = nullptr;
    QSlider *c_trackBar_outMain = nullptr;
    QWidget *PhoneBtnParent = nullptr;
    QComboBox *PhoneEdit = nullptr;
    QPushButton *btn_answer_phone = nullptr;
    QPushButton *btn_hangup_phone = nullptr;
    QPushButton *btn_send_sms = nullptr;
    QWidget *tab_dialpad = nullptr;
    TArtPanel *pnl_tabDialpad = nullptr;
    QLabel *StatusPan_0 = nullptr;
};
