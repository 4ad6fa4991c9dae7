#pragma once
// TfrmZelvoToday: the service's "today" page. There is no browser inside the client: the
// page is fetched off the main thread and shown as plain text in a read-only view, which
// runs no script and loads nothing, with a button that opens the page in the browser.

#include "core/runtime/WorkerThread.h"
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TLangMod;
class TObjEventQue;
class TodayPageSettings;
namespace platform {
class HttpClient;
}

// The readable text of an HTML page: scripts, styles and every tag dropped, block ends
// made line breaks, the common entities decoded, blank runs collapsed.
QString TodayPageText(std::string_view html);

class TfrmZelvoToday : public QDialog {
    Q_OBJECT
public:
    // The most of a page that is read.
    static constexpr int64_t kMaxPageBytes = 512 * 1024;

    TfrmZelvoToday(TLangMod &lang, QWidget *parent = nullptr);
    ~TfrmZelvoToday() override;

    // Shows the dialog (non-modal), registers the listener "DLG_ZELVOTODAY" on queue (the
    // hub's) and starts fetching address; the dialog frees itself when closed.
    void Start(TObjEventQue &queue, TodayPageSettings &settings, const QString &address);

    const QString &Address() const { return m_address; }
    // The page's text has been shown (or the failure text).
    bool Loaded() const { return m_loaded; }

    void btn_okClick();

private:
    void applyTexts();
    void PageFetched(bool ok, const std::string &body);

    TLangMod &m_lang;
    TodayPageSettings *m_settings = nullptr;
    DialogListener m_listener;
    QString m_address;
    bool m_failed = false; // the page could not be had
    bool m_loaded = false;
    // Aborted first when the dialog goes, so that the worker ends at once.
    std::shared_ptr<platform::HttpClient> m_http;
    WorkerThread m_worker;

    QPlainTextEdit *WebBrowser;
    QPushButton *btn_open;
    QCheckBox *chk_noshow;
    QPushButton *btn_ok;
};
