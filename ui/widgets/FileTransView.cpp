// The transfer list: rows by TransID and their links turned into the view's signals.

#include "ui/widgets/FileTransView.h"

#include <QVBoxLayout>

// The rows live in the inner widget m_rows, under a vertical layout. With setWidgetResizable the
// scroll area stretches m_rows to the viewport's width and scrolls it only when the rows are
// taller than the viewport.
TFileTransView::TFileTransView(TLangMod &lang, QWidget *parent, TFileTransPanel::TickSource ticks)
    : QScrollArea(parent), m_lang(lang), m_ticks(std::move(ticks)), m_rows(new QWidget),
      m_layout(new QVBoxLayout(m_rows))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch is kept as the layout's last item, which holds the rows at the top; AddTransfer
    // inserts every new row just before it.
    m_layout->addStretch(1);
    setWidget(m_rows);
    setWidgetResizable(true);
}

void TFileTransView::AddTransfer(const QString &remoteUser, const QString &filePath, int32_t transId, bool receiver,
                                 int64_t fileSize)
{
    // Every row is a direct child of m_rows, which is the set that FindTransferRow and RowCount
    // search.
    auto *row = new TFileTransPanel(m_lang, m_rows, m_ticks);
    row->TransID = transId;
    row->SetRemoteUser(remoteUser);
    row->SetFilename(filePath);
    row->SetFileSize(fileSize);
    row->SetReceiver(receiver);
    // The panel's signals carry no id, so each lambda captures this row's transId and adds it to
    // the view's signal. No check is made for a transId already in the list; lookups then reach
    // only the first match.
    connect(row, &TFileTransPanel::cancelRequested, this, [this, transId] { emit transferCancelRequested(transId); });
    connect(row, &TFileTransPanel::openRequested, this,
            [this, transId](const QString &filename) { emit openRequested(transId, filename); });
    connect(row, &TFileTransPanel::removeRequested, this, [this, transId] { emit removeRequested(transId); });
    // Placing the row at count() - 1 keeps the stretch last. For example, with two rows and the
    // stretch, count() is 3, so the new row goes to index 2, under the older rows.
    m_layout->insertWidget(m_layout->count() - 1, row);
}

TFileTransPanel *TFileTransView::FindTransferRow(int32_t transId) const
{
    // This is a linear search over the direct children of m_rows, returning the first panel with a
    // matching id, or null when none matches.
    for (TFileTransPanel *row : m_rows->findChildren<TFileTransPanel *>(Qt::FindDirectChildrenOnly))
        if (row->TransID == transId)
            return row;
    return nullptr;
}

int TFileTransView::RowCount() const
{
    // Only panels are counted; the layout's stretch is no widget, so it adds nothing.
    return static_cast<int>(m_rows->findChildren<TFileTransPanel *>(Qt::FindDirectChildrenOnly).size());
}

void TFileTransView::SetTransferDone(int32_t transId)
{
    if (TFileTransPanel *row = FindTransferRow(transId))
        row->SetDone();
}

void TFileTransView::SetTransferCrcFailed(int32_t transId, uint32_t, uint32_t)
{
    if (TFileTransPanel *row = FindTransferRow(transId))
        row->SetCrcFailed();
}

void TFileTransView::SetTransferCancelled(int32_t transId)
{
    if (TFileTransPanel *row = FindTransferRow(transId))
        row->SetCancelled();
}

void TFileTransView::RemoveTransferRow(int32_t transId)
{
    if (TFileTransPanel *row = FindTransferRow(transId)) {
        // Taking the row out of the layout lets the rows below it move up at once.
        m_layout->removeWidget(row);
        // Later: the click that asked for the removal is still being delivered to it.
        row->hide();
        // Taking the row out of m_rows at once hides it from FindTransferRow and RowCount, even
        // though it is deleted only later.
        row->setParent(nullptr);
        row->deleteLater();
    }
}

void TFileTransView::SetTransferProgress(int32_t transId, int64_t bytes)
{
    if (TFileTransPanel *row = FindTransferRow(transId))
        row->SetBytesTransferred(bytes);
}
