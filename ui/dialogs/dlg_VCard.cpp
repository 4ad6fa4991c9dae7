// The vCard number chooser; see dlg_VCard.h.
#include "ui/dialogs/dlg_VCard.h"

#include "contacts/phonebook/ObjvCard.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmVCard::TfrmVCard(TObjEventQue &queue, QWidget *parent) : QDialog(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("frmVCard"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Open VCard"));
    resize(349, 206);
    auto *layout = new QVBoxLayout(this);
    lbl_nm = new QLabel(this);
    lbl_nm->setObjectName(QStringLiteral("lbl_nm"));
    lbl_nm->setTextFormat(Qt::PlainText);
    QFont bold = lbl_nm->font();
    bold.setBold(true);
    lbl_nm->setFont(bold);
    layout->addWidget(lbl_nm);
    layout->addWidget(new QLabel(QStringLiteral("Choose a number to dial"), this));
    NrView = new QTreeWidget(this);
    NrView->setObjectName(QStringLiteral("NrView"));
    NrView->setRootIsDecorated(false);
    NrView->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Number")});
    NrView->header()->resizeSection(0, 120);
    NrView->header()->resizeSection(1, 130);
    NrView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(NrView, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_dial = new QPushButton(QStringLiteral("Dial..."), this);
    btn_dial->setObjectName(QStringLiteral("btn_dial"));
    btn_dial->setEnabled(false);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_dial);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    connect(NrView, &QTreeWidget::itemSelectionChanged, this,
            [this] { btn_dial->setEnabled(NrView->currentItem() && NrView->currentItem()->isSelected()); });
    connect(btn_dial, &QPushButton::clicked, this, [this] { btn_dialClick(); });
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
}

TfrmVCard::~TfrmVCard() = default;

void TfrmVCard::Start(const TObjvCard &card)
{
    NrView->clear();
    for (const NumberRec &number : card.Numbers()) {
        auto *item = new QTreeWidgetItem(NrView);
        item->setText(0, number.Label);
        item->setText(1, QString::fromLatin1(number.Number));
    }
    lbl_nm->setText(QString::fromLatin1(card.Name()));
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
    if (!item)
        return;
    const std::string number = item->text(1).toLatin1().toStdString();
    TObjEventInternal(m_queue).PostDialNumber(number);
    close();
}

void TfrmVCard::finish()
{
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
