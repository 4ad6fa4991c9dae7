// Message boxes of the update wizard; see WizardPrompt.h.
#include "updater/WizardPrompt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace {

// A message box wraps every line wider than about half the screen, wherever the width
// runs out, which splits the wizard's two-line questions mid-phrase. Its text label gets
// the width of the longest line instead, so lines break only where the text breaks
// them. The width stays well inside the limit past which the box would break words
// anywhere; only a line wider than that still wraps, between words.
void keepLinesWhole(QMessageBox *box, const QString &text)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen *screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    // Slack for rounding between measured and laid-out text.
    label->setMinimumWidth(std::min(widest + metrics.averageCharWidth(), boxLimit * 3 / 4));
}

} // namespace

void MessageBoxPrompt::show(Kind kind, const QString &text, Answer answered)
{
    const QMessageBox::Icon icon = kind == Kind::Error         ? QMessageBox::Critical
                                   : kind == Kind::Information ? QMessageBox::Information
                                                               : QMessageBox::Question;
    const QMessageBox::StandardButtons buttons =
        kind == Kind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::StandardButtons(QMessageBox::Ok);
    auto *box = new QMessageBox(icon, m_title, text, buttons, m_parent.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    keepLinesWhole(box, text);
    if (kind == Kind::Question)
        box->setDefaultButton(QMessageBox::Yes);
    // Only a clicked Yes is a yes. A box closed from its frame (or by Alt+F4) reports no
    // clicked button, and Escape clicks No: both leave things as No does.
    QObject::connect(box, &QMessageBox::finished, box, [box, kind, answered = std::move(answered)](int) {
        if (answered)
            answered(kind != Kind::Question || box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}
