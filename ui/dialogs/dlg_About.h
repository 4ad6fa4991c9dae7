#pragma once
// TAbout: the about box with the branding's picture and layout, the program's name and
// version, and links to the service's web site and its customer agreement. Branding
// texts are shown as plain text; the links open only http and https pages.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TLangMod;
class TObjResManager;

class TAbout : public QDialog {
    Q_OBJECT
public:
    TAbout(TLangMod &lang, const QString &appName, QWidget *parent = nullptr);

    // Lays the box out by the branding and shows it (non-modal); it frees itself when it
    // closes, which it also does when it loses the focus.
    void Start(const QString &webBase, const TObjResManager *resources);

    QString WebAddress() const { return m_webBase; }
    // The web base and "eula.php" with exactly one "/" between them.
    QString EulaAddress() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *addLabel(const char *name, const QString &text);

    TLangMod &m_lang;
    QString m_webBase;
    bool m_wasActive = false;

    QLabel *Image1;
    QLabel *lbl_ver;
    QLabel *lbl_build;
    QLabel *lbl_info;
    QLabel *lbl_web;
    QLabel *lbl_eula;
    QLabel *lbl_cp;
    QPushButton *btn_ok;
};
