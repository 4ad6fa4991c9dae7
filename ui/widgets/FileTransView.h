#pragma once
// The "File Transfers" list: one TFileTransPanel per transfer, stacked at the top. Rows
// are found by TransID; calls for an unknown TransID do nothing.

#include "ui/widgets/FileTransPanel.h"

#include <QScrollArea>

#include <cstdint>

class QVBoxLayout;

class TFileTransView : public QScrollArea {
    Q_OBJECT
public:
    TFileTransView(TLangMod &lang, QWidget *parent = nullptr, TFileTransPanel::TickSource ticks = {});

    void AddTransfer(const QString &remoteUser, const QString &filePath, int32_t transId, bool receiver,
                     int64_t fileSize);
    void SetTransferDone(int32_t transId);
    void SetTransferCrcFailed(int32_t transId, uint32_t crc, uint32_t remoteCrc);
    void SetTransferCancelled(int32_t transId);
    void RemoveTransferRow(int32_t transId);
    void SetTransferProgress(int32_t transId, int64_t bytes);
    TFileTransPanel *FindTransferRow(int32_t transId) const;
    int RowCount() const;

signals:
    void transferCancelRequested(int32_t transId);
    void openRequested(int32_t transId, const QString &filename);
    void removeRequested(int32_t transId);

private:
    TLangMod &m_lang;
    TFileTransPanel::TickSource m_ticks;
    QWidget *m_rows;
    QVBoxLayout *m_layout;
};
