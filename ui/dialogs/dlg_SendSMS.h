#pragma once
// TfrmSendSMS: sends one text message to a telephone number and follows it until the
// server confirms or refuses delivery. Several can be open at once; each keeps only the
// number it sent to and the delivery reference it was given, so the replies that every
// open dialog sees are told apart.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

class DialRuleSettings;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TransSender;

class TfrmSendSMS : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 140;

    TfrmSendSMS(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);
    ~TfrmSendSMS() override;

    // Registers the listener "DLG_SENDSMS" with queue and shows the dialog (non-modal); it
    // frees itself when closed. queue, sender and rules must outlive it or close it
    // first. refreshAccount runs after a delivered message (the account data changed).
    void Start(TObjEventQue &queue, TransSender &sender, const DialRuleSettings &rules,
               std::function<void()> refreshAccount, std::string_view number);

    // The length the server counts: a line break is two characters (CR LF).
    static int SmsLength(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTexts();
    void fld_smsChange();
    void btn_okClick();
    void ServerEvent(const TObjEvent &event);
    void stopProgress();
    void Finished();

    TLangMod &m_lang;
    PromptService &m_prompt;
    TransSender *m_sender = nullptr;
    const DialRuleSettings *m_rules = nullptr;
    std::function<void()> m_refreshAccount;
    DialogListener m_listener;
    std::string m_number;    // the number the message went to
    std::string m_reference; // the delivery reference the server gave it
    bool m_ready = false;
    bool m_trimming = false;

    QLineEdit *edt_nr;
    QPlainTextEdit *fld_sms;
    QLabel *dlg_text;
    QLabel *TntLabel1;
    QLabel *lbl_chars;
    QProgressBar *progInfo;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
};
