// The contact sub-menus built alone on a contact list of a real event queue: filled as
// they open with the contacts that are not offline (else the disabled placeholder alone),
// and a chosen item opens a chat or calls, never for a contact who has gone since.
#include "tests/contacts/list/ContactsFixture.h"

#include "contacts/list/ObjContactList.h"
#include "ui/pages/ContactMenus.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

namespace {

class ContactMenusTest : public ContactsFixture {
protected:
    ContactMenusTest()
    {
        serverLine(listLine(buddy(11, "Vera", 0) + buddy(12, "olle", 0) + buddy(13, "Mira", 0)));
        scheduler.runPosted();
        menus.AddChatMenu(chatMenu);
        menus.AddCallMenu(callMenu);
    }

    // The visible items as the menu opens: their captions, "(off)" after a disabled one.
    QStringList open(QMenu &menu)
    {
        emit menu.aboutToShow();
        QStringList shown;
        for (QAction *item : menu.actions())
            if (item->isVisible())
                shown << item->text() + (item->isEnabled() ? QString() : QStringLiteral("(off)"));
        return shown;
    }

    QAction *item(QMenu &menu, const QString &caption)
    {
        for (QAction *action : menu.actions())
            if (action->isVisible() && action->text() == caption)
                return action;
        return nullptr;
    }

    TObjContactList list{context};
    const TObjContactList *shown = &list;
    std::vector<std::string> chosen;
    QMenu chatMenu;
    QMenu callMenu;
    TContactMenus menus{lang,
                        {[this] { return shown; },
                         [this](const Contact &contact) { chosen.push_back("chat " + std::to_string(contact.UID)); },
                         [this](int32_t uid) { chosen.push_back("call " + std::to_string(uid)); }}};
};

TEST_F(ContactMenusTest, ListTheContactsNotOfflineAsTheyOpen)
{
    const QStringList none{text(LangKey::fld_na) + QStringLiteral("(off)")};
    EXPECT_EQ(open(chatMenu), none);
    list.updateBuddyStatus(13, 2);
    list.updateBuddyStatus(11, 1);
    // The order of the list, not of the changes.
    EXPECT_EQ(open(chatMenu), QStringList({"Vera", "Mira"}));
    EXPECT_EQ(open(callMenu), QStringList({"Vera", "Mira"}));
    EXPECT_EQ(item(callMenu, QStringLiteral("Mira"))->data().toInt(), 13);

    item(chatMenu, QStringLiteral("Mira"))->trigger();
    item(callMenu, QStringLiteral("Vera"))->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"chat 13", "call 11"}));

    // A contact removed after the menu was filled is not chosen any more.
    list.RemoveContact(11);
    item(chatMenu, QStringLiteral("Vera"))->trigger();
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(open(chatMenu), QStringList{"Mira"});

    // Without a session only the placeholder is left.
    shown = nullptr;
    EXPECT_EQ(open(callMenu), none);
}

} // namespace
