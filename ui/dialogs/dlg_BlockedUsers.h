#pragma once
// TfrmBlockedUsers: the users the own user has blocked, each of which can be unblocked.
// The list follows every block and unblock anywhere in the client (event 56).

#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;
class TLangMod;
class TObjContactList;
class TObjEvent;
class TObjEventQue;

class TfrmBlockedUsers : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBlockedUsers(TLangMod &lang, QWidget *parent = nullptr);
    ~TfrmBlockedUsers() override;

    // Registers the listener "DLG_USERBLOCKED" on queue (the hub's), shows the dialog and
    // fills the list; it frees itself when closed, and closes when the session ends
    // (event 60).
    void Start(TObjEventQue &queue, TObjContactList &contacts);

private:
    void applyTexts();
    void FillBlocked();
    void BlockedUsersChange();
    void btn_unblockClick();

    TLangMod &m_lang;
    QPointer<TObjContactList> m_contacts; // gone with the session
    DialogListener m_listener;

    QLabel *lbl_info;
    QListWidget *BlockedUsers;
    QPushButton *btn_unblock;
    QPushButton *btn_close;
};
