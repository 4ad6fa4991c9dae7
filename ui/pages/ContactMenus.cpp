// The contact sub-menus; see ContactMenus.h.
#include "ui/pages/ContactMenus.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/widgets/MainIcons.h"

#include <QAction>
#include <QMenu>

namespace {

// The object name of the item a contact sub-menu shows while no contact is online.
constexpr const char *kContactMenuPlaceholder = "fld_na";

} // namespace

TContactMenus::TContactMenus(const TLangMod &lang, Actions actions, QObject *parent)
    : QObject(parent), m_lang(lang), m_actions(std::move(actions))
{}

void TContactMenus::AddChatMenu(QMenu &menu) { Add(menu, Kind::Chat); }

void TContactMenus::AddCallMenu(QMenu &menu) { Add(menu, Kind::Call); }

void TContactMenus::Add(QMenu &menu, Kind kind)
{
    // Filled afresh as it opens, so it never offers a contact who left, and only then: a
    // presence change costs the menus nothing.
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu, kind] { Fill(menu, kind); });
    m_menus.push_back(&menu);
    Fill(menu, kind);
}

void TContactMenus::Retitle()
{
    for (QMenu *menu : m_menus)
        if (QAction *placeholder = menu->findChild<QAction *>(QLatin1String(kContactMenuPlaceholder)))
            placeholder->setText(m_lang.GetText(LangKey::fld_na));
}

void TContactMenus::Fill(QMenu &menu, Kind kind)
{
    QAction *placeholder = menu.findChild<QAction *>(QLatin1String(kContactMenuPlaceholder));
    if (!placeholder) {
        placeholder = menu.addAction(QString());
        placeholder->setObjectName(QLatin1String(kContactMenuPlaceholder));
        placeholder->setEnabled(false);
    }
    placeholder->setText(m_lang.GetText(LangKey::fld_na));
    placeholder->setVisible(true);
    for (QAction *item : menu.actions())
        if (item != placeholder) {
            menu.removeAction(item);
            item->deleteLater();
        }

    const TObjContactList *contacts = m_actions.contacts();
    for (int index = 0; contacts && index < contacts->Count(); ++index) {
        if (contacts->StatusAt(index) == PresenceValue::kOffline)
            continue;
        const Contact contact = contacts->ContactAt(index);
        QAction *item = menu.addAction(
            ContactPictureIcon(TObjContactList::StatusImageIndex(contact.Status, contact.Gender)), contact.Username);
        const int32_t uid = contact.UID;
        item->setData(uid);
        connect(item, &QAction::triggered, this, [this, uid, kind] { Choose(uid, kind); });
    }
    placeholder->setVisible(menu.actions().size() == 1);
}

void TContactMenus::Choose(int32_t uid, Kind kind)
{
    // The contact may have gone since the menu was filled.
    const TObjContactList *contacts = m_actions.contacts();
    const std::optional<Contact> contact = contacts ? contacts->FindContact(uid) : std::nullopt;
    if (!contact)
        return;
    if (kind == Kind::Chat)
        m_actions.chat(*contact);
    else
        m_actions.call(contact->UID);
}
