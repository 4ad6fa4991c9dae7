// The main window's alerts; see MainAlerts.h.
#include "ui/main/MainAlerts.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/NumberText.h"
#include "ui/widgets/AlertPopup.h"

#include <optional>

// The popup is owned here and built with the scheduler; its link clicks come back as a type and
// data tag, and the link text is dropped.
TMainAlerts::TMainAlerts(Parts parts)
    : m_parts(std::move(parts)), m_popup(std::make_unique<TAlertPopup>(m_parts.scheduler))
{
    connect(m_popup.get(), &TAlertPopup::linkClicked, this,
            [this](int32_t type, int32_t data, const QString &) { LinkClicked(type, data); });
}

TMainAlerts::~TMainAlerts() = default;

void TMainAlerts::Follow(EventRouter &events)
{
    // The subscription is kept in m_events; the TYPE, DATA and MESSAGE of each kAlert event go
    // straight to Show.
    m_events = events.Subscribe("ALERTS", {EventId::kAlert}, [this](const TObjEvent &event) {
        Show(event.GetInt("TYPE"), event.GetStr("DATA"), event.GetStr("MESSAGE"));
    });
}

void TMainAlerts::ContactCameOnline(int32_t uid, const QString &userName)
{
    // The sound plays here, before Show checks whether the uid belongs to a contact.
    if (m_parts.contactSound)
        m_parts.contactSound();
    Show(kAlertContactOnline, std::to_string(uid), QStringToAnsi(userName));
}

// The count travels as the message; Show picks the singular text only when the message is exactly
// "1".
void TMainAlerts::VoiceMailWaiting(int unread) { Show(kAlertNewVoiceMail, {}, std::to_string(unread)); }

void TMainAlerts::Show(int32_t type, const std::string &data, const std::string &message)
{
    // The message is escaped once for every type and fills the [USER] or [NR] placeholder. Any
    // other type keeps the popup's previous text.
    const QString text = AnsiToQString(message).toHtmlEscaped();
    TAlertPopup &popup = *m_popup;
    if (type == kAlertContactOnline) {
        // Only for a contact: nothing at all for anyone else.
        const TObjContactList *contacts = m_parts.contacts ? m_parts.contacts() : nullptr;
        int32_t uid = -1;
        // Data "abc" fails TryStrToInt and is dropped; "42" passes only if uid 42 is a contact.
        if (!contacts || data.empty() || !TryStrToInt(data, uid) || !contacts->IsContact(uid))
            return;
        // A contact that keeps coming on line has one notice up at a time.
        if (popup.HasNotice(kAlertContactOnline, uid)) {
            // raised still fires for the repeated login, though no new notice is shown.
            emit raised(type);
            return;
        }
        popup.SetText(ReplacePlaceholder(m_parts.lang.GetText(LangKey::alert_ulogin), QStringLiteral("[USER]"), text));
        // DataTag carries the uid back through linkClicked.
        popup.DataTag = uid;
    } else if (type == kAlertNewVoiceMail) {
        popup.SetText(
            ReplacePlaceholder(m_parts.lang.GetText(message == "1" ? LangKey::alert_vm_single : LangKey::alert_vm),
                               QStringLiteral("[NR]"), text));
    }
    popup.AlertType = type;
    // With popups off in the settings, only raised is emitted; the icon and background are fetched
    // each time a popup shows.
    if (m_parts.settings.GetAlertMess()) {
        popup.SetIcon(m_parts.icon ? m_parts.icon() : QImage());
        popup.SetBackground(m_parts.background ? m_parts.background() : QImage());
        popup.ShowPopUp();
    }
    emit raised(type);
}

void TMainAlerts::LinkClicked(int32_t type, int32_t dataTag)
{
    if (type == kAlertContactOnline) {
        // The contact may have gone since the alert came up.
        const TObjContactList *contacts = m_parts.contacts ? m_parts.contacts() : nullptr;
        // The contact is looked up by the stored tag; nothing opens if the list or the contact is
        // gone.
        if (const std::optional<Contact> contact = contacts ? contacts->FindContact(dataTag) : std::nullopt)
            m_parts.openChat(*contact);
    } else if (type == kAlertNewVoiceMail) {
        m_parts.openVoiceMail();
    }
}
