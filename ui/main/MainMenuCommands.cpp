// The own status items and the smaller commands of the "Start", "Phone" and tray menus;
// see MainMenuCommands.h.
#include "ui/main/MainMenuCommands.h"

#include "contacts/list/Contact.h"
#include "core/runtime/SysUtils.h"
#include "core/session/OwnPresence.h"
#include "core/settings/ObjPersistent.h"
#include "platform/Shell.h"
#include "ui/main/MainMenus.h"
#include "ui/pages/PhonePage.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>

#include <utility>

namespace {

// Runs a handler when the watched widget is pressed with the mouse.
class MainCmdPressFilter : public QObject {
public:
    // The filter is made a child of parent, so Qt deletes it together with the watched widget.
    MainCmdPressFilter(QObject *parent, std::function<void()> onPress) : QObject(parent), m_onPress(std::move(onPress))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any mouse button counts, and every press runs the handler.
        if (event->type() == QEvent::MouseButtonPress)
            m_onPress();
        // The base filter's answer is passed on, so the press still reaches the widget after the
        // handler has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

// The items are looked up by object name under the window, so TMainMenus::Build must already have
// made "mnu_silent", "mnu_clearhist" and "mnu_aud_opt".
TMainMenuCommands::TMainMenuCommands(Parts parts) : m_parts(std::move(parts))
{
    QWidget &window = m_parts.window;
    auto *silent = window.findChild<QAction *>(QStringLiteral("mnu_silent"));
    silent->setEnabled(true);
    // By the time triggered fires, the item has already toggled, so the new checked state is
    // stored and then the caller is told.
    connect(silent, &QAction::triggered, this, [this, silent] {
        m_parts.settings.SetSilent(silent->isChecked());
        m_parts.silentChanged();
    });
    auto *clearHistory = window.findChild<QAction *>(QStringLiteral("mnu_clearhist"));
    clearHistory->setEnabled(true);
    connect(clearHistory, &QAction::triggered, this, [this] { m_parts.phone.ClearDialHistory(); });

    // pop_ol is indexed by status value, so index 0 to 4 maps straight onto Presence by a cast.
    for (int status = 0; status < 5; ++status) {
        m_parts.menus.pop_ol[status]->setEnabled(true);
        connect(m_parts.menus.pop_ol[status], &QAction::triggered, this, [this, status] {
            // Outside a session presence() gives null, and the click changes nothing.
            if (TOwnPresence *presence = m_parts.presence())
                presence->Set(static_cast<Presence>(status));
        });
    }
    // The checks are refreshed each time the sub-menu opens rather than kept in step with presence
    // changes.
    connect(m_parts.menus.mnu_status, &QMenu::aboutToShow, this, &TMainMenuCommands::CheckCurrentStatus);

    // The sound settings of the desktop, when it has any.
    auto *audio = window.findChild<QAction *>(QStringLiteral("mnu_aud_opt"));
    // Only enabled when the desktop has sound settings to show.
    audio->setEnabled(platform::soundSettingsInstalled());
    connect(audio, &QAction::triggered, this, [] { ShowAudioProperties(); });

    // The status pop-up under the own status picture.
    auto *onlineMenu = new QMenu(&window);
    onlineMenu->setObjectName(QStringLiteral("OnlineMenu"));
    // The pop-up's items are rebuilt on every opening, so they carry the current checks and
    // enabled states.
    connect(onlineMenu, &QMenu::aboutToShow, this, [this, onlineMenu] { CopyStatusItems(*onlineMenu); });
    QLabel &picture = m_parts.statusPicture;
    // The pop-up opens at the picture's bottom-left corner: (0, height) mapped to screen
    // coordinates.
    picture.installEventFilter(new MainCmdPressFilter(&picture, [this, onlineMenu, &picture] {
        if (m_parts.loggedIn())
            onlineMenu->popup(picture.mapToGlobal(QPoint(0, picture.height())));
    }));
}

QMenu &TMainMenuCommands::StatusMenu() { return *m_parts.menus.mnu_status; }

void TMainMenuCommands::Enable(bool loggedIn)
{
    // The whole status sub-menu is enabled only while logged in, and the silent item's check is
    // re-read from the stored setting.
    m_parts.menus.mnu_status->menuAction()->setEnabled(loggedIn);
    m_parts.window.findChild<QAction *>(QStringLiteral("mnu_silent"))->setChecked(m_parts.settings.GetSilent());
}

void TMainMenuCommands::CheckCurrentStatus()
{
    const TOwnPresence *presence = m_parts.presence();
    // An item is checked only when its index equals the wire value of the current presence; with
    // no presence, all five are unchecked.
    for (int status = 0; status < 5; ++status)
        m_parts.menus.pop_ol[status]->setChecked(presence && status == ToWire(presence->Current()));
}

void TMainMenuCommands::CopyStatusItems(QMenu &target)
{
    // The originals are checked first, so the copies below take over the current status.
    CheckCurrentStatus();
    // Copies from an earlier opening are removed here, so they never pile up.
    target.clear();
    for (QAction *item : m_parts.menus.mnu_status->actions()) {
        if (item->isSeparator()) {
            target.addSeparator();
            continue;
        }
        QAction *copy = target.addAction(item->icon(), item->text());
        // The suffix keeps a copy's name apart from its original's, which the owners look up by
        // name.
        copy->setObjectName(item->objectName() + QStringLiteral("_copy"));
        copy->setData(item->data());
        copy->setCheckable(item->isCheckable());
        copy->setChecked(item->isChecked());
        copy->setEnabled(item->isEnabled());
        // The original is the context object, so the connection ends when it is destroyed;
        // triggering it runs the original's own handlers.
        connect(copy, &QAction::triggered, item, [item] { item->trigger(); });
    }
}
