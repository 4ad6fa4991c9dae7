// The update wizard's flow; see dlg_Main.h. Everything here runs on the main thread;
// only the transfers run on THTTPGet's worker. Questions never block: each one carries
// the rest of its step as a callback.
#include "updater/dlg_Main.h"

#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "updater/HTTPGet.h"
#include "updater/UpdateHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

const QString kWizardTitle = QStringLiteral("Zelvo\u2122 Update Wizard");

namespace {

// How often the wizard looks whether a client asked to quit has gone.
constexpr int kClientPollMs = 100;

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A download counts only as a file, not empty, of exactly the size its index lists.
bool isDownloaded(const std::string &path, const std::string &listedSize)
{
    const std::optional<int64_t> size = ParseSizeText(listedSize);
    struct stat st {};
    return size && *size > 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == *size;
}

// Progress bars count in int; large byte counts are scaled down to fit.
void setBar(QProgressBar *bar, int64_t maximum, int64_t value)
{
    maximum = std::max<int64_t>(maximum, 0);
    value = std::clamp<int64_t>(value, 0, maximum);
    int shift = 0;
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    bar->setRange(0, static_cast<int>(maximum >> shift));
    bar->setValue(static_cast<int>(value >> shift));
}

void resetBar(QProgressBar *bar)
{
    bar->setRange(0, 100);
    bar->setValue(0);
}

} // namespace

TfrmMain::TfrmMain(WizardOptions options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    if (m_options.prompt) {
        m_prompt = m_options.prompt;
    } else {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this, kWizardTitle);
        m_prompt = m_ownPrompt.get();
    }
    m_http = std::make_unique<THTTPGet>();
    m_http->SetAgent("Tarnwick HTTPGet");
    m_http->SetBinaryData(true);
    m_http->SetOnProgress([this](THTTPGet *, int64_t totalSize, int64_t currRead, int64_t readed) {
        HTTPGetProgress(totalSize, currRead, readed);
    });
    m_http->SetOnDoneFile([this](THTTPGet *, const std::string &, int64_t) { HTTPGetDoneFile(); });
    m_http->SetOnError([this](THTTPGet *) { HTTPGetError(); });
    m_clientTimer = new QTimer(this);
    m_clientTimer->setInterval(kClientPollMs);
    connect(m_clientTimer, &QTimer::timeout, this, [this] { waitForClient(); });
    createWidgets();
    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

QString TfrmMain::StartProblem(const std::string &folder)
{
    const std::string base = AddUrlSlash(folder);
    if (!isRegularFile(base + std::string(kLocalIndexName)))
        return QStringLiteral("The update information file \"update.idx\" is missing, update can not continue");
    if (!isRegularFile(base + std::string(kResourceFileName)))
        return QStringLiteral("A required resource file is missing, please re-install the program.");
    return {};
}

void TfrmMain::LoadResources(const std::string &path)
{
    m_resources.LoadResourceFile(path);
    if (!m_resources.UpdateBox().isNull()) {
        m_banner->setPixmap(QPixmap::fromImage(m_resources.UpdateBox()));
        m_banner->show();
    }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormCreate()
{
    m_folder = m_options.folder.empty() ? platform::programDir() : AddUrlSlash(m_options.folder);
    m_ownFileName =
        m_options.ownFileName.empty() ? fileNameOf(platform::currentExecutablePath()) : m_options.ownFileName;
    m_localIndexPath = m_folder + std::string(kLocalIndexName);
    m_remoteIndexPath = m_folder + std::string(kRemoteIndexName);
    m_updateFolder = m_folder + std::string(kUpdateFolderName) + "/";
    m_backupFolder = m_folder + std::string(kBackupFolderName) + "/";
    platform::makeFolders(m_updateFolder, 0700);
    platform::makeFolders(m_backupFolder, 0700);
    LoadIndexFile(m_localIndexPath, m_localIndex);
    // An earlier run that was killed while originals waited in "~backup" left them only
    // there; they go back before anything could clear the folder.
    MoveBackOrphanedBackups(m_backupFolder, ResolveAppPath(m_folder, ReadGeneralInfo(m_localIndex).appPath));
    // A file left by an earlier run is never taken for one of this run's downloads.
    ClearDir(m_updateFolder, false);
    ::unlink(m_remoteIndexPath.c_str());
    RemovePartialDownloads(m_remoteIndexPath);
    m_wizardState = TWizardState::Idle;
    showPage(m_tab1);
}

void TfrmMain::FormShow() { ReadSettings(); }

void TfrmMain::FormDestroy()
{
    m_clientTimer->stop();
    m_http.reset(); // aborts a running transfer and waits for its thread
    setHourglass(false);
    CleanupWorkFolders();
    replaceWizard();
}

void TfrmMain::ReadSettings()
{
    m_info = ReadGeneralInfo(m_localIndex);
    m_appFolder = ResolveAppPath(m_folder, m_info.appPath);
    m_servers = ReadServerList(m_localIndex);
    ReadFileList(m_localIndex, m_localFiles);
    ApplyTexts();
    m_serverView->clear();
    for (const UpdateServerRecord &server : m_servers)
        m_serverView->addTopLevelItem(new QTreeWidgetItem({IndexText(server.Name), IndexText(server.Url)}));
    m_serverView->setFocus();
    if (QTreeWidgetItem *first = m_serverView->topLevelItem(0))
        m_serverView->setCurrentItem(first);
    ServerViewChange();
}

void TfrmMain::showPage(QWidget *page) { m_pages->setCurrentWidget(page); }

void TfrmMain::setFinishButton()
{
    m_finish->setText(m_finishTag == 0 ? QStringLiteral("Exit") : QStringLiteral("Finish"));
}

void TfrmMain::setHourglass(bool on)
{
    if (on == m_hourglass)
        return;
    m_hourglass = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmMain::ask(const QString &text, std::function<void(bool yes)> then)
{
    // The rest of the step runs from the event loop, whenever and however the prompt answers.
    QPointer<TfrmMain> self(this);
    m_prompt->show(WizardPrompt::Kind::Question, text, [self, then = std::move(then)](bool yes) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [then, yes] { then(yes); }, Qt::QueuedConnection);
    });
}

void TfrmMain::inform(WizardPrompt::Kind kind, const QString &text) { m_prompt->show(kind, text); }

void TfrmMain::addLog(const QString &line) { m_logList->addItem(line); }

std::string TfrmMain::clientPath() const
{
    return m_info.exeName.empty() ? std::string() : m_appFolder + m_info.exeName;
}

void TfrmMain::ServerViewChange() { m_checkUpdates->setEnabled(!m_serverView->selectedItems().isEmpty()); }

void TfrmMain::btn_checkUpdatesClick()
{
    if (!m_checkUpdates->isEnabled() || m_http->Busy() || m_pages->currentWidget() != m_tab1)
        return;
    const QList<QTreeWidgetItem *> selected = m_serverView->selectedItems();
    const int row = selected.isEmpty() ? -1 : m_serverView->indexOfTopLevelItem(selected.first());
    if (row < 0 || row >= static_cast<int>(m_servers.size()))
        return;
    // A folder the wizard cannot write would fail the fetch or the installation, and the
    // user would be told the server was at fault.
    if (const QString problem = unwritableFolderProblem(); !problem.isEmpty()) {
        inform(WizardPrompt::Kind::Error, problem);
        return;
    }
    m_baseUrl = UpdateBaseUrl(m_servers[static_cast<size_t>(row)].Url, m_info.updatePath, m_info.custId);
    m_wizardState = TWizardState::FetchingIndex;
    m_fetchStatus->setText(QStringLiteral("Retrieving Update Information..."));
    resetBar(m_indexBar);
    showPage(m_tab2);
    setHourglass(true);
    m_http->SetURL(m_baseUrl + std::string(kLocalIndexName));
    m_http->SetFileName(m_remoteIndexPath);
    m_http->SetExpectedSize(0);
    // Stopped while it arrives: an answer past the cap never fills the program folder.
    m_http->SetMaxSize(static_cast<int64_t>(kMaxIndexBytes));
    m_http->GetFile();
}

QString TfrmMain::unwritableFolderProblem()
{
    // Made at start when they could be; a folder fixed since then is made now.
    platform::makeFolders(m_updateFolder, 0700);
    platform::makeFolders(m_backupFolder, 0700);
    const struct {
        const std::string &folder;
        const char *what;
    } folders[] = {
        {m_folder, "installation folder"}, // the fetched index goes here
        {m_updateFolder, "work folder"},
        {m_backupFolder, "work folder"},
        {m_appFolder, "installation folder"},
    };
    for (const auto &[folder, what] : folders) {
        if (IsWritableFolder(folder))
            continue;
        std::string shown = folder;
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        return QStringLiteral("The %1 \"%2\" can not be written, update can not continue.")
            .arg(QLatin1String(what), QFile::decodeName(QByteArray::fromStdString(shown)));
    }
    return {};
}

void TfrmMain::HTTPGetProgress(int64_t totalSize, int64_t currRead, int64_t readed)
{
    if (m_pages->currentWidget() == m_tabDownload) {
        m_bytesLabel->setText(QStringLiteral("%1 of %2 bytes").arg(qint64(readed)).arg(qint64(totalSize)));
        setBar(m_fileBar, totalSize, readed);
        m_overallBytes += currRead;
        setBar(m_overallBar, m_totalBytes, m_overallBytes);
    } else {
        setBar(m_indexBar, totalSize, readed);
    }
}

void TfrmMain::HTTPGetDoneFile()
{
    if (m_wizardState == TWizardState::FetchingIndex) {
        setHourglass(false);
        CompareFileLists();
    } else if (m_wizardState == TWizardState::Downloading) {
        const UpdateFileRecord &file = m_filesToUpdate[static_cast<size_t>(m_fileIndex)];
        if (!isDownloaded(m_updateFolder + file.Name, file.Size)) {
            failDownload();
            return;
        }
        addLog(IndexText(file.Name) + QStringLiteral(" successfully downloaded"));
        DownloadNext();
    }
}

void TfrmMain::HTTPGetError()
{
    if (m_wizardState == TWizardState::FetchingIndex) {
        setHourglass(false);
        failIndex();
    } else if (m_wizardState == TWizardState::Downloading) {
        failDownload();
    }
}

void TfrmMain::failIndex()
{
    m_fetchStatus->setText(QStringLiteral("Failed to retrieve update information"));
    inform(WizardPrompt::Kind::Information, QStringLiteral("Unable to retrieve update information from server."));
    m_wizardState = TWizardState::Idle;
    showPage(m_tab1);
}

void TfrmMain::CompareFileLists()
{
    TStreamIniFile remote;
    if (LoadIndexFile(m_remoteIndexPath, remote))
        ReadFileList(remote, m_remoteFiles);
    else
        m_remoteFiles.clear();
    // An index lists at least one file. A body without one (an error page sent with
    // status 200, garbage) could not be read, which is not the same as nothing new.
    if (m_remoteFiles.empty()) {
        failIndex();
        return;
    }
    m_changeLog = remote.ReadString(kGeneralSection, "change_log", "");
    // Only a web page goes to the desktop's opener; a local file or command never does.
    m_changeLogButton->setEnabled(isWebLink(m_changeLog));
    m_filesToUpdate = FindChangedFiles(m_localFiles, m_remoteFiles);
    if (m_filesToUpdate.empty()) {
        showPage(m_tab4);
        m_finishTag = 1;
        setFinishButton();
        return;
    }
    m_fileView->clear();
    for (const UpdateFileRecord &file : m_filesToUpdate)
        m_fileView->addTopLevelItem(new QTreeWidgetItem({IndexText(file.Name), IndexText(file.Size), QString()}));
    showPage(m_tab3);
}

void TfrmMain::btn_installClick()
{
    if (m_pages->currentWidget() != m_tab3 || m_http->Busy())
        return;
    int64_t total = 0;
    for (const UpdateFileRecord &file : m_filesToUpdate) {
        const std::optional<int64_t> size = ParseSizeText(file.Size);
        if (!size) {
            inform(WizardPrompt::Kind::Error,
                   QStringLiteral("'%1' is not a valid integer value").arg(IndexText(file.Size)));
            return;
        }
        if (*size > 0)
            total = total > INT64_MAX - *size ? INT64_MAX : total + *size;
    }
    m_wizardState = TWizardState::InstallPressed;
    m_totalBytes = total;
    m_overallBytes = 0;
    setBar(m_overallBar, m_totalBytes, 0);
    DownloadNext();
}

void TfrmMain::DownloadNext()
{
    if (m_wizardState == TWizardState::InstallPressed) {
        m_fileIndex = -1;
        showPage(m_tabDownload);
        m_wizardState = TWizardState::Downloading;
    }
    if (m_fileIndex + 1 >= static_cast<int>(m_filesToUpdate.size())) {
        InstallUpdates();
        return;
    }
    ++m_fileIndex;
    const UpdateFileRecord &file = m_filesToUpdate[static_cast<size_t>(m_fileIndex)];
    m_downloadStatus->setText(QStringLiteral("Downloading update (%1 of %2)")
                                  .arg(m_fileIndex + 1)
                                  .arg(static_cast<int>(m_filesToUpdate.size())));
    setHourglass(true);
    resetBar(m_fileBar);
    m_bytesLabel->clear();
    // A name from the server becomes a path only when it names one file in the
    // application folder that is none of the wizard's own. Only a positive listed size
    // tells a whole file from a cut or empty one; without one nothing is fetched.
    const std::optional<int64_t> size = ParseSizeText(file.Size);
    if (!IsInstallableName(file.Name, m_remoteFiles, m_ownFileName) || !size || *size <= 0) {
        failDownload();
        return;
    }
    m_http->SetURL(m_baseUrl + UrlPathSegment(file.Name));
    m_http->SetFileName(m_updateFolder + file.Name);
    m_http->SetExpectedSize(*size);
    m_http->SetMaxSize(0);
    m_http->GetFile();
}

void TfrmMain::failDownload()
{
    m_wizardState = TWizardState::DownloadFailed;
    const size_t failed = static_cast<size_t>(m_fileIndex);
    addLog(QStringLiteral("Failed to download \"%1\"").arg(IndexText(m_filesToUpdate[failed].Name)));
    for (size_t i = failed + 1; i < m_filesToUpdate.size(); ++i)
        addLog(QStringLiteral("Ignored file \"%1\"").arg(IndexText(m_filesToUpdate[i].Name)));
    ShowResult();
}
