#pragma once
// TfrmAddRSSChannel: the dialog in which the user types a feed address. It takes the
// address only once the web server answered it with 200 or 302; the check runs off the
// main thread, so the dialog stays responsive, and a failed check keeps it open.

#include "core/runtime/WorkerThread.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TLangMod;
namespace platform {
class HttpClient;
}

class TfrmAddRSSChannel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCheckTimeoutMs = 10000;

    explicit TfrmAddRSSChannel(TLangMod &lang, QWidget *parent = nullptr);
    ~TfrmAddRSSChannel() override;

    // Shows the dialog modally; true when it closed with an accepted address.
    bool ExecuteDialog();
    // The accepted address, as typed.
    const QString &URL() const { return m_url; }

    // Asks the web server for the address ("http://" in front when it names no scheme)
    // with the agent "InetURL:/1.0"; true for a final 200 or 302 within 10 s. Blocks:
    // any thread but the main one.
    static bool CheckFeedUrl(const std::string &text, platform::HttpClient &client);

    void btn_okClick();

private:
    void CheckDone(bool valid);

    QLineEdit *edt_url;
    QPushButton *btn_ok;
    QString m_url;
    std::shared_ptr<platform::HttpClient> m_client;
    WorkerThread m_worker; // last: stopped before the rest goes
};
