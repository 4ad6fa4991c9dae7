#pragma once
// TAddWContact: edits one phonebook entry on six tabs (new, edit by entry id, read-only
// view, or new from a vCard), links it to a contact-list user and a local photo, and
// stores it on the server before the local phonebook changes. It frees itself when closed.
#include "contacts/phonebook/ObjPhonebook.h"
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TObjvCard;
class TransSender;

class TAddWContact : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogKind = 9;
    // A photo is taken while its size in whole KiB is at most this.
    static constexpr qint64 kMaxPhotoKiB = 50;

    TAddWContact(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TransSender &hub, TObjPhonebook &phonebook,
                 const ContactDirectory &contacts, QWidget *parent = nullptr);
    ~TAddWContact() override;

    void StartNew();
    void StartEdit(int32_t entryId);
    void StartView(const WCntRec &record, int32_t entryId);
    void StartFromVCard(const TObjvCard &card);

    int32_t ShownEntryId() const { return m_entryId; }
    bool IsEditMode() const { return m_edit; }
    bool IsViewMode() const { return m_view; }
    bool IsBusy() const { return m_busy; }
    int32_t RequestId() const { return m_requestId; }
    std::function<void()> OnClosed;

    // The link a summary label or "Visit..." opens for a text: http and https as given, a
    // bare host with "http://", an e-mail address (when allowed) as mailto; empty when
    // the text is no such link.
    static std::string LinkTarget(const std::string &text, bool allowMailto);
    static bool PhotoSizeAccepted(qint64 bytes) { return bytes / 1024 <= kMaxPhotoKiB; }

    // The editors by their object names, for the wiring and tests.
    QLineEdit *Edit(const char *name) const;
    QPlainTextEdit *Memo(const char *name) const;
    QComboBox *UserList() const { return edt_zelvo_user; }
    QTabWidget *Pages() const { return PageControl; }
    QPushButton *OkButton() const { return btn_ok; }
    QPushButton *PhotoButton() const { return btn_open_photo; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape and close both end here, so the clean-up runs once either way.
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void finish();
    void setUp(int32_t entryId, const WCntRec *record, const TObjvCard *card);
    void fillFrom(const WCntRec &record);
    WCntRec buildRecord() const;
    void composeDisplay();
    void refreshSummary();
    bool validate();
    void onTabChanged(int index);
    void btn_okClick();
    void btn_open_photoClick();
    void openLinkOf(const QString &text, bool allowMailto);
    void setBusy(bool busy);
    void onEvent(const TObjEvent &event);

    TLangMod &m_lang;
    PromptService &m_prompt;
    TObjEventQue &m_queue;
    TransSender &m_hub;
    TObjPhonebook &m_phonebook;
    const ContactDirectory &m_contacts;
    DialogListener m_listener;
    bool m_edit = false;
    bool m_view = false;
    bool m_busy = false;
    bool m_displayTyped = false;
    bool m_closed = false;
    bool m_revertingTab = false;
    int m_currentTab = 0;
    int32_t m_entryId = -1;
    int32_t m_requestId = -1;
    WCntRec m_record; // a copy: the phonebook may reload while the dialog is open

    QTabWidget *PageControl;
    std::map<std::string, QLineEdit *> m_edits;
    std::map<std::string, QPlainTextEdit *> m_memos;
    std::map<std::string, QLabel *> m_summary;
    QComboBox *edt_zelvo_user;
    QLabel *img_prev_photo;
    QPushButton *btn_open_photo;
    QLabel *lbl_maxNotes;
    // The one-line explanations in the headers infoBox1..infoBox5 of the first five tabs.
    QLabel *m_infoLines[5] = {};
    QLabel *lbl_maxPhoto;
    QPushButton *btn_visit1;
    QPushButton *btn_visit2;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
};
