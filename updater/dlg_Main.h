#pragma once
// TfrmMain, the update wizard's one window: it compares the local update index with the
// one on the chosen update server, downloads the changed files into "~update", asks a
// running client to quit, moves the installed files into "~backup", puts the new ones in
// place, records them in "update.idx" and "uninstall.log", and can start the client
// again. Its pages are switched by code. Downloads run in THTTPGet; file and index rules
// live in UpdateIndex.h and UpdateHelpers.h; questions go through a WizardPrompt.

#include "core/brand/ObjResManager.h"
#include "core/text/StreamIniFile.h"
#include "updater/UpdateIndex.h"
#include "updater/WizardPrompt.h"

#include <QDeadlineTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class THTTPGet;

// The wizard's own title, for its message boxes and the program.
extern const QString kWizardTitle;

// Where the wizard is in its work; the values are the ones its flow is described by.
enum class TWizardState : uint8_t {
    Idle = 0,           // server page
    FetchingIndex = 1,  // fetching the remote index
    InstallPressed = 2, // "Install Updates" pressed
    Downloading = 3,    // downloading files (and installing them)
    DownloadFailed = 5,
    InstallFailed = 7, // installation failed or was refused
};

struct WizardOptions {
    std::string folder;              // the wizard's folder W, trailing "/"; empty: the program folder
    std::string ownFileName;         // the wizard's executable's name; empty: the running program's
    WizardPrompt *prompt = nullptr;  // not owned; null: message boxes over the window
    std::string handOverSocket;      // where the running client listens; empty: its usual place
    int clientQuitTimeoutMs = 10000; // how long a client asked to quit may take
};

class TfrmMain : public QWidget {
public:
    explicit TfrmMain(WizardOptions options = {}, QWidget *parent = nullptr);
    // Cleans up the work folders and puts a new copy of the wizard in place.
    ~TfrmMain() override;

    // The error text that keeps the wizard from starting in folder, or empty.
    static QString StartProblem(const std::string &folder);

    // Reads the branding archive and shows its "update_box.png" as the banner.
    void LoadResources(const std::string &path);

    TWizardState WizardState() const { return m_wizardState; }
    const std::vector<UpdateFileRecord> &FilesToUpdate() const { return m_filesToUpdate; }
    // The application folder A, trailing "/", once the settings are read.
    const std::string &AppFolder() const { return m_appFolder; }

protected:
    void showEvent(QShowEvent *event) override;
    // While the button reads "Exit", closing the window asks first, as the button does.
    void closeEvent(QCloseEvent *event) override;

private:
    void createWidgets();
    QWidget *addPage(const char *name, QLabel **heading, QLabel **text);
    void showPage(QWidget *page);
    void setFinishButton();
    void setHourglass(bool on);
    void ask(const QString &text, std::function<void(bool yes)> then);
    void inform(WizardPrompt::Kind kind, const QString &text);
    void addLog(const QString &line);
    QString appName() const;
    // A + exename, the client's program; empty when the index names none.
    std::string clientPath() const;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ReadSettings();
    void ApplyTexts();
    void ServerViewChange();
    void btn_checkUpdatesClick();
    void btn_installClick();
    void btn_changeLogClick();
    void btn_finishClick();
    void HTTPGetProgress(int64_t totalSize, int64_t currRead, int64_t readed);
    void HTTPGetDoneFile();
    void HTTPGetError();

    void failIndex();
    // The text that says which folder of the update cannot be written, or empty.
    QString unwritableFolderProblem();
    void CompareFileLists();
    void DownloadNext();
    void failDownload();
    void InstallUpdates();
    void waitForClient();
    void installFiles();
    void installNext();
    void finishInstall();
    bool BackupFiles();
    void restoreBackups(size_t from);
    std::string destinationOf(const UpdateFileRecord &record) const;
    bool RecordInstalledFile(const UpdateFileRecord &record);
    void ShowResult();
    void UpdateUninstallLog();
    void CleanupWorkFolders();
    void replaceWizard();

    WizardOptions m_options;
    std::unique_ptr<WizardPrompt> m_ownPrompt;
    WizardPrompt *m_prompt = nullptr;
    std::unique_ptr<THTTPGet> m_http;
    TObjResManager m_resources{WizardResLayout()};

    // Paths; folders end with "/".
    std::string m_folder;
    std::string m_ownFileName;
    std::string m_localIndexPath;
    std::string m_remoteIndexPath;
    std::string m_updateFolder;
    std::string m_backupFolder;
    std::string m_appFolder;

    TStreamIniFile m_localIndex;
    UpdateGeneralInfo m_info;
    std::string m_changeLog;
    std::string m_baseUrl;
    std::vector<UpdateServerRecord> m_servers;
    std::vector<UpdateFileRecord> m_localFiles;
    std::vector<UpdateFileRecord> m_remoteFiles;
    std::vector<UpdateFileRecord> m_filesToUpdate;

    TWizardState m_wizardState = TWizardState::Idle;
    int m_fileIndex = -1;
    int64_t m_totalBytes = 0;
    int64_t m_overallBytes = 0;
    size_t m_installIndex = 0;
    bool m_installing = false;        // files are being moved; a window closed meanwhile puts them back
    std::set<std::string> m_backedUp; // names moved into "~backup" by this installation
    bool m_shown = false;
    bool m_hourglass = false;
    int m_finishTag = 0;          // 0: the button reads "Exit", 1: "Finish"
    bool m_askingExit = false;    // "Exit the Update program?" is open
    bool m_exitConfirmed = false; // answered Yes: the window may close
    QTimer *m_clientTimer = nullptr;
    QDeadlineTimer m_clientDeadline;

    // Object names of the widgets are the ones tests look for ("Tab1", "ServerView", ...).
    QStackedWidget *m_pages = nullptr;
    QWidget *m_tab1 = nullptr;
    QWidget *m_tab2 = nullptr;
    QWidget *m_tab3 = nullptr;
    QWidget *m_tab4 = nullptr;
    QWidget *m_tabDownload = nullptr;
    QWidget *m_tabUpdate = nullptr;
    QWidget *m_tabDone = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_welcomeHeading = nullptr;
    QLabel *m_welcomeText = nullptr;
    QLabel *m_lookingHeading = nullptr;
    QLabel *m_lookingText = nullptr;
    QLabel *m_foundHeading = nullptr;
    QLabel *m_foundText = nullptr;
    QLabel *m_noneHeading = nullptr;
    QLabel *m_noneText = nullptr;
    QLabel *m_downloadHeading = nullptr;
    QLabel *m_downloadText = nullptr;
    QLabel *m_installHeading = nullptr;
    QLabel *m_installText = nullptr;
    QLabel *m_doneHeading = nullptr;
    QLabel *m_doneText = nullptr;
    QTreeWidget *m_serverView = nullptr;
    QPushButton *m_checkUpdates = nullptr;
    QLabel *m_fetchStatus = nullptr;
    QProgressBar *m_indexBar = nullptr;
    QTreeWidget *m_fileView = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_changeLogButton = nullptr;
    QLabel *m_downloadStatus = nullptr;
    QLabel *m_bytesLabel = nullptr;
    QProgressBar *m_fileBar = nullptr;
    QLabel *m_overallLabel = nullptr;
    QProgressBar *m_overallBar = nullptr;
    QLabel *m_fileCopyLabel = nullptr;
    QListWidget *m_logList = nullptr;
    QCheckBox *m_launch = nullptr;
    QPushButton *m_finish = nullptr;
};
