// The update wizard's installation: closing a running client, moving the installed files
// aside, putting the downloaded ones in place, the records of what was installed, the
// result page, and the clean-up when the window goes. The downloads are in dlg_Main.cpp.
//
// Linux lets a running program's file be replaced, so nothing here would notice a client
// that is still running: the wizard waits until it is gone before it moves anything. A
// stop half-way puts back the originals not yet replaced, so the application is never
// left without some of its files.
#include "updater/dlg_Main.h"

#include "platform/Shell.h"

#include "core/settings/SingleInstance.h"
#include "platform/FileIo.h"
#include "platform/InstanceGuard.h"
#include "updater/UpdateHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kQuitArgument = "zelvo://QUIT_FOR_UPDATE";
// Where a failed update sends the user when the branding names no help page.
constexpr const char *kSupportAddress = "https://www.zelvo.example/support/";

// A file that an installation moves aside: a file or a link, never a folder.
bool isMovableFile(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

std::optional<mode_t> regularFileMode(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st.st_mode & 07777;
}

} // namespace

void TfrmMain::InstallUpdates()
{
    const std::string client = clientPath();
    if (client.empty() || !IsProcessRunning(client, true)) {
        installFiles();
        return;
    }
    setHourglass(false);
    ask(QStringLiteral("To install the updates, your %1 application needs to be closed.\n"
                       "Do you wish to close the application and continue?")
            .arg(appName()),
        [this, client](bool yes) {
            if (!yes) {
                m_wizardState = TWizardState::InstallFailed;
                addLog(QStringLiteral("Update could not continue since %1 was running.").arg(appName()));
                ShowResult();
                return;
            }
            // The client's single-instance listener takes this as a request to quit.
            const std::string socket =
                m_options.handOverSocket.empty() ? platform::handOverSocketPath() : m_options.handOverSocket;
            platform::sendHandOver(socket, {client, kQuitArgument}, kHandOverTimeoutMs);
            setHourglass(true);
            showPage(m_tabUpdate);
            m_clientDeadline = QDeadlineTimer(m_options.clientQuitTimeoutMs);
            m_clientTimer->start();
        });
}

void TfrmMain::waitForClient()
{
    if (!IsProcessRunning(clientPath(), true)) {
        m_clientTimer->stop();
        installFiles();
    } else if (m_clientDeadline.hasExpired()) {
        m_clientTimer->stop();
        m_wizardState = TWizardState::InstallFailed;
        addLog(QStringLiteral("Update could not continue since %1 was running.").arg(appName()));
        ShowResult();
    }
}

void TfrmMain::installFiles()
{
    setHourglass(true);
    m_installing = true;
    if (!BackupFiles())
        m_wizardState = TWizardState::InstallFailed;
    showPage(m_tabUpdate);
    m_installIndex = 0;
    installNext();
}

std::string TfrmMain::destinationOf(const UpdateFileRecord &record) const
{
    // The running wizard is replaced only once it ends.
    if (record.Name == m_ownFileName)
        return m_folder + record.Name + std::string(kNewWizardSuffix);
    return m_appFolder + record.Name;
}

void TfrmMain::installNext()
{
    while (m_installIndex < m_filesToUpdate.size() && m_wizardState != TWizardState::InstallFailed) {
        const UpdateFileRecord &file = m_filesToUpdate[m_installIndex];
        m_fileCopyLabel->setText(QStringLiteral("Updating file \"%1\"...\"").arg(IndexText(file.Name)));
        const std::string target = destinationOf(file);
        // The programs must run; any other file keeps the mode of the one it replaces.
        mode_t mode = 0644;
        if (file.Name == m_info.exeName || file.Name == m_ownFileName)
            mode = 0755;
        else if (const auto old = regularFileMode(target))
            mode = *old;
        else if (const auto saved = regularFileMode(m_backupFolder + file.Name); saved && m_backedUp.count(file.Name))
            mode = *saved;
        if (!moveFileReplacing(m_updateFolder + file.Name, target, mode)) {
            setHourglass(false);
            ask(QStringLiteral("File \"%1\" Could not be updated, please verify that the file is not in use\n"
                               "and that you have sufficient permissions to overwrite the file, Try again?")
                    .arg(IndexText(file.Name)),
                [this, name = file.Name](bool yes) {
                    if (yes) {
                        setHourglass(true);
                        installNext();
                    } else {
                        m_wizardState = TWizardState::InstallFailed;
                        addLog(QStringLiteral("File \"%1\" could not be updated").arg(IndexText(name)));
                        finishInstall();
                    }
                });
            return;
        }
        ++m_installIndex;
        if (!RecordInstalledFile(file))
            m_wizardState = TWizardState::InstallFailed;
    }
    finishInstall();
}

void TfrmMain::finishInstall()
{
    m_installing = false;
    if (m_wizardState == TWizardState::InstallFailed)
        restoreBackups(m_installIndex);
    ShowResult();
}

bool TfrmMain::BackupFiles()
{
    m_backedUp.clear();
    std::vector<std::string> failed;
    for (const UpdateFileRecord &file : m_filesToUpdate) {
        if (file.Name == m_ownFileName || !isMovableFile(m_appFolder + file.Name))
            continue;
        if (moveFileReplacing(m_appFolder + file.Name, m_backupFolder + file.Name))
            m_backedUp.insert(file.Name);
        else
            failed.push_back(file.Name);
    }
    if (failed.empty())
        return true;
    restoreBackups(0);
    for (const std::string &name : failed)
        addLog(QStringLiteral("Could not access local file \"%1\"").arg(IndexText(name)));
    return false;
}

void TfrmMain::restoreBackups(size_t from)
{
    // Only what this installation moved aside goes back; whatever else "~backup" holds
    // from an earlier run stays there.
    for (size_t i = from; i < m_filesToUpdate.size(); ++i) {
        const std::string &name = m_filesToUpdate[i].Name;
        if (m_backedUp.count(name) && moveFileReplacing(m_backupFolder + name, m_appFolder + name))
            m_backedUp.erase(name);
    }
}

bool TfrmMain::RecordInstalledFile(const UpdateFileRecord &record)
{
    AddInstalledFile(m_localIndex, record);
    std::string error;
    if (SaveIndexFile(m_localIndexPath, m_localIndex, &error))
        return true;
    addLog(QStringLiteral("Could not write \"%1\": %2")
               .arg(QString::fromLatin1(kLocalIndexName.data(), static_cast<qsizetype>(kLocalIndexName.size())),
                    QString::fromLocal8Bit(error.c_str())));
    return false;
}

void TfrmMain::ShowResult()
{
    m_clientTimer->stop();
    const QString name = appName();
    if (m_wizardState == TWizardState::DownloadFailed || m_wizardState == TWizardState::InstallFailed) {
        const QString help = m_resources.LinkHelp.isEmpty() || !isWebLink(m_resources.LinkHelp.toStdString())
                                 ? QString::fromLatin1(kSupportAddress)
                                 : m_resources.LinkHelp;
        m_doneHeading->setText(QStringLiteral("Update Failed"));
        m_doneText->setText(QStringLiteral("The %1 Update Wizard could not download or install one or more updated "
                                           "files. Press the \"Finish\" button to close the window and try to run "
                                           "the Update Wizard again. If the problem persists, please contact Zelvo "
                                           "customer support at %2.")
                                .arg(name, help));
    } else {
        m_doneHeading->setText(QStringLiteral("Update Finished"));
        m_doneText->setText(QStringLiteral("All the updated files were successfully downloaded and installed. Your "
                                           "%1 program is now up to date! Press the \"Finish\" button to close the "
                                           "window.")
                                .arg(name));
        for (const UpdateFileRecord &file : m_filesToUpdate)
            addLog(QStringLiteral("File \"%1\" have been successfully updated").arg(IndexText(file.Name)));
        UpdateUninstallLog();
    }
    m_logList->scrollToBottom();
    if (const std::string client = clientPath(); !client.empty() && IsProcessRunning(client, true))
        m_launch->setChecked(false);
    showPage(m_tabDone);
    setHourglass(false);
    m_finishTag = 1;
    setFinishButton();
}

void TfrmMain::UpdateUninstallLog()
{
    const std::string path = m_appFolder + std::string(kUninstallLogName);
    const std::optional<mode_t> mode = regularFileMode(path);
    if (!mode)
        return;
    const std::optional<std::string> text = platform::readFile(path, kMaxIndexBytes);
    if (!text)
        return;
    std::vector<std::string> installed;
    for (const UpdateFileRecord &file : m_filesToUpdate)
        installed.push_back(file.Name == m_ownFileName ? m_folder + file.Name : m_appFolder + file.Name);
    const std::string updated = AddUninstallEntries(*text, installed);
    if (updated != *text)
        platform::writeFileAtomically(path, updated, *mode);
}

void TfrmMain::btn_changeLogClick()
{
    if (isWebLink(m_changeLog))
        OpenDocument(m_changeLog);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_finishTag != 0 || m_exitConfirmed) {
        QWidget::closeEvent(event);
        return;
    }
    // The frame's close button, Alt+F4 and "Exit" all end here: the work under way stops
    // only when the user says so.
    event->ignore();
    if (m_askingExit)
        return;
    m_askingExit = true;
    ask(QStringLiteral("Exit the Update program?"), [this](bool yes) {
        m_askingExit = false;
        if (!yes)
            return;
        m_exitConfirmed = true;
        close();
    });
}

void TfrmMain::btn_finishClick()
{
    if (m_finishTag == 0) {
        close();
        return;
    }
    // Also from "No updates were found", where the box stays ticked: a running client
    // takes the start as a second one and just comes to the front.
    if (const std::string client = clientPath(); m_launch->isChecked() && !client.empty())
        platform::startProgram(client, {}, m_appFolder);
    close();
}

void TfrmMain::CleanupWorkFolders()
{
    // Closed while a question about a file was open: what was not replaced goes back.
    if (m_installing) {
        m_installing = false;
        m_wizardState = TWizardState::InstallFailed;
        restoreBackups(m_installIndex);
    }
    // After a failed installation "~backup" keeps the originals of the files that were
    // replaced; it goes only when that left it empty.
    if (m_wizardState == TWizardState::InstallFailed)
        ::rmdir(m_backupFolder.c_str());
    else
        ClearDir(m_backupFolder, true);
    ClearDir(m_updateFolder, true);
    ::unlink(m_remoteIndexPath.c_str());
}

void TfrmMain::replaceWizard()
{
    if (m_ownFileName.empty())
        return;
    const std::string fresh = m_folder + m_ownFileName + std::string(kNewWizardSuffix);
    struct stat st {};
    if (::lstat(fresh.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A rename: the old program's file goes away whole, even while it runs.
    moveFileReplacing(fresh, m_folder + m_ownFileName, 0755);
}
