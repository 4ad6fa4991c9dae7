#pragma once
// TOwnStatusPanel: the panel above the pages (`pnl_MyZelvo`) that shows the user's own
// presence: the status picture `img_Stat` and the label `lbl_status` with the user's name
// and status text. While a session runs it follows the session's own presence itself.
//
// Needs: the language module outlives it; a followed presence, list and hub stay until
// Clear. Main thread only.

#include "core/session/Presence.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class TLangMod;
class TObjComm;
class TObjContactList;
class TOwnPresence;

class TOwnStatusPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TOwnStatusPanel(const TLangMod &lang, QWidget *parent = nullptr);

    // Follows the session's own presence; the list gives the status texts and pictures,
    // the hub the user's name and gender.
    void Follow(TOwnPresence &presence, const TObjContactList &contacts, const TObjComm &comm);
    // Shows the followed presence again (another language), unless nothing is shown yet.
    void Refresh();
    // Shows the followed presence as it is now.
    void ShowCurrent();
    // The session is over: the label is emptied and nothing is followed.
    void Clear();
    // The status picture (the window opens the status pop-up under it).
    QLabel &Picture() { return *img_Stat; }

private:
    void Show(Presence presence);

    const TLangMod &m_lang;
    QLabel *img_Stat;
    QLabel *lbl_status;
    QPointer<TOwnPresence> m_presence;
    QPointer<const TObjContactList> m_contacts;
    const TObjComm *m_comm = nullptr;
    QMetaObject::Connection m_following;
};
