// A transfer row: texts, links and speed.

#include "ui/widgets/FileTransPanel.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/widgets/FileGauge.h"
#include "ui/widgets/FileTypeIcon.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

#include <array>

namespace {

// The constructor fixes each row at this height.
constexpr int kRowHeight = 65;

// Underlined blue plain-text labels with a hand cursor; their clicks arrive through eventFilter.
QLabel *makeTransferLink(QWidget *parent)
{
    auto *link = new QLabel(parent);
    link->setTextFormat(Qt::PlainText);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// One clock for all panels, started on first use. Only differences between its readings are used.
int64_t steadyTicks()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// Example: 9,999 gives 9999 B; 15,000 gives 14 KB (15,000 / 1,024). From 10,000 × 2^30 bytes
// upward the raw count comes back with an empty unit.
std::pair<int64_t, QString> FileSizeText(int64_t bytes)
{
    static const std::array<const char *, 4> units = {"B", "KB", "MB", "GB"};
    int64_t scale = 1;
    for (const char *unit : units) {
        if (bytes < 10000 * scale)
            return {bytes / scale, QString::fromLatin1(unit)};
        scale *= 1024;
    }
    return {bytes, QString()};
}

// With no tick source given, the shared steady clock is used. The open and remove links stay
// hidden until an end state. A language change reruns applyTexts.
TFileTransPanel::TFileTransPanel(TLangMod &lang, QWidget *parent, TickSource ticks)
    : QFrame(parent), m_lang(lang), m_ticks(ticks ? std::move(ticks) : TickSource(steadyTicks))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(kRowHeight);
    m_icon = new QLabel(this);
    m_icon->setGeometry(4, 8, 32, 32);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_gauge = new TFileGauge(this);
    m_gauge->setFixedHeight(15);
    m_cancel = makeTransferLink(this);
    m_open = makeTransferLink(this);
    m_remove = makeTransferLink(this);
    m_open->hide();
    m_remove->hide();
    for (QLabel *link : {m_cancel, m_open, m_remove})
        link->installEventFilter(this);
    m_speed = new QLabel(this);
    m_speed->setFixedWidth(150);
    m_speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(&m_lang, &TLangMod::languageChanged, this, &TFileTransPanel::applyTexts);
    applyTexts();
}

// Link widths follow the translated texts, so the links are resized before placeChildren. The
// remove link's position depends on the open link's width.
void TFileTransPanel::applyTexts()
{
    const std::pair<QLabel *, std::string_view> links[] = {
        {m_cancel, LangKey::lbl_ft_cancel}, {m_open, LangKey::lbl_ft_open}, {m_remove, LangKey::lbl_ft_remove}};
    for (const auto &[link, key] : links) {
        link->setText(m_lang.GetText(key));
        link->adjustSize();
    }
    placeChildren();
    rebuildText();
}

void TFileTransPanel::SetRemoteUser(const QString &user)
{
    if (user == m_remoteUser)
        return;
    m_remoteUser = user;
    updateTitle();
}

void TFileTransPanel::SetFilename(const QString &path)
{
    if (path == m_filename)
        return;
    m_filename = path;
    updateTitle();
    // By the name alone: the file need not exist yet.
    m_icon->setPixmap(FileTypePixmap(path, *style(), 32));
}

void TFileTransPanel::SetFileSize(int64_t size)
{
    if (size == m_fileSize)
        return;
    m_fileSize = size;
    // The gauge holds an int, so sizes are capped at its maximum. A negative size is below the
    // gauge's minimum of 0 and makes SetMaxValue throw.
    m_gauge->SetMaxValue(static_cast<int>(std::min<int64_t>(size, 2147483647)));
    rebuildText();
}

// The first call only records the start tick, so no speed is shown yet. Later the speed is bytes ×
// 1000 / elapsed ms. Example: 2,000,000 bytes after 4,000 ms is 500,000 B/s, shown as 488 KB/s.
// When no time has passed, the old speed stays.
void TFileTransPanel::SetBytesTransferred(int64_t bytes)
{
    m_bytes = bytes;
    m_gauge->SetProgress(bytes);
    m_state = State::Transferring;
    rebuildText();
    const int64_t now = m_ticks();
    if (m_startTick < 0) {
        m_startTick = now;
    } else if (now > m_startTick) {
        const auto [number, unit] = FileSizeText(m_bytes * 1000 / (now - m_startTick));
        m_speed->setText(QString::number(number) + QLatin1Char(' ') + unit + QStringLiteral("/s"));
    }
}

void TFileTransPanel::SetReceiver(bool receiver)
{
    m_receiver = receiver;
    // End states later turn the bar grey whatever the direction.
    m_gauge->SetForeColor(receiver ? QColor(Qt::darkBlue) : QColor(128, 0, 0));
    rebuildText();
}

void TFileTransPanel::SetDone() { endState(State::Done, true); }
void TFileTransPanel::SetCrcFailed() { endState(State::CrcFailed, false); }
void TFileTransPanel::SetCancelled() { endState(State::Cancelled, false); }

// Only Done offers the open link. The children are placed again because the remove link's position
// depends on whether the open link is hidden.
void TFileTransPanel::endState(State state, bool offerOpen)
{
    m_state = state;
    m_cancel->hide();
    m_open->setVisible(offerOpen);
    m_remove->show();
    m_gauge->SetForeColor(QColor(192, 192, 192));
    placeChildren();
    rebuildText();
}

void TFileTransPanel::updateTitle()
{
    // The title shows the file name without its directory.
    m_title->setText(m_remoteUser + QStringLiteral(" : ") + QFileInfo(m_filename).fileName());
    m_title->adjustSize();
    placeChildren();
}

// Example: 15,000 of 30,000 bytes fills the placeholders with "14 KB", "29KB" and "50". The
// percent comes from the gauge, so it is measured against the gauge's capped maximum.
void TFileTransPanel::rebuildText()
{
    std::string_view key;
    switch (m_state) {
    case State::Connecting: key = LangKey::lbl_ft_connecting; break;
    case State::Transferring: key = m_receiver ? LangKey::lbl_ft_receiving : LangKey::lbl_ft_sending; break;
    case State::Cancelled: key = LangKey::lbl_ft_cancelled; break;
    case State::Done: key = LangKey::lbl_ft_done; break;
    case State::CrcFailed: key = LangKey::lbl_ft_crc_failed; break;
    }
    const auto [done, doneUnit] = FileSizeText(m_bytes);
    const auto [size, sizeUnit] = FileSizeText(m_fileSize);
    QString text = m_lang.GetText(key);
    text =
        ReplacePlaceholder(text, QStringLiteral("[TRANSFERRED]"), QString::number(done) + QLatin1Char(' ') + doneUnit);
    text = ReplacePlaceholder(text, QStringLiteral("[SIZE]"), QString::number(size) + sizeUnit);
    text = ReplacePlaceholder(text, QStringLiteral("[PERCENT]"), QString::number(m_gauge->PercentDone()));
    m_gauge->SetText(text);
}

void TFileTransPanel::placeChildren()
{
    // With the icon at x 4 and 32 wide, left is 40. The gauge is 48 pixels narrower than the row
    // but never below 10. The links start 4 pixels under the gauge, and the speed label's right
    // edge lines up with the gauge's.
    const int left = m_icon->geometry().right() + 1 + 4;
    m_title->move(left, m_icon->y());
    m_gauge->setGeometry(left, m_title->geometry().bottom() + 1, std::max(10, width() - 32 - 16), 15);
    const int linkTop = m_gauge->geometry().bottom() + 1 + 4;
    m_cancel->move(left, linkTop);
    m_open->move(left, linkTop);
    // isHidden rather than isVisible, so the placement is right even before the panel itself is
    // shown.
    m_remove->move(!m_open->isHidden() ? left + m_open->width() + 4 : left, linkTop);
    m_speed->move(m_gauge->geometry().right() + 1 - m_speed->width(), linkTop);
}

void TFileTransPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeChildren();
}

bool TFileTransPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on one of the three links emits a signal. The event still goes on
    // to the base filter, so the label receives it as well.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_cancel)
            emit cancelRequested();
        else if (watched == m_open)
            emit openRequested(m_filename);
        else if (watched == m_remove)
            emit removeRequested();
    }
    return QFrame::eventFilter(watched, event);
}
