#pragma once
// TMainTabs: the main window's page control, which pages it shows and which is in front.
// A content page (overview, contacts, phonebook, news) the user goes to becomes the page
// to return to (ReturnPage): the phone tab opens over the page in front for a call and
// gives it back when it closes, and hiding the dial pad's page goes back to it too. A page
// that comes to the front takes the focus where it wants it (the overview stops its
// blink, the news page sizes its topic view); the "Tools" menu's checks follow the pages
// shown; the tabs' captions follow "Show Captions on Tabs" and the language.
//
// Needs: the pages (built), the menus, the language module and the settings outlive it.
// Main thread only.

#include <QObject>

#include <functional>

class QIcon;
class QString;
class QWidget;
class TLangMod;
class TObjPersistent;
class TPhonebookPage;
struct TMainMenus;
struct TMainPages;

class TMainTabs final : public QObject {
public:
    struct Parts {
        TMainPages &pages;
        TMainMenus &menus;
        TLangMod &lang;
        TObjPersistent &settings;
        // The phonebook page, made when its tab first comes to the front.
        std::function<TPhonebookPage &()> phonebookPage;
    };

    explicit TMainTabs(Parts parts);

    void SetPageVisible(QWidget *page, bool visible);
    // The contacts page comes to the front (a handset's arrow keys, the overview's link).
    void ShowContacts();
    // The offline view: the login page alone, without a tab bar.
    void ShowOfflineView();
    // The online view: the overview in front, and the page to return to; the dial pad's
    // page as "DIALPAD" says.
    void ShowOnlineView();
    // Captions on the content tabs, or pictures only; "Login" and "Phone" keep theirs,
    // and the phone tab of a call its party's name.
    void SetTabCaptions(bool on);
    // "Dialpad": shows or hides the dial pad's page and stores the choice ("DIALPAD").
    void btn_dialpadClick();
    // The user looks at the overview, or no content page has been shown yet.
    bool OverviewInView() const;

private:
    // A call began: the phone tab opens over the page in front, with the call's caption.
    void OpenPhoneTab(const QString &caption);
    // The open phone tab's caption changed (a language change renders it anew).
    void SetPhoneTabCaption(const QString &caption);
    void SetPhoneTabIcon(const QIcon &icon);
    // The call's view closed: the page to return to comes back.
    void ClosePhoneTab();
    // Hides a page, first bringing back the page to return to when giveBack is set.
    void HideGivingBack(QWidget *page, bool giveBack);
    // A page came to the front: its focus, the page to return to, the overview's blink,
    // the "Tools" checks.
    void PageParentChange();
    // "Dialpad" and "File Transfers" in the "Tools" menu are checked as their pages are
    // shown; also whenever the menu opens.
    void CheckToolItems();

    Parts m_parts;
    int m_returnPage = 0;
};
