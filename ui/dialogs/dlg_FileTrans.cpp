// The direct-transfer window: answers, progress, rate and the end states.

#include "ui/dialogs/dlg_FileTrans.h"

#include "contacts/transfer/ObjFileTransfer.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/SysUtils.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"
#include "platform/Shell.h"
#include "ui/widgets/FileTypeIcon.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/Wbocx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

int64_t fileTransTicks() { return QDateTime::currentMSecsSinceEpoch(); }

// A size with one decimal and its unit, the decimal point the language's: "120,6 KB" in
// Swedish.
QString fileTransSize(int64_t bytes)
{
    return ShownNumber(FormatFileSize(static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, INT32_MAX))));
}

QLabel *fileTransLabel(QWidget *parent, int x, int y)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->setMinimumWidth(290);
    return label;
}

} // namespace

TfrmFileTrans::TfrmFileTrans(TLangMod &lang, PromptService &prompt, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent, Qt::Window), m_lang(lang), m_prompt(prompt), m_scheduler(scheduler),
      m_transfer(std::make_unique<TObjFileTransfer>(scheduler)),
      m_rateTimer(scheduler.repeatingTimer([this] { onRateTick(); }))
{
    setObjectName(QStringLiteral("frmFileTrans"));
    setFixedSize(331, 238);
    // The header: the file type's picture beside who offers what.
    auto *header = new TKPanelMvGrad(this);
    header->setObjectName(QStringLiteral("KPanelMvGrad4"));
    header->setGeometry(0, 0, 331, 65);
    header->SetGradientStyle(TGradientStyle::gsVertical);
    header->SetBeginColor(TWbocx::Color(TWbocx::kHeaderBeginColor));
    header->SetEndColor(TWbocx::Color(TWbocx::kHeaderEndColor));
    FileIcon = new QLabel(header);
    FileIcon->setObjectName(QStringLiteral("FileIcon"));
    FileIcon->setGeometry(12, 16, 32, 32);
    lbl_info = fileTransLabel(header, 56, 16);
    lbl_filename = fileTransLabel(header, 56, 32);
    MakeHeaderBevel(this)->setGeometry(0, 65, 331, 2);
    lbl_prog_info = fileTransLabel(this, 16, 88);
    ProgGauge = new QProgressBar(this);
    ProgGauge->setGeometry(16, 106, 297, 19);
    lbl_size = fileTransLabel(this, 17, 136);
    lbl_prog = fileTransLabel(this, 17, 152);
    lbl_trans_rate = fileTransLabel(this, 17, 168);
    btn_save = new QPushButton(this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_save->setGeometry(160, 200, 75, 25);
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setGeometry(240, 200, 75, 25);
    connect(btn_save, &QPushButton::clicked, this, &TfrmFileTrans::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmFileTrans::btn_cancelClick);
    connect(m_transfer.get(), &TObjFileTransfer::connected, this, &TfrmFileTrans::onConnected);
    connect(m_transfer.get(), &TObjFileTransfer::progressed, this, &TfrmFileTrans::onProgress);
    connect(m_transfer.get(), &TObjFileTransfer::fileDone, this, &TfrmFileTrans::onFileDone);
    connect(m_transfer.get(), &TObjFileTransfer::aborted, this, &TfrmFileTrans::onAborted);
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmFileTrans::applyTexts);
    applyTexts();
}

void TfrmFileTrans::applyTexts()
{
    const QString user = AnsiToQString(m_offer.userName);
    const auto text = [this](std::string_view key) { return m_lang.GetText(key); };
    const auto withUser = [&](std::string_view key) {
        return ReplacePlaceholder(text(key), QStringLiteral("[USER]"), user);
    };
    // The caption and the lines say where the offer stands; each is made again from that.
    if (m_phase == Phase::Done)
        setWindowTitle(withUser(LangKey::cap_ft_done));
    else if (m_percent >= 0)
        setWindowTitle(ReplacePlaceholder(withUser(LangKey::cap_ft_progress), QStringLiteral("[PERCENT]"),
                                          QString::number(m_percent)));
    else
        setWindowTitle(text(LangKey::cap_ft_offered));
    switch (m_phase) {
    case Phase::Offered: lbl_prog_info->setText(text(LangKey::lbl_ft_waiting)); break;
    case Phase::Declined: lbl_prog_info->setText(text(LangKey::lbl_ft_declined)); break;
    case Phase::Accepted: lbl_prog_info->setText(text(LangKey::lbl_ft_connecting)); break;
    case Phase::Transferring: lbl_prog_info->setText(text(LangKey::lbl_ft_transferring)); break;
    case Phase::Done: lbl_prog_info->setText(text(LangKey::lbl_ft_finished)); break;
    case Phase::Aborted: lbl_prog_info->setText(text(LangKey::lbl_ft_aborted)); break;
    }
    if (m_phase == Phase::Done)
        lbl_info->setText(text(LangKey::lbl_ft_completed));
    else if (m_connected)
        lbl_info->setText(withUser(LangKey::lbl_ft_established));
    else
        lbl_info->setText(withUser(LangKey::lbl_ft_wants));
    lbl_size->setText(
        ReplacePlaceholder(text(LangKey::lbl_ft_size), QStringLiteral("[SIZE]"), fileTransSize(m_offer.size)));
    if (m_shownBytes >= 0)
        lbl_prog->setText(
            ReplacePlaceholder(ReplacePlaceholder(text(LangKey::lbl_ft_bytes), QStringLiteral("[TRANSFERRED]"),
                                                  QString::number(m_shownBytes)),
                               QStringLiteral("[SIZE]"), QString::number(m_offer.size)));
    lbl_trans_rate->setText(
        ReplacePlaceholder(text(LangKey::lbl_ft_rate), QStringLiteral("[RATE]"), fileTransSize(m_rate)));
    btn_save->setText(text(m_saveTag == 1 ? LangKey::btn_ft_open : LangKey::btn_ft_save_as));
    btn_cancel->setText(text(m_cancelTag == 0   ? LangKey::btn_cancel
                             : m_cancelTag == 1 ? LangKey::btn_ft_abort
                                                : LangKey::btn_ft_done));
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
    lbl_filename->setText(QString::fromUtf8(offer.fileName));
    FileIcon->setPixmap(FileTypePixmap(lbl_filename->text(), *style(), 32));
    // The progress of nothing received yet: the byte line says so from the start, and the
    // next line waits its second from now.
    m_shownBytes = 0;
    m_lastLabelTick = fileTransTicks();
    applyTexts();
    ProgGauge->setMaximum(static_cast<int>(std::min<int64_t>(offer.size, INT32_MAX)));
    ProgGauge->setValue(0);
    // An offer may be answered for as long as the window is open: closing asks first.
    m_running = true;
    // Restored from the task bar, it comes up in the middle of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    showMinimized();
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TfrmFileTrans::HandleEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kFileDeclined && event.GetStr("SESSION") == m_offer.session) {
        m_phase = Phase::Declined;
        applyTexts();
    }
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
        folder = FolderToOffer(folder);
    }
    // The file dialog waits for the user; the window may be closed meanwhile. A name typed
    // without an extension takes the offered file's.
    const QPointer<TfrmFileTrans> alive(this);
    const QString offered = QString::fromUtf8(m_offer.fileName);
    const QString path = m_prompt.saveFileName(this, m_lang.GetText(LangKey::cap_ft_save),
                                               QString::fromStdString(folder), offered, QFileInfo(offered).suffix());
    if (!alive || !isVisible() || path.isEmpty())
        return;
    if (m_folder)
        m_folder->SetReceiveFolder(QFileInfo(path).absolutePath().toStdString());
    m_transfer->SaveToFile = path.toStdString();
    if (!m_transfer->Listen()) {
        m_prompt.show(this, PromptService::Kind::Error, windowTitle(), m_lang.GetText(LangKey::info_ft_no_port),
                      PromptService::Buttons::Ok);
        return;
    }
    m_comm->SendTrans(
        BuildFileAcceptTrans(m_offer.uid, m_offer.session, GetLocalIp(), m_externalIp, m_transfer->ListeningPort()));
    markAnswered();
    btn_save->setEnabled(false);
    m_cancelTag = 1;
    m_phase = Phase::Accepted;
    applyTexts();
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
        m_phase = Phase::Aborted;
        applyTexts();
        stopAndClose();
        break;
    default: stopAndClose(); break;
    }
}

void TfrmFileTrans::onConnected()
{
    m_phase = Phase::Transferring;
    m_connected = true;
    applyTexts();
    m_startTick = fileTransTicks();
    m_lastLabelTick = 0;
    m_rateTimer->start(kRateIntervalMs);
}

void TfrmFileTrans::onProgress(int64_t bytes)
{
    m_running = true;
    m_percent = m_offer.size > 0 ? bytes * 100 / m_offer.size : 0;
    const int64_t now = fileTransTicks();
    if (now - m_lastLabelTick > 1000) {
        m_shownBytes = bytes;
        m_lastLabelTick = now;
    }
    applyTexts();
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
    m_rate = seconds > 0 ? ProgGauge->value() / seconds : 0;
    applyTexts();
}

void TfrmFileTrans::onFileDone()
{
    m_running = false;
    // The session it was accepted in has ended: the file is written, and the window goes
    // rather than offer one user's folder to the next.
    if (m_sessionEnded) {
        stopAndClose();
        return;
    }
    m_phase = Phase::Done;
    m_shownBytes = m_offer.size;
    ProgGauge->setValue(ProgGauge->maximum());
    m_cancelTag = 2;
    m_saveTag = 1;
    applyTexts();
    btn_save->setEnabled(true);
    QApplication::beep();
    QApplication::alert(this);
}

void TfrmFileTrans::onAborted()
{
    m_running = false;
    if (m_sessionEnded) {
        stopAndClose();
        return;
    }
    m_phase = Phase::Aborted;
    m_cancelTag = 2;
    applyTexts();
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

void TfrmFileTrans::EndWithSession()
{
    // A receive under way finishes on its own link; its window goes once it has ended.
    if (m_answered && m_running) {
        m_sessionEnded = true;
        return;
    }
    // An offer still waiting goes without a word to its sender; a finished receive's
    // window goes with its user.
    markAnswered();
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
        m_prompt.question(this, windowTitle(), m_lang.GetText(LangKey::info_ft_close_running),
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
