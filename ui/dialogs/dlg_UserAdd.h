#pragma once
// TfrmUserAdd: adds a contact by exact user name. It searches the service for the name
// and hands the first hit to the main window, which adds it to the contact list; the
// reply is told apart by the request id it sent.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TransSender;
class UserActions;

class TfrmUserAdd : public QDialog {
    Q_OBJECT
public:
    // Names shorter than this are refused before anything is sent.
    static constexpr int kMinNameLength = 3;

    TfrmUserAdd(TLangMod &lang, PromptService &prompt, UserActions &window, QWidget *parent = nullptr);
    ~TfrmUserAdd() override;

    // Registers the listener "DLG_USERADD" on queue (the hub's) and shows the dialog; it
    // frees itself when closed. Searches go out through sender. queue and sender must
    // outlive the dialog or close it first (event 60 does).
    void Start(TObjEventQue &queue, TransSender &sender);

    // A search was sent and its answer is awaited.
    bool Busy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void btn_addClick();
    void btn_cancelClick();
    void edt_valueChange();
    void SetBusy(bool busy);
    void ServerEvent(const TObjEvent &event);
    void SearchReply(const TObjEvent &event);

    TLangMod &m_lang;
    PromptService &m_prompt;
    UserActions &m_window;
    TransSender *m_sender = nullptr;
    DialogListener m_listener;
    bool m_busy = false;
    int32_t m_requestId = -1;

    QLabel *lbl_header;
    QLabel *lbl_username;
    QLineEdit *edt_value;
    QLabel *lbl_info;
    QPushButton *btn_add;
    QPushButton *btn_cancel;
};
