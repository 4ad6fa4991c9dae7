#pragma once
// TMainMenuCommands: the own status items of the "Start" menu and the smaller commands of the
// menus. A status item sets the session's own presence; the items show the current one
// checked whenever the menu opens, and so do their copies in the tray menu and in the
// pop-up under the own status picture (which opens only while logged in). Silent mode is
// the stored setting the caption shows; clearing the history empties the dial box's list.
//
// Needs: everything in Parts outlives it. Main thread only.

#include <QObject>

#include <functional>

class QLabel;
class QMenu;
class QWidget;
class TObjPersistent;
class TOwnPresence;
class TPhonePage;
struct TMainMenus;

class TMainMenuCommands final : public QObject {
public:
    struct Parts {
        // The window: its menus' items are found by name under it, the pop-up is its child.
        QWidget &window;
        TMainMenus &menus;
        TObjPersistent &settings;
        TPhonePage &phone;
        // The own status picture, which opens the status pop-up.
        QLabel &statusPicture;
        // The session's own presence; null outside a session.
        std::function<TOwnPresence *()> presence;
        std::function<bool()> loggedIn;
        // Silent mode was switched.
        std::function<void()> silentChanged;
    };

    explicit TMainMenuCommands(Parts parts);

    // The status sub-menu of "Start" (the chat windows offer it too).
    QMenu &StatusMenu();
    // Fills target with copies of the status items, the current one checked; the copies
    // trigger the originals.
    void CopyStatusItems(QMenu &target);
    void Enable(bool loggedIn);

private:
    // Checks the item of the current own status.
    void CheckCurrentStatus();

    Parts m_parts;
};
