// The own status panel; see OwnStatusPanel.h.
#include "ui/pages/OwnStatusPanel.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/session/OwnPresence.h"
#include "core/text/AnsiText.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

// Paints the panel white through its palette, with the background filled automatically. The
// picture starts as StatusPixmap(0, 28) until the first Show replaces it.
TOwnStatusPanel::TOwnStatusPanel(const TLangMod &lang, QWidget *parent) : QWidget(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("pnl_MyZelvo"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    img_Stat = named(new QLabel(this), "img_Stat");
    img_Stat->setFixedSize(32, 32);
    img_Stat->setAlignment(Qt::AlignCenter);
    img_Stat->setPixmap(StatusPixmap(0, 28));
    lbl_status = named(new QLabel(this), "lbl_status");
    lbl_status->setTextFormat(Qt::RichText);
    lbl_status->setWordWrap(false);
    lbl_status->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbl_status->setOpenExternalLinks(false);
    layout->addWidget(img_Stat);
    layout->addWidget(lbl_status, 1);
}

// Drops the previous OnChanged connection first, so after switching to another presence only the
// new one drives Show. Nothing is drawn here; ShowCurrent draws the presence as it is now.
void TOwnStatusPanel::Follow(TOwnPresence &presence, const TObjContactList &contacts, const TObjComm &comm)
{
    disconnect(m_following);
    m_presence = &presence;
    m_contacts = &contacts;
    m_comm = &comm;
    m_following = connect(&presence, &TOwnPresence::OnChanged, this, &TOwnStatusPanel::Show);
}

// The label is empty before the first Show and after Clear, so a language change then leaves the
// panel empty. m_presence is a QPointer and reads null once the presence is destroyed.
void TOwnStatusPanel::Refresh()
{
    if (m_presence && !lbl_status->text().isEmpty())
        Show(m_presence->Current());
}

void TOwnStatusPanel::ShowCurrent()
{
    if (m_presence)
        Show(m_presence->Current());
}

// Disconnecting keeps any later OnChanged from reaching Show, and the nulled pointers make Show
// return early anyway. Only the label is emptied: the picture keeps whatever it showed last.
void TOwnStatusPanel::Clear()
{
    disconnect(m_following);
    m_presence = nullptr;
    m_contacts = nullptr;
    m_comm = nullptr;
    lbl_status->clear();
}

void TOwnStatusPanel::Show(Presence presence)
{
    // m_contacts is a QPointer, so a destroyed list also stops drawing here.
    if (!m_contacts || !m_comm)
        return;
    const int32_t status = ToWire(presence);
    // Sizes in points: Qt reads a bare FONT size as the 1..7 HTML scale.
    QString html = QStringLiteral("<FONT style=\"font-size:7pt\" color=\"#808080\">[STATLBL]</FONT><br>"
                                  "<FONT style=\"font-size:9pt\"><B>[NAME]</B></FONT> ([STATUS])");
    // Every value is HTML-escaped before it goes in, so a name holding "<" or "&" cannot break the
    // rich text.
    html =
        ReplacePlaceholder(html, QStringLiteral("[STATLBL]"), m_lang.GetText(LangKey::lbl_olstat_top).toHtmlEscaped());
    html = ReplacePlaceholder(html, QStringLiteral("[NAME]"), AnsiToQString(m_comm->Alias()).toHtmlEscaped());
    html = ReplacePlaceholder(html, QStringLiteral("[STATUS]"), m_contacts->StatusText(status, true).toHtmlEscaped());
    lbl_status->setText(html);
    const QPixmap picture = ContactPicturePixmap(TObjContactList::StatusImageIndex(status, m_comm->Gender()), 28);
    // When the list yields no picture for this status and gender, the previous picture stays.
    if (!picture.isNull())
        img_Stat->setPixmap(picture);
}
