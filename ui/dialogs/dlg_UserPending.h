#pragma once
// TfrmUserPending: the users who added the own user to their contact list and wait for
// an answer, as they were when the dialog opened. Each request is accepted ("Add",
// offering to add the user in turn), denied, or denied and the user blocked.

#include "contacts/list/ObjPending.h"
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class PromptService;
class TLangMod;
class TObjContactList;
class TObjEvent;
class TObjEventQue;
class TObjTransExec;
class UserActions;

class TfrmUserPending : public QDialog {
    Q_OBJECT
public:
    TfrmUserPending(TLangMod &lang, PromptService &prompt, UserActions &window, QWidget *parent = nullptr);
    ~TfrmUserPending() override;

    // Registers the listener "DLG_USERPENDING" on queue (the hub's), shows the dialog and
    // fills the list once the window is up; the dialog frees itself when closed. It closes
    // when the session ends (event 60), since the contact list goes with it. The answers
    // go out through requests.
    void Start(TObjEventQue &queue, TObjTransExec &requests, TObjContactList &contacts);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTexts();
    void FillPending();
    void PendingChange();
    void PendingDblClick(QTreeWidgetItem *item);
    void btn_authClick();
    void btn_denyClick();
    void btn_blockClick();
    // Answers the selected request: AUTH 1 or -1, and with block also blocks the user.
    void Answer(int32_t auth, bool block);
    void forgetPending(const ContactPend &record, bool block);
    std::optional<ContactPend> selectedRecord() const;

    TLangMod &m_lang;
    PromptService &m_prompt;
    UserActions &m_window;
    TObjTransExec *m_requests = nullptr;
    QPointer<TObjContactList> m_contacts; // gone with the session
    DialogListener m_listener;
    // The requests as the list showed them when the dialog opened.
    std::vector<ContactPend> m_records;

    QLabel *lbl_info;
    QTreeWidget *Pending;
    QPushButton *btn_auth;
    QPushButton *btn_deny;
    QPushButton *btn_block;
    QPushButton *btn_close;
};
