#pragma once
// TSettingsDialogs: the main window's settings and information dialogs: the preferences
// (what a save changes in the window is the window's), the dialling origin, the password,
// the public computer's password before a number call, the about box (a window of its
// own, opened anew each time) and the today page, each one-of-a-kind in the window's
// dialog registry, with the menu items that open them.
//
// Needs: everything in Parts outlives it; the hub comes and goes. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PromptService;
class QWidget;
class TDialogRegistry;
class THubPassword;
class TLangMod;
class TObjComm;
class TObjPersistent;
class TObjResManager;
class TStoreSlices;

class TSettingsDialogs final : public QObject {
public:
    // The dialogs it opens at most once each.
    enum DialogKind { kDialogPreferences = 10, kDialogPassword = 11, kDialogTodayPage = 19 };

    struct Parts {
        // The window: the dialogs' parent and its menu items (found by name).
        QWidget &window;
        TLangMod &lang;
        PromptService &prompt;
        const std::unique_ptr<TObjComm> &comm;
        TObjPersistent &settings;
        TStoreSlices &slices;
        TDialogRegistry &dialogs;
        THubPassword &hubPassword;
        // The ring devices the preferences offer.
        std::function<std::vector<std::string>()> ringDevices;
        // The preferences were saved.
        std::function<void()> preferencesSaved;
        // The program's name, the service's web address (about box), the branding.
        std::function<QString()> appName;
        std::function<QString()> webAddress;
        std::function<std::shared_ptr<const TObjResManager>()> branding;
        // What the session's modal questions are opened over (TMainForm::SessionWindow):
        // they end, as cancelled, with the session. Null outside one.
        std::function<QWidget *()> sessionWindow;
    };

    explicit TSettingsDialogs(Parts parts);
    ~TSettingsDialogs() override;

    void ShowPreferences();
    // The dialling-prefix chooser; on OK the choice is stored. True when chosen; false
    // also when the session ended under it.
    bool ChooseOrigin();
    // The public computer's password before a number call; true when typed right, false
    // also when the session ended under it.
    bool ConfirmCallPassword();
    void ShowPassword();
    void ShowAbout();
    // The today page: the login's page, else the service's site.
    void ShowTodayPage();
    // The about box is no registered dialog: it goes here.
    void CloseAbout();

private:
    Parts m_parts;
    QPointer<QWidget> m_about;
};
