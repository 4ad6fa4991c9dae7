// The vCard number chooser; see dlg_VCard.h.
#include "ui/dialogs/dlg_VCard.h"

#include "contacts/phonebook/ObjvCard.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/text/AnsiText.h"
#include "ui/widgets/FixedFrame.h"
#include "ui/widgets/KPanelMvGrad.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fixed texts for the dialog in one language. applyTexts picks one set by the active language and
// converts each string from UTF-8.
struct VCardTexts {
    const char *caption;
    const char *choose;
    const char *type;
    const char *number;
    const char *dial;
    const char *cancel;
};

constexpr VCardTexts kVCardEnglish{"Open VCard", "Choose a number to dial", "Type", "Number", "Dial...", "Cancel"};
// Chosen only when the active language is kSwedish; every other language gets the English set.
constexpr VCardTexts kVCardSwedish{"Öppna vCard", "Välj ett nummer att ringa", "Typ", "Nummer", "Ring...", "Avbryt"};

// A row's language key of its number's kind (empty when it has none).
constexpr int kLabelKeyRole = Qt::UserRole + 1;

} // namespace

// Builds every widget with empty texts and then lets applyTexts fill them in. Because of
// WA_DeleteOnClose the dialog deletes itself once closed, so a caller must not use its pointer
// after OnClosed has run.
TfrmVCard::TfrmVCard(const TLangMod &lang, TObjEventQue &queue, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_queue(queue)
{
    setObjectName(QStringLiteral("frmVCard"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    // The header names the card.
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    lbl_nm = new QLabel(infoBox);
    lbl_nm->setObjectName(QStringLiteral("lbl_nm"));
    // Plain text, so a card name that contains markup characters shows up literally.
    lbl_nm->setTextFormat(Qt::PlainText);
    QFont bold = lbl_nm->font();
    bold.setBold(true);
    lbl_nm->setFont(bold);
    header->addWidget(lbl_nm);
    layout->addWidget(infoBox);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    layout->addLayout(body, 1);
    lbl_choose = new QLabel(this);
    body->addWidget(lbl_choose);
    NrView = new QTreeWidget(this);
    NrView->setObjectName(QStringLiteral("NrView"));
    NrView->setRootIsDecorated(false);
    // Two empty labels set the column count to two before any text is known; applyTexts replaces
    // them.
    NrView->setHeaderLabels({QString(), QString()});
    NrView->header()->resizeSection(0, 120);
    NrView->header()->resizeSection(1, 130);
    NrView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body->addWidget(NrView, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_dial = new QPushButton(this);
    btn_dial->setObjectName(QStringLiteral("btn_dial"));
    // Dial starts disabled. The selection handler below turns it on only while the current row is
    // also selected, so clearing the selection disables it again.
    btn_dial->setEnabled(false);
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_dial);
    buttons->addWidget(btn_cancel);
    body->addLayout(buttons);
    connect(NrView, &QTreeWidget::itemSelectionChanged, this,
            [this] { btn_dial->setEnabled(NrView->currentItem() && NrView->currentItem()->isSelected()); });
    connect(btn_dial, &QPushButton::clicked, this, [this] { btn_dialClick(); });
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    // Each language change reruns applyTexts, so an open dialog is relabelled in place.
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmVCard::applyTexts);
    applyTexts();
}

void TfrmVCard::applyTexts()
{
    const VCardTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kVCardSwedish : kVCardEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    lbl_choose->setText(QString::fromUtf8(texts.choose));
    NrView->setHeaderLabels({QString::fromUtf8(texts.type), QString::fromUtf8(texts.number)});
    btn_dial->setText(QString::fromUtf8(texts.dial));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
    // The numbers' kinds are language texts too.
    for (int i = 0; i < NrView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = NrView->topLevelItem(i);
        // A row with an empty key keeps the label the card supplied. A row with a key is
        // translated again through GetText in the new language.
        const QByteArray key = item->data(0, kLabelKeyRole).toByteArray();
        if (!key.isEmpty())
            item->setText(0, m_lang.GetText(std::string_view(key.constData(), static_cast<size_t>(key.size()))));
    }
    // Runs after every text change, so it sees the new labels.
    FixDialogFrame(*this, QSize(349, 206));
}

TfrmVCard::~TfrmVCard() = default;

void TfrmVCard::Start(const TObjvCard &card)
{
    // Clearing first means a second Start replaces the rows instead of adding to them.
    NrView->clear();
    for (const NumberRec &number : card.Numbers()) {
        auto *item = new QTreeWidgetItem(NrView);
        item->setText(0, number.Label);
        // The kind's key is kept as bytes under kLabelKeyRole so applyTexts can translate it
        // later; an empty key marks a label with no translation.
        item->setData(0, kLabelKeyRole,
                      QByteArray(number.LabelKey.data(), static_cast<qsizetype>(number.LabelKey.size())));
        // Latin-1 here matches toLatin1 in btn_dialClick, so the number's bytes make the round
        // trip unchanged.
        item->setText(1, QString::fromLatin1(number.Number));
    }
    lbl_nm->setText(AnsiToQString(card.Name()));
    // An offline event closes the dialog. m_closed skips the close when finish has already run,
    // and finish also removes this listener.
    m_listener.Add(m_queue, "DLG_VCARD", [this](const TObjEvent &event) {
        if (event.Id() == EventId::kOffline && !m_closed)
            close();
    });
    show();
}

QString TfrmVCard::ShownName() const { return lbl_nm->text(); }

void TfrmVCard::btn_dialClick()
{
    QTreeWidgetItem *item = NrView->currentItem();
    // Dial is enabled only with a selected current row, but a direct call with no row does
    // nothing.
    if (!item)
        return;
    const std::string number = item->text(1).toLatin1().toStdString();
    TObjEventInternal(m_queue).PostDialNumber(number);
    // close runs finish, which removes the listener and calls OnClosed once.
    close();
}

void TfrmVCard::finish()
{
    // Both done (for example Escape) and closeEvent reach here; m_closed makes the listener
    // removal and OnClosed happen a single time.
    if (!m_closed) {
        m_closed = true;
        m_listener.Remove();
        if (OnClosed)
            OnClosed();
    }
}

void TfrmVCard::done(int result)
{
    finish();
    QDialog::done(result);
}

void TfrmVCard::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}
