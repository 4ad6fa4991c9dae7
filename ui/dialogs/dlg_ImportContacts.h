#pragma once
// TfrmImportContacts: the wizard that copies contacts from an address-book file (vCard)
// and Opera's "contacts.adr" into the server-stored phonebook. It finds the sources, has
// them read by a TScanThread, drops contacts the phonebook already holds, uploads the
// ticked ones as new entries and lists the result. The dialog frees itself when closed.
#include "contacts/phonebook/ObjPhonebook.h"
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TObjTransExec;
class TScanThread;
class TransSender;
namespace platform {
class Registry;
}

// Where the two sources are. The address-book file is the user's choice, kept in the
// registry value the detection reads; Opera's file is found in its usual places.
class ImportSources {
public:
    virtual ~ImportSources() = default;
    // Empty when no existing regular file is known.
    virtual std::string addressBookFile() = 0;
    virtual void setAddressBookFile(const std::string &path) = 0;
    virtual std::string operaFile() = 0;
};

class RegistryImportSources : public ImportSources {
public:
    static constexpr const char *kWabFileKey = "Software\\Microsoft\\Wab\\WAB4\\Wab File Name";

    explicit RegistryImportSources(platform::Registry &registry) : m_registry(registry) {}
    std::string addressBookFile() override;
    void setAddressBookFile(const std::string &path) override;
    // "~/.opera/contacts.adr", else "Opera/Opera/profile/contacts.adr" in the config folder.
    std::string operaFile() override;

private:
    platform::Registry &m_registry;
};

class TfrmImportContacts : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogKind = 21;

    TfrmImportContacts(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TransSender &hub,
                       TObjTransExec &trans, TObjPhonebook &phonebook, ImportSources &sources,
                       QWidget *parent = nullptr);
    ~TfrmImportContacts() override;

    // Registers the listener "DLG_IMPORTCONTACTS" and shows the dialog.
    void Start();
    // Runs when the dialog closes, for the main window's registry.
    std::function<void()> OnClosed;
    // The breather of the scan thread after each record.
    void SetScanPause(std::chrono::milliseconds pause) { m_scanPause = pause; }

    // For tests and the wiring: the parts a user acts on.
    QPushButton *NextButton() const { return btn_next; }
    QPushButton *ChooseButton() const { return btn_choose; }
    QCheckBox *AddressBookBox() const { return cb_addressBook; }
    QCheckBox *OperaBox() const { return cb_opera; }
    QStackedWidget *Pages() const { return PageControl; }
    QTreeWidget *ContactView() const { return contactView; }
    QWidget *Tab1Page() const { return Tab1; }
    QWidget *Tab2Page() const { return Tab2; }
    QWidget *Tab3Page() const { return Tab3; }
    QWidget *ProgressPage() const { return TabProgress; }
    bool IsScanning() const { return m_scan != nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape and close both end here, so the clean-up runs once either way.
    void done(int result) override;

private:
    void applyTexts();
    void finish();
    struct PendingUpload {
        int32_t requestId;
        WCntRec record;
    };
    void detectSources();
    void updateNextButton();
    void btn_chooseClick();
    void btn_nextClick();
    void startScan();
    void startUpload();
    void onRecordFound(const WCntRec &record);
    void onScanEnded(int total);
    void onEvent(const TObjEvent &event);
    void onUploadReply(const TObjEvent &event);
    void addRow(const WCntRec &record, bool checkable, const QString &suffix = {});
    void stopScan();

    TLangMod &m_lang;
    PromptService &m_prompt;
    TObjEventQue &m_queue;
    TransSender &m_hub;
    TObjTransExec &m_trans;
    TObjPhonebook &m_phonebook;
    ImportSources &m_sources;
    DialogListener m_listener;
    std::chrono::milliseconds m_scanPause{10};
    std::string m_addressBookPath;
    std::string m_operaPath;
    std::unique_ptr<TScanThread> m_scan;
    std::vector<WCntRec> m_rows; // copies: the list never points into the phonebook
    std::vector<PendingUpload> m_pending;
    bool m_uploading = false;
    bool m_closed = false;

    QStackedWidget *PageControl;
    QWidget *Tab1;
    QWidget *Tab2;
    QWidget *Tab3;
    QWidget *TabProgress;
    QLabel *lbl_intro;
    QLabel *lbl_found;
    QCheckBox *cb_addressBook;
    QPushButton *btn_choose;
    QCheckBox *cb_opera;
    QLabel *lbl_page2;
    int m_foundCount = -1; // the new contacts the scan found; -1 once uploading
    bool m_uploadStarted = false;
    QTreeWidget *contactView;
    QPushButton *btn_selectAll;
    QPushButton *btn_deSelectAll;
    QLabel *lbl_noContacts;
    QLabel *lbl_progress;
    QProgressBar *progBar;
    QPushButton *btn_next;
    QPushButton *btn_close;
};
