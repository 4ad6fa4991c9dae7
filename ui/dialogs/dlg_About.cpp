// The about box; see dlg_About.h.
#include "ui/dialogs/dlg_About.h"

#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/runtime/SysUtils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// The box's size before Start applies the branding; kMargin is the labels' left and right margin.
constexpr int kAboutWidth = 300;
constexpr int kAboutHeight = 365;
constexpr int kMargin = 12;
// Where the form puts the version label when the branding names no place.
constexpr int kDefaultTextTop = 132;

// The fixed texts of the box in one language; the constructor picks the set by the active
// language.
struct AboutTexts {
    const char *caption;
    const char *info;
    const char *eula;
    const char *copyright;
};

constexpr AboutTexts kAboutEnglish{"About", "The iLBC voice codec is used under licence from its maker.",
                                   "Customer Service Agreement",
                                   "Copyright \u00a9 Zelvo. All rights reserved. This program is protected by "
                                   "copyright law and international treaties."};
constexpr AboutTexts kAboutSwedish{"Om", "Röstkodeken iLBC används med licens från dess tillverkare.", "Kundavtal",
                                   "Copyright \u00a9 Zelvo. Med ensamrätt. Programmet skyddas av upphovsrättslagen "
                                   "och internationella avtal."};

} // namespace

TAbout::TAbout(TLangMod &lang, const QString &appName, QWidget *parent) : QDialog(parent), m_lang(lang)
{
    // Only Swedish has its own set; any other active language falls back to the English texts.
    const AboutTexts &texts = lang.ActiveLanguage() == TLangMod::kSwedish ? kAboutSwedish : kAboutEnglish;
    setObjectName(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::fromUtf8(texts.caption));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The label has zero height until Start loads the branding picture, whose height the label
    // then takes.
    Image1->setGeometry(0, 0, kAboutWidth, 0);
    lbl_ver = addLabel("lbl_ver", appName + QStringLiteral(" v") + QString::fromLatin1(kClientProtocolVersion));
    QFont bold = lbl_ver->font();
    bold.setBold(true);
    lbl_ver->setFont(bold);
    lbl_build = addLabel("lbl_build", QStringLiteral("(Build: 360011)"));
    lbl_info = addLabel("lbl_info", QString::fromUtf8(texts.info));
    lbl_web =
        addLabel("lbl_web", ReplacePlaceholder(lang.GetText(LangKey::lbl_web), QStringLiteral("[NAME]"), appName));
    lbl_eula = addLabel("lbl_eula", QString::fromUtf8(texts.eula));
    lbl_cp = addLabel("lbl_cp", QString::fromUtf8(texts.copyright));
    // The two link labels look like links (blue, pointing hand) and send their mouse events
    // through eventFilter, which opens their addresses.
    for (QLabel *link : {lbl_web, lbl_eula}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::close);
    setFixedSize(kAboutWidth, kAboutHeight);
}

QLabel *TAbout::addLabel(const char *name, const QString &text)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    // Names from the branding and the pack are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

void TAbout::Start(const QString &webBase, const TObjResManager *resources)
{
    m_webBase = webBase;
    int height = kAboutHeight;
    int textTop = kDefaultTextTop;
    // Without resources, or with a negative AboutHeight or AboutTextTop, the height 365 and the
    // text top 132 stay.
    if (resources) {
        if (!resources->AboutBox().isNull()) {
            Image1->setPixmap(QPixmap::fromImage(resources->AboutBox()));
            Image1->setFixedSize(kAboutWidth, resources->AboutBox().height());
        }
        if (resources->AboutHeight >= 0)
            height = resources->AboutHeight;
        if (resources->AboutTextTop >= 0)
            textTop = resources->AboutTextTop;
    }
    // Each label keeps its distance to the one above it.
    const int width = kAboutWidth - 2 * kMargin;
    const std::pair<QLabel *, int> chain[] = {{lbl_ver, 0},  {lbl_build, 16}, {lbl_info, 36},
                                              {lbl_web, 34}, {lbl_eula, 16},  {lbl_cp, 24}};
    int top = textTop;
    for (const auto &[label, distance] : chain) {
        top += distance;
        // heightForWidth gives a wrapped label the height its text needs at that width, so a
        // longer text from the pack still shows in full.
        label->setGeometry(kMargin, top, width, label->heightForWidth(width));
    }
    // The button goes below the picture, and below the last text where that reaches further.
    const int buttonTop = std::max(Image1->height(), lbl_cp->geometry().bottom()) + 10;
    // adjustSize sizes the button to its caption before its width is used to center it.
    btn_ok->adjustSize();
    btn_ok->move((kAboutWidth - btn_ok->width()) / 2, buttonTop);
    // The box is at least the branding's height, and at least tall enough to hold the button with
    // 10 pixels below it.
    setFixedSize(kAboutWidth, std::max(height, buttonTop + btn_ok->height() + 10));
    show();
}

QString TAbout::EulaAddress() const
{
    QString address = m_webBase;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address + QStringLiteral("/eula.php");
}

bool TAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on a link label opens it; other events and other widgets go on to
    // the base filter.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbl_web) {
            OpenUrlInBrowser(WebAddress().toLatin1().toStdString());
            // Returning true consumes the release, so the label does nothing more with it.
            return true;
        }
        if (watched == lbl_eula) {
            OpenUrlInBrowser(EulaAddress().toLatin1().toStdString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // It goes away once the user turns to another window.
    if (isActiveWindow())
        m_wasActive = true;
    else if (m_wasActive && isVisible())
        close();
}
