#pragma once
// TLoginPage: the "Login" tab of the offline view: the logo, the progress label and the
// button that logs in or, while an attempt or the reconnect countdown runs, cancels it.
// It keeps which of the two the button does (its Tag: 1 log in, 2 cancel) and reports a
// press as loginClicked or cancelClicked; what follows (the login dialog, the hub, the
// countdown) is the window's.
//
// Needs: the language module outlives it. Main thread only.

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class TArtPanel;
class TLangMod;

class TLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit TLoginPage(TLangMod &lang, QWidget *parent = nullptr);

    // Mode 0: the progress label is cleared and the button logs in (Tag 1); mode 1: the
    // button cancels (Tag 2).
    void SetLoginButton(int mode);
    int LoginTag() const { return m_loginTag; }
    // The button's caption in the active language (a language change).
    void RefreshTexts();

    void SetProgressText(const QString &text);
    void ClearProgress();
    QString ProgressText() const;
    // A step of the reconnect countdown: "info_reconn_timer" with the seconds left.
    void ShowCountdown(int seconds);

    // The branding's logo above the progress label.
    void SetLogo(const QImage &logo);
    // The page's background, which the branding colours as the other pages'.
    TArtPanel &Panel() { return *pnl_tabLogin; }

signals:
    void loginClicked();
    void cancelClicked();

private:
    void btn_loginClick();

    TLangMod &m_lang;
    TArtPanel *pnl_tabLogin = nullptr;
    QLabel *Animate = nullptr;
    QLabel *lbl_comProgress = nullptr;
    QPushButton *btn_login = nullptr;
    int m_loginTag = 1;
};
