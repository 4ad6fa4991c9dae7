#pragma once
// TfrmUserSearch: finds users of the service by user name, with a match type, an age
// band, a gender and an online-only option, and lists up to 100 of them. A row opens the
// user's profile (double click), a chat (Ctrl and click) or the main window's user menu
// (right click). Its replies are told apart by the request id it sent.

#include "contacts/list/ObjSearchRes.h"
#include "core/runtime/Scheduler.h"
#include "ui/dialogs/DialogListener.h"
#include "ui/widgets/ListSort.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class PromptService;
class TLangMod;
class TObjContactList;
class TObjEvent;
class TObjEventQue;
class TransSender;
class UserActions;

class TfrmUserSearch : public QDialog {
    Q_OBJECT
public:
    // The result panel's height: the dialog grows by it while results are shown.
    static constexpr int kResultPanelHeight = 244;
    // Searches are at least this far apart.
    static constexpr int kSearchPauseMs = 1000;

    TfrmUserSearch(TLangMod &lang, PromptService &prompt, UserActions &window, Scheduler &scheduler,
                   QWidget *parent = nullptr);
    ~TfrmUserSearch() override;

    // Registers the listener "DLG_FIND" on queue (the hub's) and shows the dialog; it
    // frees itself when closed. Searches go out through sender; ownUid is the session's
    // own user, whom the rows offer no user menu for. queue and sender must outlive the
    // dialog or close it first (event 60 does, and so ends the session ownUid belongs to).
    void Start(TObjEventQue &queue, TransSender &sender, int32_t ownUid, TObjContactList &contacts);

    // The record of the selected row; none at start and after a new search.
    const std::optional<SRec> &CurrentResult() const { return m_current; }
    int32_t LastRequestId() const { return m_requestId; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the result box's title says.
    enum class ResultTitle { None, Searching, Hits, NoUsers };

    void applyTexts();
    void showResultTitle();
    void FormShow();
    void btn_searchClick();
    void btn_new_searchClick();
    void btn_timerTimer();
    void ServerEvent(const TObjEvent &event);
    void SearchReply(const TObjEvent &event);
    void RefreshPictures();
    void ResultsChange();
    void ResultsDblClick(QTreeWidgetItem *item);
    bool ResultsMouseDown(QMouseEvent *event);
    void ShowResultPanel(bool show);
    std::optional<SRec> recordOf(const QTreeWidgetItem *item) const;

    TLangMod &m_lang;
    PromptService &m_prompt;
    UserActions &m_window;
    TransSender *m_sender = nullptr;
    int32_t m_ownUid = -1;
    QPointer<TObjContactList> m_contacts; // gone with the session
    DialogListener m_listener;
    std::unique_ptr<TObjSearchRes> m_results;
    std::optional<SRec> m_current;
    int32_t m_requestId = -1;
    ListSortState m_sort;
    std::unique_ptr<Scheduler::Timer> btn_timer;
    int m_baseHeight = 0;
    ResultTitle m_resultTitle = ResultTitle::None;
    int m_hits = 0;

    QLabel *lbl_info;
    QLabel *lbl_userName;
    QLabel *lbl_age;
    QLabel *lbl_gender;
    QComboBox *fld_Type;
    QLineEdit *fld_Val;
    QComboBox *fld_Age;
    QComboBox *fld_Gen;
    QCheckBox *chk_online;
    QCheckBox *chk_pic;
    QPushButton *btn_search;
    QPushButton *btn_new_search;
    QWidget *pnl_search_res;
    QGroupBox *resBox;
    QTreeWidget *Results;
    QPushButton *btn_close;
};
