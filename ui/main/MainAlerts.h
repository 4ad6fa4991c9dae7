#pragma once
// TMainAlerts: the main window's alerts in the alert pop-up. A contact who came online
// (with the contact's sound) and unread voice mail are raised by the pages that decide
// them (Notices); an alert the client posts to itself (event 600) comes from the
// session's event router. Whether a notice shows at all is the user's setting
// ("FLD_ALERTMESS"); its link opens the contact's chat window or the voice-mail inbox.
//
// Needs: everything in Parts outlives it. Main thread only.

#include "ui/pages/Notices.h"

#include "core/protocol/EventRouter.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class AlertSettings;
class Scheduler;
class TAlertPopup;
class TLangMod;
class TObjContactList;
struct Contact;

class TMainAlerts final : public QObject, public Notices {
    Q_OBJECT
public:
    struct Parts {
        Scheduler &scheduler;
        const TLangMod &lang;
        const AlertSettings &settings;
        // The session's contact list; null outside a session.
        std::function<const TObjContactList *()> contacts;
        // The branding's alert picture and the notice's background picture.
        std::function<QImage()> icon;
        std::function<QImage()> background;
        // The sound of a contact coming online (with its own rules).
        std::function<void()> contactSound;
        // Where the links lead.
        std::function<void(const Contact &)> openChat;
        std::function<void()> openVoiceMail;
    };

    explicit TMainAlerts(Parts parts);
    ~TMainAlerts() override;

    TAlertPopup &Popup() { return *m_popup; }
    // Takes the alerts the client posts to itself from the session's router.
    void Follow(EventRouter &events);

    // Notices
    void ContactCameOnline(int32_t uid, const QString &userName) override;
    void VoiceMailWaiting(int unread) override;

signals:
    // An alert of the kind was raised: shown unless the user switched alerts off or the
    // same contact's notice is still up.
    void raised(int32_t alertType);

private:
    // One alert of the kind; data and message are as event 600 carries them.
    void Show(int32_t type, const std::string &data, const std::string &message);
    void LinkClicked(int32_t type, int32_t dataTag);

    Parts m_parts;
    std::unique_ptr<TAlertPopup> m_popup;
    EventRouter::Route m_events;
};
