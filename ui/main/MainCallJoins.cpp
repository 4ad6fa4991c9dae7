// Where calls meet the rest of the window: the phone tab's place among the pages, the
// menu's call commands and the phone tab's buttons, the sound devices and the ringer, and
// the dial pad's page. The session's calls themselves are TMainCalls'.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/text/StrUtils.h"
#include "ui/main/ClientSession.h"
#include "ui/main/MainDevices.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/OverviewPage.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>

// ---- The calls and the phone tab -------------------------------------------------------------

void TMainForm::SetUpCalls()
{
    const std::pair<const char *, void (TPhonePage::*)()> menuItems[] = {
        {"mnu_phncall", &TPhonePage::PhoneYES},
        {"mnu_phnhangup", &TPhonePage::PhoneNO},
        {"mnu_phnignore", &TPhonePage::mnu_phnignoreClick},
    };
    for (const auto &[name, handler] : menuItems) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, m_pages.phonePage, handler);
    }
    QAction *mute = child<QAction>("mnu_mute");
    mute->setEnabled(true);
    connect(mute, &QAction::triggered, m_pages.phonePage, &TPhonePage::btn_phn_muteClick);
    connect(m_pages.phonePage, &TPhonePage::muteShown, mute, &QAction::setChecked);

    // The phone tab opens over the page the user was on, and gives it back when it closes.
    connect(m_pages.phonePage, &TPhonePage::viewOpened, this, [this](const QString &caption) {
        m_pages.PageParent->setTabText(m_pages.PageParent->indexOf(m_pages.phonePage), caption);
        m_returnPage = m_pages.PageParent->currentIndex();
        SetPageVisible(m_pages.phonePage, true);
        m_pages.PageParent->setCurrentWidget(m_pages.phonePage);
    });
    connect(m_pages.phonePage, &TPhonePage::viewClosed, this, [this] {
        // The page to return to comes to the front before the phone tab goes: hiding the
        // tab in front would make its neighbour current, which would then count as the
        // page to return to.
        if (m_pages.PageParent->currentIndex() != m_returnPage)
            m_pages.PageParent->setCurrentIndex(m_returnPage);
        SetPageVisible(m_pages.phonePage, false);
    });
    connect(m_pages.phonePage, &TPhonePage::arrowShown, this, [this](const QIcon &icon) {
        m_pages.PageParent->setTabIcon(m_pages.PageParent->indexOf(m_pages.phonePage), icon);
    });
    connect(m_pages.phonePage, &TPhonePage::smsClicked, this,
            [this](const QString &number) { m_account->OpenSmsDialog(number.toLatin1().toStdString()); });
    connect(m_pages.phonePage, &TPhonePage::chatClicked, this, [this] { m_calls->ChatWithParty(); });
    connect(m_pages.phonePage, &TPhonePage::profileClicked, this, [this] { m_calls->ShowPartyProfile(); });
    connect(m_pages.phonePage, &TPhonePage::partyLinkClicked, m_account.get(), &TMainAccount::ShowWebProfile);
}

// ---- Sounds, handsets and the phone log ----------------------------------------------------------

void TMainForm::MakeDevices()
{
    TMainSounds::Parts sounds;
    sounds.wave = m_options.waveBackend;
    sounds.mixer = m_options.mixer;
    sounds.handsetDir = m_options.handsetDir;
    sounds.openSpeaker = m_options.openPcSpeaker;
    m_devices = std::make_unique<TMainDevices>(
        TMainDevices::Parts{m_scheduler, *m_persistent, m_lang, *m_pages.phonePage, *m_pages.contactsPage, *m_phoneHost,
                            *this, *m_menus.mnu_tools, *child<QMenu>("mnu_dev_rec"), *child<QMenu>("mnu_dev_play"),
                            child<QAction>("mnu_usbphone"), child<QAction>("mnu_aud_opt"), std::move(sounds)});
}

void TMainForm::JoinSoundsToCalls()
{
    // The ringer plays through the sounds with the stored settings, both made by now.
    Scheduler &callScheduler = m_options.scheduler ? *m_options.scheduler : m_scheduler;
    m_ringer = std::make_unique<TRinger>(callScheduler, *m_persistent, *m_phoneHost);
    m_calls = std::make_unique<TMainCalls>(
        TMainCalls::Parts{m_lang, *m_prompt, m_comm, *m_persistent, m_dialogRegistry, *m_pages.phonePage, *m_ringer,
                          *m_pages.overview, m_pageRoles->phoneLog, callScheduler, m_options.waveBackend,
                          [this] { return m_devices.get(); }, [this] { return m_chatWindows.get(); },
                          [this] { return ContactList(); }, [this](int32_t uid) { m_account->ShowWebProfile(uid); }});

    for (const char *name : {"mnu_phonelog", "tb_phonelog"})
        if (auto *action = child<QAction>(name)) {
            connect(action, &QAction::triggered, this, [this] { m_calls->OpenPhoneLog(); });
            action->setEnabled(m_loggedIn);
        }
    for (QAction *toggle : {static_cast<QAction *>(m_menus.mnu_dialpad), child<QAction>("tb_dialpad")}) {
        if (!toggle)
            continue;
        connect(toggle, &QAction::triggered, this, &TMainForm::btn_dialpadClick);
        toggle->setEnabled(true);
    }
}

void TMainForm::EnableCallJoins(bool loggedIn)
{
    for (const char *name : {"mnu_phonelog", "tb_phonelog"})
        if (auto *action = child<QAction>(name))
            action->setEnabled(loggedIn);
    if (!loggedIn)
        m_pages.overview->HideMissedCalls();
}

void TMainForm::btn_dialpadClick()
{
    const int index = m_pages.PageParent->indexOf(m_pages.tab_dialpad);
    const bool shown = !m_pages.PageParent->isTabVisible(index);
    SetPageVisible(m_pages.tab_dialpad, shown);
    if (shown)
        m_pages.PageParent->setCurrentIndex(index);
    else if (m_returnPage > 0)
        m_pages.PageParent->setCurrentIndex(m_returnPage);
    m_menus.mnu_dialpad->setChecked(shown);
    m_persistent->SetDialPad(shown);
}
