// The close notice; see dlg_CloseNotice.h.
#include "ui/dialogs/dlg_CloseNotice.h"

#include "core/brand/LangMod.h"
#include "core/settings/SettingsSlices.h"
#include "ui/widgets/ModalLoop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The three texts of the notice in one language, as UTF-8 literals: the hint on how to quit, the
// note that the program keeps running, and the check box caption.
struct Texts {
    const char *exit;
    const char *running;
    const char *hide;
};

constexpr Texts kEnglish{
    "To exit the program, right-click the tray icon and choose \"Quit\" from the menu.",
    "Although you have closed the program window, the program will continue running in the background so "
    "that you can receive notifications, phone calls and instant messages.",
    "Do not show this message again"};
constexpr Texts kSwedish{
    "Avsluta programmet genom att högerklicka på ikonen i meddelandefältet och välja \"Avsluta\" i menyn.",
    "Fast du har stängt programfönstret fortsätter programmet att köras i bakgrunden, så att du kan ta emot "
    "aviseringar, samtal och snabbmeddelanden.",
    "Visa inte det här meddelandet igen"};

} // namespace

TfrmCloseNotice::TfrmCloseNotice(const QString &appName, int language, QWidget *parent) : QDialog(parent)
{
    // Any language value other than Swedish, including an unknown one, gets the English texts.
    const Texts &texts = language == TLangMod::kSwedish ? kSwedish : kEnglish;
    setObjectName(QStringLiteral("frmCloseNotice"));
    setWindowTitle(appName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    // The two notes come first as word-wrapped labels; the stretch below them keeps the check box
    // and button at the bottom.
    for (const char *text : {texts.exit, texts.running}) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    hide_mess = new QCheckBox(QString::fromUtf8(texts.hide), this);
    hide_mess->setObjectName(QStringLiteral("hide_mess"));
    layout->addWidget(hide_mess);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btn_ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The dialog cannot be resized, so the labels wrap within this fixed width.
    setFixedSize(283, 257);
}

void TfrmCloseNotice::Execute(CloseNoticeSettings &settings)
{
    // The setting changes only when the dialog is accepted with the box ticked; closing it any
    // other way (Escape, title bar) leaves CLOSENOTICE as it was even if the box is ticked.
    if (RunModal(*this) == QDialog::Accepted && hide_mess->isChecked())
        settings.SetCloseNotice(false);
}
