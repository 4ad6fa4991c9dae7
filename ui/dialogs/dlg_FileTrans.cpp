// The direct-transfer window: answers, progress, rate and the end states.

#include "ui/dialogs/dlg_FileTrans.h"

#include "contacts/transfer/ObjFileTransfer.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/SysUtils.h"
#include "core/text/StrUtils.h"
#include "platform/Shell.h"
#include "ui/widgets/PromptService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

int64_t fileTransTicks() { return QDateTime::currentMSecsSinceEpoch(); }

QLabel *fileTransLabel(QWidget *parent, int x, int y, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->setMinimumWidth(290);
    return label;
}

} // namespace

TfrmFileTrans::TfrmFileTrans(PromptService &prompt, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent, Qt::Window), m_prompt(prompt), m_scheduler(scheduler),
      m_transfer(std::make_unique<TObjFileTransfer>(scheduler)),
      m_rateTimer(scheduler.repeatingTimer([this] { onRateTick(); }))
{
    setObjectName(QStringLiteral("frmFileTrans"));
    setWindowTitle(QStringLiteral("Incoming File Transfer"));
    setFixedSize(331, 238);
    lbl_info = fileTransLabel(this, 56, 16);
    lbl_filename = fileTransLabel(this, 56, 32);
    lbl_prog_info = fileTransLabel(this, 16, 88, QStringLiteral("Waiting to connect..."));
    ProgGauge = new QProgressBar(this);
    ProgGauge->setGeometry(16, 106, 297, 19);
    lbl_size = fileTransLabel(this, 17, 136);
    lbl_prog = fileTransLabel(this, 17, 152);
    lbl_trans_rate = fileTransLabel(this, 17, 168, QStringLiteral("Transfer Rate: 0 KB/S"));
    btn_save = new QPushButton(QStringLiteral("Save As..."), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_save->setGeometry(160, 200, 75, 25);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setGeometry(240, 200, 75, 25);
    connect(btn_save, &QPushButton::clicked, this, &TfrmFileTrans::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmFileTrans::btn_cancelClick);
    connect(m_transfer.get(), &TObjFileTransfer::connected, this, &TfrmFileTrans::onConnected);
    connect(m_transfer.get(), &TObjFileTransfer::progressed, this, &TfrmFileTrans::onProgress);
    connect(m_transfer.get(), &TObjFileTransfer::fileDone, this, &TfrmFileTrans::onFileDone);
    connect(m_transfer.get(), &TObjFileTransfer::aborted, this, &TfrmFileTrans::onAborted);
}

TfrmFileTrans::~TfrmFileTrans() = default;

void TfrmFileTrans::SetPortSearchBase(int base) { m_transfer->SetPortSearchBase(base); }

void TfrmFileTrans::Setup(TransSender &comm, FileReceiveFolder &folder, const Offer &offer, int32_t ownUid,
                          const std::string &externalIp)
{
    m_comm = &comm;
    m_folder = &folder;
    m_offer = offer;
    m_ownUid = ownUid;
    m_externalIp = externalIp;
    m_transfer->Sender = false;
    m_transfer->Session = offer.session;
    m_transfer->Checksum = offer.crc;
    m_transfer->ExpectedSize = offer.size;
    m_transfer->PeerAddresses = {offer.localIp, offer.globalIp};
    const QString user = QString::fromLatin1(offer.userName);
    setWindowTitle(QStringLiteral("Incoming File Transfer..."));
    lbl_info->setText(user + QStringLiteral(" wants to send you the file:"));
    lbl_filename->setText(QString::fromUtf8(offer.fileName));
    lbl_size->setText(
        QStringLiteral("File Size: ")
        + QString::fromLatin1(FormatFileSize(static_cast<int32_t>(std::min<int64_t>(offer.size, INT32_MAX)))));
    ProgGauge->setMaximum(static_cast<int>(std::min<int64_t>(offer.size, INT32_MAX)));
    // An offer may be answered for as long as the window is open: closing asks first.
    m_running = true;
    showMinimized();
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TfrmFileTrans::HandleEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kFileDeclined && event.GetStr("SESSION") == m_offer.session)
        lbl_prog_info->setText(QStringLiteral("Request was declined"));
}

void TfrmFileTrans::btn_saveClick()
{
    if (m_saveTag == 1) {
        platform::openLocalPath(QFileInfo(QString::fromStdString(m_transfer->SaveToFile)).absolutePath().toStdString());
        return;
    }
    std::string folder = m_folder ? m_folder->ReceiveFolder() : std::string();
    if (folder.empty()) {
        folder = GetMyDocumentsFolder() + "/";
        JoinPath({"Zelvo", "My Received Files", std::to_string(m_ownUid)}, folder);
        ForceFolder(folder);
    }
    // The file dialog waits for the user; the window may be closed meanwhile.
    const QPointer<TfrmFileTrans> alive(this);
    const QString path = m_prompt.saveFileName(this, QStringLiteral("Save file As..."), QString::fromStdString(folder),
                                               QString::fromUtf8(m_offer.fileName));
    if (!alive || !isVisible() || path.isEmpty())
        return;
    if (m_folder)
        m_folder->SetReceiveFolder(QFileInfo(path).absolutePath().toStdString());
    m_transfer->SaveToFile = path.toStdString();
    if (!m_transfer->Listen()) {
        m_prompt.show(this, PromptService::Kind::Error, windowTitle(),
                      QStringLiteral("Server Listening port has not been set."), PromptService::Buttons::Ok);
        return;
    }
    m_comm->SendTrans(
        BuildFileAcceptTrans(m_offer.uid, m_offer.session, GetLocalIp(), m_externalIp, m_transfer->ListeningPort()));
    markAnswered();
    btn_save->setEnabled(false);
    m_cancelTag = 1;
    btn_cancel->setText(QStringLiteral("Abort"));
    lbl_prog_info->setText(QStringLiteral("Connecting..."));
    m_running = true;
}

void TfrmFileTrans::btn_cancelClick()
{
    switch (m_cancelTag) {
    case 0:
        declineIfWaiting();
        stopAndClose();
        break;
    case 1:
        lbl_prog_info->setText(QStringLiteral("File Transfer Aborted"));
        stopAndClose();
        break;
    default: stopAndClose(); break;
    }
}

void TfrmFileTrans::onConnected()
{
    lbl_prog_info->setText(QStringLiteral("Transferring..."));
    lbl_info->setText(QStringLiteral("Connection to ") + QString::fromLatin1(m_offer.userName)
                      + QStringLiteral(" established..."));
    m_startTick = fileTransTicks();
    m_lastLabelTick = 0;
    m_rateTimer->start(kRateIntervalMs);
}

void TfrmFileTrans::onProgress(int64_t bytes)
{
    m_running = true;
    const int64_t percent = m_offer.size > 0 ? bytes * 100 / m_offer.size : 0;
    setWindowTitle(QStringLiteral("(%1%) ").arg(percent) + QString::fromLatin1(m_offer.userName)
                   + QStringLiteral(" - File Transfer"));
    const int64_t now = fileTransTicks();
    if (now - m_lastLabelTick > 1000) {
        lbl_prog->setText(QStringLiteral("Bytes transferred: %1 of %2").arg(bytes).arg(m_offer.size));
        m_lastLabelTick = now;
    }
    ProgGauge->setValue(static_cast<int>(std::min<int64_t>(bytes, INT32_MAX)));
}

void TfrmFileTrans::onRateTick()
{
    if (!m_running) {
        m_rateTimer->stop();
        return;
    }
    // Measured from the connection, so the time the offer waited is not counted.
    const int64_t seconds = (fileTransTicks() - m_startTick) / 1000;
    const int64_t rate = seconds > 0 ? ProgGauge->value() / seconds : 0;
    lbl_trans_rate->setText(
        QStringLiteral("Transfer Rate: ")
        + QString::fromLatin1(FormatFileSize(static_cast<int32_t>(std::min<int64_t>(rate, INT32_MAX))))
        + QStringLiteral("/s"));
}

void TfrmFileTrans::onFileDone()
{
    m_running = false;
    const QString user = QString::fromLatin1(m_offer.userName);
    lbl_prog_info->setText(QStringLiteral("Done"));
    lbl_info->setText(QStringLiteral("File Transfer Completed"));
    setWindowTitle(user + QStringLiteral(" - Done"));
    lbl_prog->setText(QStringLiteral("Bytes transferred: %1 of %1").arg(m_offer.size));
    ProgGauge->setValue(ProgGauge->maximum());
    m_cancelTag = 2;
    btn_cancel->setText(QStringLiteral("Done"));
    m_saveTag = 1;
    btn_save->setText(QStringLiteral("Open..."));
    btn_save->setEnabled(true);
    QApplication::beep();
    QApplication::alert(this);
}

void TfrmFileTrans::onAborted()
{
    m_running = false;
    lbl_prog_info->setText(QStringLiteral("File Transfer Aborted"));
    m_cancelTag = 2;
    btn_cancel->setText(QStringLiteral("Done"));
}

void TfrmFileTrans::stopTransfer()
{
    m_running = false;
    m_rateTimer->stop();
    m_transfer->CloseServer();
}

void TfrmFileTrans::stopAndClose()
{
    stopTransfer();
    m_closing = true;
    close();
}

void TfrmFileTrans::EndForQuit()
{
    declineIfWaiting();
    stopAndClose();
}

void TfrmFileTrans::markAnswered()
{
    if (m_answered)
        return;
    m_answered = true;
    emit offerAnswered();
}

void TfrmFileTrans::declineIfWaiting()
{
    if (m_answered)
        return;
    if (m_comm)
        m_comm->SendTrans(BuildFileDeclineTrans(m_offer.uid, m_offer.session));
    markAnswered();
}

void TfrmFileTrans::closeEvent(QCloseEvent *event)
{
    // Closing from the window's own button while the offer or the transfer runs asks
    // first; the window stays until the user said yes.
    if (m_running && !m_closing) {
        event->ignore();
        m_prompt.question(this, windowTitle(),
                          QStringLiteral("Closing this window will end the current transfer, close window?"),
                          [this](PromptService::Answer answer) {
                              if (answer == PromptService::Answer::Yes && !m_closing)
                                  stopAndClose();
                          });
        return;
    }
    // Closed without an answer, the offer is declined, so the sender does not wait on.
    declineIfWaiting();
    stopTransfer();
    event->accept();
}
