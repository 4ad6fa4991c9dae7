// Message boxes of the update wizard; see WizardPrompt.h.
#include "updater/WizardPrompt.h"

#include <QMessageBox>

void MessageBoxPrompt::show(Kind kind, const QString &text, Answer answered)
{
    const QMessageBox::Icon icon = kind == Kind::Error         ? QMessageBox::Critical
                                   : kind == Kind::Information ? QMessageBox::Information
                                                               : QMessageBox::Question;
    const QMessageBox::StandardButtons buttons =
        kind == Kind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::StandardButtons(QMessageBox::Ok);
    auto *box = new QMessageBox(icon, m_title, text, buttons, m_parent.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (kind == Kind::Question)
        box->setDefaultButton(QMessageBox::Yes);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        if (answered)
            answered(box->clickedButton() != box->button(QMessageBox::No));
    });
    box->open();
}
