#pragma once
// TfrmCloseNotice: the notice shown when the user closes the main window, saying that
// the program keeps running in the notification area. Its check box turns the notice
// off for good (CLOSENOTICE).

#include <QDialog>

class QCheckBox;
class CloseNoticeSettings;

class TfrmCloseNotice : public QDialog {
    Q_OBJECT
public:
    // language: 1 English, 2 Swedish.
    TfrmCloseNotice(const QString &appName, int language, QWidget *parent = nullptr);

    // Shows the notice modally; "OK" with the check box ticked stores CLOSENOTICE false.
    void Execute(CloseNoticeSettings &settings);

private:
    QCheckBox *hide_mess;
};
