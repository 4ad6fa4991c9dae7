// The login page; see LoginPage.h.
#include "ui/pages/LoginPage.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/Named.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// The page holds the language module by reference. m_loginTag starts at 1, so a press logs in
// until told otherwise, but the button has no caption until SetLoginButton or RefreshTexts runs.
TLoginPage::TLoginPage(TLangMod &lang, QWidget *parent) : QWidget(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("TabLogin"));
    pnl_tabLogin = MakePagePanel(this, "pnl_tabLogin");

    // The layout keeps the three centred as the tab changes its size.
    auto *layout = new QVBoxLayout(pnl_tabLogin);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    Animate = named(new QLabel(pnl_tabLogin), "Animate");
    Animate->setAlignment(Qt::AlignCenter);
    lbl_comProgress = named(new QLabel(pnl_tabLogin), "lbl_comProgress");
    lbl_comProgress->setAlignment(Qt::AlignCenter);
    lbl_comProgress->setWordWrap(true);
    lbl_comProgress->setTextFormat(Qt::PlainText);
    // Reserving two text lines keeps the button from moving when a message wraps onto a second
    // line or is cleared.
    lbl_comProgress->setMinimumHeight(lbl_comProgress->fontMetrics().height() * 2);
    btn_login = named(new QPushButton(pnl_tabLogin), "btn_login");
    btn_login->setMinimumWidth(120);
    btn_login->setDefault(true);
    // The stretches split spare height 3 to 4 above and below, so the group sits a little above
    // the middle.
    layout->addStretch(3);
    layout->addWidget(Animate, 0, Qt::AlignHCenter);
    layout->addWidget(lbl_comProgress);
    layout->addWidget(btn_login, 0, Qt::AlignHCenter);
    layout->addStretch(4);
    connect(btn_login, &QPushButton::clicked, this, &TLoginPage::btn_loginClick);
}

// Every mode other than 0 gives Tag 2, not just 1. Only mode 0 clears the progress label, so a
// cancel button keeps the message above it.
void TLoginPage::SetLoginButton(int mode)
{
    if (mode == 0) {
        lbl_comProgress->clear();
        m_loginTag = 1;
    } else {
        m_loginTag = 2;
    }
    RefreshTexts();
}

void TLoginPage::RefreshTexts()
{
    btn_login->setText(m_lang.GetText(m_loginTag == 1 ? LangKey::btn_login : LangKey::btn_cancel_login));
}

void TLoginPage::SetProgressText(const QString &text) { lbl_comProgress->setText(text); }

void TLoginPage::ClearProgress() { lbl_comProgress->clear(); }

QString TLoginPage::ProgressText() const { return lbl_comProgress->text(); }

// Only exactly 1 picks the single form. For 0 or 5 the plural text is used, with "[NR]" replaced
// by "0" or "5".
void TLoginPage::ShowCountdown(int seconds)
{
    const std::string_view key = seconds == 1 ? LangKey::info_reconn_timer_single : LangKey::info_reconn_timer;
    lbl_comProgress->setText(ReplacePlaceholder(m_lang.GetText(key), QStringLiteral("[NR]"), QString::number(seconds)));
}

void TLoginPage::SetLogo(const QImage &logo) { Animate->setPixmap(QPixmap::fromImage(logo)); }

// The tag is read at press time, so the last SetLoginButton call decides which signal fires.
void TLoginPage::btn_loginClick()
{
    if (m_loginTag == 1)
        emit loginClicked();
    else
        emit cancelClicked();
}
