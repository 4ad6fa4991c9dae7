#pragma once
// TfrmActVoiceMail: switches the voice mail of the account's number on or off and edits
// its notification address, the attachment choice and the box's four-digit PIN. The
// current settings are asked for when it opens; OK stays off until they arrived (or
// the server said there are none), so a reply can never overwrite what the user typed.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TransSender;

class TfrmActVoiceMail : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;

    TfrmActVoiceMail(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);
    ~TfrmActVoiceMail() override;

    // Registers the listener "DLG_ACTVM" with queue, shows the dialog (non-modal) and asks
    // for the settings of number; it frees itself when closed. After a change the server
    // accepted, setVoiceMailActive gets the new state and the account data is asked for
    // again. queue and sender must outlive the dialog or close it first.
    void Start(TObjEventQue &queue, TransSender &sender, std::string_view number,
               std::function<void(bool)> setVoiceMailActive);

private:
    void applyTexts();
    void updateButtons();
    void btn_okClick();
    void ServerEvent(const TObjEvent &event);
    void information(std::string_view key);
    void Finished();

    TLangMod &m_lang;
    PromptService &m_prompt;
    TransSender *m_sender = nullptr;
    DialogListener m_listener;
    std::function<void(bool)> m_setVoiceMailActive;
    std::string m_selectedNumber;
    bool m_setUp = false;
    bool m_disable = false;
    bool m_pending = false; // a change was sent and not yet answered

    QLabel *lbl_intro;
    QLabel *lbl_email;
    QLabel *lbl_pin;
    QLineEdit *edt_email;
    QCheckBox *chk_attach;
    QLineEdit *edt_pin;
    QCheckBox *chk_disable;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
};
