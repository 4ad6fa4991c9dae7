#pragma once
// TContactMenus: the contact sub-menus "Send Instant Message to..." and "Make Phone Call
// to..." of the main menu and the tray menu. Each is filled afresh as it opens, with one
// item per contact that is not offline (its data the contact's UID), or with the disabled
// "fld_na" item alone; choosing an item opens the contact's chat or calls the contact.
//
// Needs: the language module, the menus and what the source and the actions reach outlive
// it. Main thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class TLangMod;
class TObjContactList;
struct Contact;

class TContactMenus : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // The session's contact list; null while no session exists.
        std::function<const TObjContactList *()> contacts;
        std::function<void(const Contact &contact)> chat;
        std::function<void(int32_t uid)> call;
    };

    TContactMenus(const TLangMod &lang, Actions actions, QObject *parent = nullptr);

    // The menu lists the contacts as it opens; its items open a chat or call.
    void AddChatMenu(QMenu &menu);
    void AddCallMenu(QMenu &menu);
    // The item for "no contact online" in the current language.
    void Retitle();

private:
    enum class Kind { Chat, Call };
    void Add(QMenu &menu, Kind kind);
    void Fill(QMenu &menu, Kind kind);
    void Choose(int32_t uid, Kind kind);

    const TLangMod &m_lang;
    Actions m_actions;
    std::vector<QMenu *> m_menus;
};
