// The voice-mail inbox; see dlg_VoiceMail.h.
#include "ui/dialogs/dlg_VoiceMail.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/QtScheduler.h"
#include "core/runtime/SysUtils.h"
#include "core/text/AnsiText.h"
#include "core/text/CollateText.h"
#include "core/text/StrUtils.h"
#include "core/voicemail/VoiceMailRequests.h"
#include "platform/FileIo.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/UnreadableFileNotice.h"
#include "voice/pipes/FileComponents.h"
#include "voice/pipes/WaveComponents.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Column 0 of each row holds the message id under this role. selected, redraw and deleteMessage
// find the record again through it.
constexpr int kVmInboxIdRole = Qt::UserRole;
// Pause between a finished download and the pending play or save, while the "retrieved" status is
// shown.
constexpr int kVmInboxRetrievedPauseMs = 500;
constexpr int kVmInboxDateColumn = 2;

// Rows compare their texts in the language's alphabet, without regard to letter case.
class VmInboxItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // Compares the texts in the column the tree is sorted by (column 0 when the item is not in
        // a tree) using CollateText. sortItems therefore follows the language's alphabet instead
        // of code-point order.
        return CollateText(text(column), other.text(column)) < 0;
    }
};

// An empty path counts as missing without any file-system call.
bool vmInboxFileExists(const std::string &path) { return !path.empty() && QFile::exists(QString::fromStdString(path)); }

void vmInboxRemove(const std::string &path)
{
    // Empty paths are skipped. The result of std::remove is ignored, so a file that is already
    // gone is no error.
    if (!path.empty())
        std::remove(path.c_str());
}

} // namespace

QString VoiceMailCountText(const TLangMod &lang, int unread, int total)
{
    // One message, or one new one, has words of its own in both languages.
    std::string_view key = LangKey::info_vm_count;
    // Picks one of four keys. Total 1 and unread 1 gives single_new; total 1 and unread 0 gives
    // single; total 5 and unread 1 gives new_single; total 5 and unread 3 gives the plain count
    // text.
    if (total == 1)
        key = unread == 1 ? LangKey::info_vm_count_single_new : LangKey::info_vm_count_single;
    else if (unread == 1)
        key = LangKey::info_vm_count_new_single;
    // [NR_TOT] is replaced first and [NR_NEW] in that result; a text with neither placeholder
    // comes back unchanged.
    const QString text = ReplacePlaceholder(lang.GetText(key), QStringLiteral("[NR_TOT]"), QString::number(total));
    return ReplacePlaceholder(text, QStringLiteral("[NR_NEW]"), QString::number(unread));
}

// Builds the toolbar, list, detail pages, status bar, player chain, timers and download callbacks.
// Nothing is requested from the server until Start.
TfrmVoiceMail::TfrmVoiceMail(TLangMod &lang, PromptService &prompt, QWidget *parent, Options options)
    : QWidget(parent, Qt::Window), m_lang(lang), m_prompt(prompt), m_options(std::move(options)),
      m_scheduler(std::make_unique<QtScheduler>()), m_download(*m_scheduler, m_options.download)
{
    setObjectName(QStringLiteral("frmVoiceMail"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(517, 485);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = named(new QToolBar(this), "sToolBar1");
    toolBar->setIconSize(QSize(24, 24));
    QStyle *look = style();
    // Each action gets a standard style icon and an object name; its text and tooltip come later
    // from applyTexts.
    const auto addButton = [&](const char *name, QStyle::StandardPixmap picture) {
        QAction *action = named(new QAction(look->standardIcon(picture), QString(), this), name);
        toolBar->addAction(action);
        return action;
    };
    btn_play = addButton("btn_play", QStyle::SP_MediaPlay);
    btn_stop = addButton("btn_stop", QStyle::SP_MediaStop);
    btn_save = addButton("btn_save", QStyle::SP_DialogSaveButton);
    btn_export = addButton("btn_export", QStyle::SP_DriveFDIcon);
    btn_export->setVisible(false);
    btn_delete = addButton("btn_delete", QStyle::SP_TrashIcon);
    toolBar->addSeparator();
    btn_close = addButton("btn_close", QStyle::SP_DialogCloseButton);
    layout->addWidget(toolBar);

    vmView = named(new QTreeWidget(this), "vmView");
    vmView->setColumnCount(3);
    vmView->setColumnWidth(0, 120);
    vmView->setColumnWidth(1, 140);
    vmView->setColumnWidth(2, 170);
    vmView->setRootIsDecorated(false);
    vmView->setSelectionMode(QAbstractItemView::SingleSelection);
    vmView->setSelectionBehavior(QAbstractItemView::SelectRows);
    vmView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vmView->header()->setSectionsClickable(true);
    layout->addWidget(vmView, 1);

    vmNotebook = named(new QStackedWidget(this), "vmNotebook");
    vmNotebook->setFixedHeight(110);
    auto *noSel = named(new QWidget(vmNotebook), "NoSel");
    auto *noSelLayout = new QVBoxLayout(noSel);
    lbl_empty_view = named(new QLabel(noSel), "lbl_empty_view");
    QFont bold = lbl_empty_view->font();
    bold.setBold(true);
    lbl_empty_view->setFont(bold);
    lbl_empty_view->setAlignment(Qt::AlignCenter);
    noSelLayout->addWidget(lbl_empty_view);
    auto *page = named(new QWidget(vmNotebook), "Selected");
    auto *pageLayout = new QGridLayout(page);
    lbl_vm_title = named(new QLabel(page), "lbl_vm_title");
    QFont titleFont = lbl_vm_title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 2);
    lbl_vm_title->setFont(titleFont);
    lbl_date = named(new QLabel(page), "lbl_date");
    lbl_from = named(new QLabel(page), "lbl_from");
    lbl_duration = named(new QLabel(page), "lbl_duration");
    for (QLabel *label : {lbl_date, lbl_from, lbl_duration})
        label->setTextFormat(Qt::RichText);
    imgSaved = named(new QLabel(page), "imgSaved");
    imgSaved->setFixedSize(16, 16);
    pageLayout->addWidget(lbl_vm_title, 0, 0);
    pageLayout->addWidget(imgSaved, 0, 1, Qt::AlignRight | Qt::AlignTop);
    pageLayout->addWidget(lbl_date, 1, 0, 1, 2);
    pageLayout->addWidget(lbl_from, 2, 0, 1, 2);
    pageLayout->addWidget(lbl_duration, 3, 0, 1, 2);
    pageLayout->setRowStretch(4, 1);
    // Page 0 is the "none selected" text and page 1 the message details; details switches between
    // them by index.
    vmNotebook->addWidget(noSel);
    vmNotebook->addWidget(page);
    layout->addWidget(vmNotebook);

    auto *statusBar = named(new QStatusBar(this), "StatusBar");
    StatusPanel = named(new QLabel(statusBar), "StatusPanel");
    StatusPanel->setMinimumWidth(250);
    statusBar->addWidget(StatusPanel, 1);
    ProgGauge = named(new QProgressBar(statusBar), "ProgGauge");
    ProgGauge->setFixedSize(120, 18);
    ProgGauge->setFormat(QStringLiteral("%p%"));
    ProgGauge->hide();
    statusBar->addPermanentWidget(ProgGauge);
    layout->addWidget(statusBar);

    // The player chain: file reader -> resampler -> wave output.
    wavIn = std::make_unique<TunavclWaveRiff>(m_scheduler.get());
    waveResampler = std::make_unique<TunavclWaveResampler>(m_scheduler.get());
    waveOut = std::make_unique<TunavclWaveOutDevice>(m_scheduler.get(), m_options.audio);
    // Opened from the main loop: a device that cannot open fails at once, not after
    // the pipes' time-out of retries.
    for (unavclInOutPipe *pipe :
         {static_cast<unavclInOutPipe *>(wavIn.get()), static_cast<unavclInOutPipe *>(waveResampler.get()),
          static_cast<unavclInOutPipe *>(waveOut.get())})
        pipe->setRetryFailedOpen(false);
    wavIn->setRealTime(true);
    wavIn->setIsFormatProvider(true);
    // The reader is not closed automatically at its end; stopPlayback and the destructor close it
    // explicitly.
    wavIn->setAutoCloseOnDone(false);
    // The reader reports its end on its own thread, and more than once.
    wavIn->setOnStreamIsDone([this](unavclInOutPipe *) {
        // exchange lets through only the first end report after playFile clears the flag. The
        // queued call runs wavInStreamIsDone on this object's thread.
        if (!m_endPosted.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { wavInStreamIsDone(); }, Qt::QueuedConnection);
    });
    waveResampler->setIsFormatProvider(true);
    waveResampler->setCalcVolume(true);
    // Data flows from the reader to the resampler, then to the output device.
    wavIn->AddConsumer(waveResampler.get());
    waveResampler->AddConsumer(waveOut.get());

    // While playing, the gauge is polled every 100 ms.
    updateTimer.setInterval(100);
    connect(&updateTimer, &QTimer::timeout, this, &TfrmVoiceMail::updateTimerTimer);
    // One shot per list request. Start and the notification branch restart it, and a list reply
    // stops it.
    requestTimeOut.setSingleShot(true);
    requestTimeOut.setInterval(m_options.listTimeoutMs);
    connect(&requestTimeOut, &QTimer::timeout, this, &TfrmVoiceMail::requestTimeOutTimer);

    connect(btn_play, &QAction::triggered, this, &TfrmVoiceMail::btn_playClick);
    connect(btn_stop, &QAction::triggered, this, &TfrmVoiceMail::btn_stopClick);
    connect(btn_save, &QAction::triggered, this, &TfrmVoiceMail::btn_saveClick);
    connect(btn_export, &QAction::triggered, this, &TfrmVoiceMail::btn_exportClick);
    connect(btn_delete, &QAction::triggered, this, &TfrmVoiceMail::btn_deleteClick);
    connect(btn_close, &QAction::triggered, this, &QWidget::close);
    connect(vmView, &QTreeWidget::itemSelectionChanged, this, &TfrmVoiceMail::details);
    connect(vmView, &QTreeWidget::itemClicked, this, &TfrmVoiceMail::details);
    // A click selects and nothing more, also where the desktop activates items on a
    // single click; a double click or Enter plays.
    connect(vmView, &QTreeWidget::itemDoubleClicked, this, &TfrmVoiceMail::btn_playClick);
    vmView->installEventFilter(this);
    connect(vmView->header(), &QHeaderView::sectionClicked, this, &TfrmVoiceMail::vmViewColumnClick);
    // WidgetShortcut: Delete works only while the list has focus.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, vmView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &TfrmVoiceMail::btn_deleteClick);

    m_download.OnRequestSent = [this] { setStatus(LangKey::info_auth); };
    // Sizes and counts above INT32_MAX are clamped, since QProgressBar takes an int.
    m_download.OnSize = [this](uint32_t size) {
        setStatus(LangKey::info_retrieving);
        ProgGauge->setMaximum(static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
    };
    m_download.OnProgress = [this](uint32_t received) {
        ProgGauge->setValue(static_cast<int>(std::min<uint32_t>(received, INT32_MAX)));
    };
    m_download.OnDone = [this](TVoiceMailDownload::Result result, const std::string &) { downloadDone(result); };
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmVoiceMail::applyTexts);
    applyTexts();
}

void TfrmVoiceMail::applyTexts()
{
    setWindowTitle(m_lang.GetText(LangKey::cap_vm_inbox));
    const std::pair<QAction *, std::string_view> hints[] = {
        {btn_play, LangKey::btn_vm_play},     {btn_stop, LangKey::btn_vm_stop},     {btn_save, LangKey::btn_vm_save},
        {btn_export, LangKey::btn_vm_export}, {btn_delete, LangKey::btn_vm_delete}, {btn_close, LangKey::btn_close}};
    for (const auto &[action, key] : hints) {
        action->setText(m_lang.GetText(key));
        action->setToolTip(action->text());
    }
    vmView->setHeaderLabels({m_lang.GetText(LangKey::lbl_vm_col_type), m_lang.GetText(LangKey::lbl_vm_col_from),
                             m_lang.GetText(LangKey::lbl_vm_col_date)});
    // Every row's first column shows the same text, so all rows are simply rewritten.
    for (int i = 0; i < vmView->topLevelItemCount(); ++i)
        vmView->topLevelItem(i)->setText(0, m_lang.GetText(LangKey::lbl_vm));
    fitColumns();
    lbl_empty_view->setText(m_lang.GetText(LangKey::lbl_vm_none_selected));
    lbl_vm_title->setText(m_lang.GetText(LangKey::cap_vm_inbox));
    // A state line of a running fetch or playback says the same in the new language.
    if (!m_statusKey.empty())
        StatusPanel->setText(m_lang.GetText(m_statusKey));
    // details refreshes the pane only when idle, so the busy case is redrawn just below.
    details();
    // While a fetch or playback runs the pane keeps its message, in the new language too.
    if (m_busy && m_list && !m_detailsId.empty())
        if (const voiceMailRecord *shown = m_list->Find(m_detailsId))
            showDetails(*shown);
}

void TfrmVoiceMail::setStatus(std::string_view key)
{
    // The key is remembered so applyTexts can translate this line again; statusText clears it once
    // the count line takes over.
    m_statusKey = key;
    StatusPanel->setText(m_lang.GetText(key));
}

TfrmVoiceMail::~TfrmVoiceMail()
{
    // m_closing goes first so callbacks still arriving return early. The reader closes before the
    // pipes are destroyed, downstream first, and the current temporary download is deleted.
    m_closing = true;
    m_download.Abort();
    // The player's threads end before anything they report to goes.
    wavIn->Close(kPipeTimeout);
    waveOut.reset();
    waveResampler.reset();
    wavIn.reset();
    m_listener.Remove();
    vmInboxRemove(m_currentFile);
}

// Must run once before any command; until then m_requests is null and play, save and delete return
// at once. Pointers to session and settings are kept, so both must outlive the window.
void TfrmVoiceMail::Start(const VoiceMailSession &session, const VoiceMailSettings &settings, const std::string &number)
{
    m_transExec = &session.requests;
    m_internal = &session.internal;
    m_settings = &settings;
    m_number = number;
    m_numberHash = static_cast<uint32_t>(StringHashCode(number));
    m_folder = m_options.folder;
    // With no folder given, messages live below the documents folder, in one folder per own uid.
    if (m_folder.empty()) {
        m_folder = GetMyDocumentsFolder();
        for (const std::string &part :
             {std::string("Zelvo"), std::string("Voice Mail"), std::to_string(session.ownUid)})
            m_folder += "/" + part;
    }
    // Downloads land in $tmp, readable by the owner only (0700); saving renames them up into
    // m_folder.
    m_tempFolder = m_folder + "/$tmp";
    platform::makeFolders(m_tempFolder, 0700);
    m_list = std::make_unique<TVoiceMailList>(m_folder + "/idx.dat");
    m_requests = std::make_unique<TVoiceMailRequests>(session.requests, m_number);

    m_listener.Add(session.queue, "DLG_VOICEMAILINBOX", [this](const TObjEvent &event) { ServerEvent(event); });
    vmView->clear();
    show();
    statusText();

    setCursor(Qt::WaitCursor);
    // On a public computer nothing is saved, so an unreadable index need not move aside.
    if (!m_list->LoadIndex(!settings.GetPublicComputer()))
        if (const std::optional<platform::UnreadableFile> &unreadable = m_list->UnreadableIndex())
            ShowUnreadableFile(m_prompt, this, m_lang, windowTitle(), *unreadable);
    session.requests.RequestVoiceMailList(m_number);
    m_timedOut = false;
    requestTimeOut.start();
}

void TfrmVoiceMail::ServerEvent(const TObjEvent &event)
{
    // Ignores other events and anything that arrives after closing began.
    if (event.Id() != EventId::kVoiceMailReply || m_closing)
        return;
    const std::string host = event.GetStr("VMHOST");
    // Host and port are kept from any reply that carries them; an empty host or port -1 leaves the
    // earlier value, which a later download uses.
    if (!host.empty())
        m_vmHost = host;
    const int32_t port = event.GetInt("VMPORT");
    if (port != -1)
        m_vmPort = port;
    // Upper-cased so the command compares without regard to case.
    const std::string command = AnsiUpperCase(event.GetStrB64("COMMAND", true));
    if (command == "VOICEMAIL_LIST") {
        // A reply that comes after its wait ended is not taken; the saved messages stand
        // alone until a new request.
        if (m_timedOut)
            return;
        requestTimeOut.stop();
        m_list->MergeList(event);
        // From now on statusText shows counts instead of "retrieving".
        m_listLoaded = true;
        refill();
        details();
        unsetCursor();
    } else if (command == "VOICEMAIL_NOTIFICATION") {
        // A new request is a new wait, also after an earlier one timed out.
        setCursor(Qt::WaitCursor);
        m_transExec->RequestVoiceMailList(m_number);
        m_timedOut = false;
        requestTimeOut.start();
    } else if (command == "VOICEMAIL_GET") {
        // Continues only for a fetch of the message currently wanted, so a reply to a stopped or
        // replaced fetch is dropped.
        const std::optional<TVoiceMailRequests::Request> request = m_requests->TakeReply();
        if (!request || request->kind != TVoiceMailRequests::Kind::Fetch || request->messageId != m_currentId)
            return;
        if (!event.GetBool("SUCCESS")) {
            // The server will not hand the message out: nothing follows.
            m_pending = kNone;
            m_busy = false;
            details();
            return;
        }
        // The server's SECRET and the number's hash go to the download. If it cannot start, the
        // window returns to idle.
        if (!m_download.Start(m_vmHost, m_vmPort, m_numberHash, static_cast<uint32_t>(event.GetInt("SECRET")),
                              m_currentFile)) {
            m_pending = kNone;
            m_busy = false;
            details();
            return;
        }
        setStatus(LangKey::info_connecting);
        ProgGauge->setValue(0);
        ProgGauge->show();
    }
}

void TfrmVoiceMail::downloadDone(TVoiceMailDownload::Result result)
{
    if (m_closing)
        return;
    // Every failure returns to idle. Only ConnectFailed and Failed show a prompt; any other
    // non-Done result ends quietly.
    if (result != TVoiceMailDownload::Result::Done) {
        m_pending = kNone;
        m_busy = false;
        ProgGauge->hide();
        details();
        if (result == TVoiceMailDownload::Result::ConnectFailed)
            m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_connect_fail)));
        else if (result == TVoiceMailDownload::Result::Failed)
            m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_vm_download_fail)));
        return;
    }
    setStatus(LangKey::info_vm_retrieved);
    // The timer is tied to this window. m_pending is cleared before the closing check, so a
    // pending action never runs twice. A play keeps m_busy, because playFile takes over; save or
    // nothing returns to idle.
    QTimer::singleShot(kVmInboxRetrievedPauseMs, this, [this] {
        const int action = m_pending;
        m_pending = kNone;
        if (m_closing)
            return;
        if (action == kPlay && vmInboxFileExists(m_currentFile)) {
            playFile(m_currentFile);
            return;
        }
        m_busy = false;
        if (action == kSave && vmInboxFileExists(m_currentFile))
            saveCurrent();
        else
            details();
    });
}

std::string TfrmVoiceMail::tempFileOf(const std::string &messageId) const
{
    // An id that cannot name a file is stood in for by its digest.
    const std::string name =
        IsSafeVoiceMailId(messageId)
            ? messageId
            : QCryptographicHash::hash(QByteArray::fromStdString(messageId), QCryptographicHash::Md5)
                  .toHex()
                  .toStdString();
    return m_tempFolder + "/" + name + ".wvf";
}

void TfrmVoiceMail::fetch(const voiceMailRecord &record)
{
    // Switching to another message deletes the earlier download first.
    if (m_currentFile != tempFileOf(record.MessageId))
        vmInboxRemove(m_currentFile);
    m_currentFile = tempFileOf(record.MessageId);
    m_currentId = record.MessageId;
    m_requests->Fetch(record.MessageId);
}

bool TfrmVoiceMail::refusedWhileBusy()
{
    if (!m_busy)
        return false;
    // One message at a time: what runs is never dropped for the next command.
    m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_vm_busy));
    // Refuses with a prompt while busy.
    return true;
}

void TfrmVoiceMail::btn_playClick()
{
    const voiceMailRecord *record = selected();
    if (!record || !m_requests || refusedWhileBusy())
        return;
    m_busy = true;
    const std::string id = record->MessageId;
    // Order of preference: the saved copy, then an earlier download in $tmp, else a fetch with
    // kPlay pending. A saved copy leaves m_currentFile untouched.
    if (record->IsSaved && vmInboxFileExists(record->FileName)) {
        playFile(record->FileName);
    } else if (vmInboxFileExists(tempFileOf(id))) {
        m_currentFile = tempFileOf(id);
        m_currentId = id;
        playFile(m_currentFile);
    } else {
        m_pending = kPlay;
        fetch(*record);
    }
    // The message is marked read at once, even before a fetch completes.
    if (voiceMailRecord *playing = m_list->Find(id); playing && !playing->IsRead)
        markRead(*playing);
    details();
}

void TfrmVoiceMail::btn_stopClick()
{
    if (m_playing) {
        stopPlayback();
        return;
    }
    if (!m_busy)
        return;
    // Stops a fetch: its download ends and leaves no file, and a reply still on its way
    // no longer matches the current message.
    m_download.Abort();
    m_pending = kNone;
    m_currentId.clear();
    vmInboxRemove(m_currentFile);
    m_currentFile.clear();
    m_busy = false;
    ProgGauge->hide();
    details();
}

void TfrmVoiceMail::markRead(voiceMailRecord &record)
{
    // Updates the local list, refreshes fonts, tells the server, then posts the new counts.
    const std::string id = record.MessageId;
    m_list->MarkRead(id);
    redraw();
    m_requests->MarkRead(id);
    postCounts();
}

void TfrmVoiceMail::postCounts()
{
    if (m_internal)
        m_internal->PostVoiceMailCount(m_list->UnreadCount(), static_cast<int32_t>(m_list->Records().size()));
}

void TfrmVoiceMail::playFile(const std::string &file)
{
    // Playback sets m_busy itself, so every path into it, the pending-play timer included, ends up
    // busy.
    m_busy = true;
    m_playing = true;
    details();
    ProgGauge->setValue(0);
    ProgGauge->show();
    setStatus(LangKey::info_playing);
    // Cleared before opening, so this playback's end report gets through again.
    m_endPosted.store(false);
    wavIn->setFileName(file);
    if (!wavIn->Open()) {
        stopPlayback();
        m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_vm_play_fail));
        return;
    }
    const uint64_t total = wavIn->riff() ? wavIn->riff()->dataTotal() : 0;
    // Clamped to 1..INT32_MAX: an empty or unknown length would give maximum 0, which QProgressBar
    // shows as busy.
    ProgGauge->setMaximum(static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(total, 1), INT32_MAX)));
    updateTimer.start();
}

void TfrmVoiceMail::updateTimerTimer()
{
    if (!wavIn->riff())
        return;
    // A negative position counts as 0. Polling stops once the gauge reaches its maximum.
    const int64_t position = std::max<int64_t>(wavIn->riff()->getPosition(), 0);
    ProgGauge->setValue(static_cast<int>(std::min<int64_t>(position, ProgGauge->maximum())));
    if (ProgGauge->value() >= ProgGauge->maximum())
        updateTimer.stop();
}

void TfrmVoiceMail::wavInStreamIsDone()
{
    // Ignored when playback has already stopped, for example by the Stop button.
    if (m_playing)
        stopPlayback();
}

void TfrmVoiceMail::stopPlayback()
{
    updateTimer.stop();
    m_busy = false;
    m_playing = false;
    wavIn->Close(kPipeTimeout);
    ProgGauge->hide();
    // No details refresh while closing, since the widgets are being torn down.
    if (!m_closing)
        details();
}

void TfrmVoiceMail::btn_saveClick()
{
    const voiceMailRecord *record = selected();
    // Nothing happens without a selection, for an already saved message, before Start, or while
    // busy.
    if (!record || record->IsSaved || !m_requests || refusedWhileBusy())
        return;
    if (m_settings && m_settings->GetPublicComputer()) {
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_vm_public)));
        return;
    }
    // The id becomes part of the saved file name in saveCurrent, so an id that cannot name a file
    // is refused.
    if (!IsSafeVoiceMailId(record->MessageId)) {
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_vm_cannot_save)));
        return;
    }
    if (vmInboxFileExists(tempFileOf(record->MessageId))) {
        m_currentFile = tempFileOf(record->MessageId);
        m_currentId = record->MessageId;
        saveCurrent();
    } else {
        m_busy = true;
        m_pending = kSave;
        fetch(*record);
        details();
    }
}

void TfrmVoiceMail::saveCurrent()
{
    ProgGauge->hide();
    setStatus(LangKey::info_saving);
    // For example id "abc" is moved to m_folder/abc.wvf. If the id is unsafe, the record is gone
    // or rename fails, the download stays in $tmp and nothing is marked.
    const std::string target = m_folder + "/" + m_currentId + ".wvf";
    if (IsSafeVoiceMailId(m_currentId) && m_list->Find(m_currentId)
        && std::rename(m_currentFile.c_str(), target.c_str()) == 0) {
        // Without its index section a saved file would never be listed: it goes back, and
        // the user hears why nothing was saved (an index that cannot be read or written).
        if (!m_list->MarkSaved(m_currentId, target)) {
            std::rename(target.c_str(), m_currentFile.c_str());
            m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_vm_cannot_save)));
        }
        redraw();
    }
    details();
}

void TfrmVoiceMail::btn_deleteClick()
{
    const voiceMailRecord *record = selected();
    // Nothing happens while busy or before Start. The question is answered later through the
    // callback.
    if (!record || m_busy || !m_requests)
        return;
    // A list reply may add records while the box is open, and the record moves with
    // them: the answer finds the message again by its id.
    m_prompt.question(this, windowTitle(), m_lang.GetText(LangKey::info_vm_delete_ques),
                      [this, id = record->MessageId](PromptService::Answer answer) {
                          if (answer == PromptService::Answer::Yes)
                              deleteMessage(id);
                      });
}

void TfrmVoiceMail::deleteMessage(const std::string &id)
{
    const voiceMailRecord *record = m_list && !id.empty() ? m_list->Find(id) : nullptr;
    // Checked again, because by the time of the answer the window may be busy or closing, or the
    // record may be gone.
    if (!record || m_busy || !m_transExec || m_closing)
        return;
    if (record->IsSaved) {
        // A saved message is only forgotten locally: ForgetSaved gives the file path to delete,
        // the list is rebuilt and the server is not asked.
        vmInboxRemove(m_list->ForgetSaved(id));
        refill();
    } else {
        m_transExec->DeleteVoiceMail(m_number, id);
        m_list->Remove(id);
        int row = -1;
        for (int i = 0; i < vmView->topLevelItemCount(); ++i)
            if (vmView->topLevelItem(i)->data(0, kVmInboxIdRole).toString().toStdString() == id)
                row = i;
        if (row >= 0) {
            // The next row takes its place, or the new last one. With five rows, removing row 4
            // selects row 3.
            delete vmView->takeTopLevelItem(row);
            if (QTreeWidgetItem *next = vmView->topLevelItem(std::min(row, vmView->topLevelItemCount() - 1)))
                vmView->setCurrentItem(next);
        }
    }
    postCounts();
    details();
}

void TfrmVoiceMail::btn_exportClick()
{
    // Exports the most recently fetched or played temporary file.
    if (!vmInboxFileExists(m_currentFile))
        return;
    // The file dialog waits for the user; the session may end and close the inbox meanwhile.
    const QPointer<TfrmVoiceMail> alive(this);
    const QString target =
        m_prompt.saveFileName(this, m_lang.GetText(LangKey::cap_vm_export), QString(), QString(), QString());
    if (!alive || m_closing || target.isEmpty() || !vmInboxFileExists(m_currentFile))
        return;
    setStatus(LangKey::info_vm_exporting);
    // The old target is removed first, since QFile::copy does not overwrite.
    QFile::remove(target);
    QFile::copy(QString::fromStdString(m_currentFile), target);
    details();
}

void TfrmVoiceMail::requestTimeOutTimer()
{
    // A reply arriving later is ignored. The messages already in the index are shown through
    // refill.
    m_timedOut = true;
    requestTimeOut.stop();
    m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_vm_list_failed));
    setStatus(LangKey::info_vm_list_failed);
    refill();
    m_listLoaded = true;
    details();
    unsetCursor();
}

const voiceMailRecord *TfrmVoiceMail::selected() const
{
    const QList<QTreeWidgetItem *> rows = vmView->selectedItems();
    if (rows.isEmpty() || !m_list)
        return nullptr;
    // Only the first selected row counts; the list allows a single selection.
    return m_list->Find(rows.front()->data(0, kVmInboxIdRole).toString().toStdString());
}

void TfrmVoiceMail::refill()
{
    // The selection is kept by id across the rebuild.
    const voiceMailRecord *before = selected();
    const std::string keep = before ? before->MessageId : std::string();
    vmView->clear();
    for (const voiceMailRecord &record : m_list->Records()) {
        auto *row = new VmInboxItem(vmView);
        row->setText(0, m_lang.GetText(LangKey::lbl_vm));
        row->setText(1, QString::fromLatin1(record.Number));
        row->setText(2, QString::fromLatin1(record.Date));
        row->setData(0, kVmInboxIdRole, QString::fromStdString(record.MessageId));
        if (record.MessageId == keep) {
            vmView->setCurrentItem(row);
            row->setSelected(true);
        }
    }
    redraw();
    // Sorted by date as a click on its header would, but in the direction the user sees:
    // a list reply or a notification never turns the list round.
    m_sortColumn = kVmInboxDateColumn;
    sortView();
}

void TfrmVoiceMail::redraw()
{
    QFont normal = vmView->font();
    QFont bold = normal;
    bold.setBold(true);
    const QIcon saved = style()->standardIcon(QStyle::SP_DialogSaveButton);
    const QIcon onServer = style()->standardIcon(QStyle::SP_FileIcon);
    for (int i = 0; i < vmView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = vmView->topLevelItem(i);
        const voiceMailRecord *record = m_list->Find(row->data(0, kVmInboxIdRole).toString().toStdString());
        if (!record)
            continue;
        // Unread messages are bold in every column. The icon shows whether the message is saved
        // locally.
        for (int column = 0; column < 3; ++column)
            row->setFont(column, record->IsRead ? normal : bold);
        row->setIcon(0, record->IsSaved ? saved : onServer);
    }
    fitColumns();
}

void TfrmVoiceMail::fitColumns()
{
    // "Voice message" in bold beside its picture, and its translations, need more than
    // 120 pixels; the other two columns grow with longer numbers and dates.
    FitListColumns(*vmView, {120, 140, 170});
}

void TfrmVoiceMail::vmViewColumnClick(int column)
{
    // A second click on the same column flips the direction; a new column keeps the current
    // direction.
    if (m_sortColumn == column)
        m_descending = !m_descending;
    m_sortColumn = column;
    sortView();
}

void TfrmVoiceMail::sortView()
{
    // Nothing sorts while m_sortColumn is negative.
    if (m_sortColumn >= 0)
        vmView->sortItems(m_sortColumn, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrmVoiceMail::details()
{
    if (m_closing)
        return;
    const voiceMailRecord *record = selected();
    // Buttons always follow m_busy. The pane and status line change only when idle, so while busy
    // they keep the message being fetched or played.
    btn_stop->setEnabled(m_busy);
    btn_play->setEnabled(!m_busy && record);
    btn_save->setEnabled(!m_busy && record && !record->IsSaved);
    btn_delete->setEnabled(!m_busy && record);
    if (!m_busy) {
        ProgGauge->hide();
        if (record) {
            vmNotebook->setCurrentIndex(1);
            showDetails(*record);
        } else {
            vmNotebook->setCurrentIndex(0);
            m_detailsId.clear();
        }
        statusText();
    }
}

void TfrmVoiceMail::showDetails(const voiceMailRecord &record)
{
    // m_detailsId records which message is on show, so applyTexts can redraw it in the new
    // language.
    m_detailsId = record.MessageId;
    const auto line = [this](std::string_view key, const QString &value) {
        return QStringLiteral("<b>%1</b> %2").arg(m_lang.GetText(key).toHtmlEscaped(), value.toHtmlEscaped());
    };
    lbl_date->setText(line(LangKey::lbl_received, QString::fromLatin1(record.Date)));
    QString from = QString::fromLatin1(record.Number);
    if (!record.CallerId.empty())
        from += QStringLiteral(" / ") + AnsiToQString(record.CallerId);
    lbl_from->setText(line(LangKey::lbl_from, from));
    lbl_duration->setText(
        line(LangKey::lbl_duration, QString::fromStdString(FormatDuration(std::max(record.Duration, 0)))));
    imgSaved->setPixmap(record.IsSaved ? style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(16, 16) : QPixmap());
}

void TfrmVoiceMail::statusText()
{
    // Clearing the key stops applyTexts from bringing back a finished state line.
    m_statusKey = {};
    if (!m_listLoaded || !m_list) {
        StatusPanel->setText(m_lang.GetText(LangKey::info_retrieving_list));
        return;
    }
    StatusPanel->setText(VoiceMailCountText(m_lang, m_list->UnreadCount(), static_cast<int>(m_list->Records().size())));
}

bool TfrmVoiceMail::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the list plays the selected message (the list's own activation is left
    // unbound, since some desktops activate on a single click).
    if (watched == vmView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Enter with no modifier or the keypad one plays; Shift+Enter and similar pass on to
        // the list.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            btn_playClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmVoiceMail::closeEvent(QCloseEvent *event)
{
    // Hidden first. Playback stops before m_closing is set, so its pane refresh still runs.
    // Because of WA_DeleteOnClose the destructor then completes the teardown.
    hide();
    if (m_playing)
        stopPlayback();
    m_closing = true;
    m_download.Abort();
    requestTimeOut.stop();
    m_listener.Remove();
    unsetCursor();
    event->accept();
}
