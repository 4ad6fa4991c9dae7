#pragma once
// TfrmAcceptFile: asks the receiving user whether to take an offered file and where to
// save it. Closing it with the window's own button answers nothing, so the offer stays
// open.

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class PromptService;
class TLangMod;

class TfrmAcceptFile : public QDialog {
    Q_OBJECT
public:
    // Its kind in the main window's dialog registry, with the transfer id as the id.
    static constexpr int kDialogKind = 22;

    TfrmAcceptFile(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);

    int32_t TransID = 0;
    // Fills and shows the dialog without blocking; it flashes when not active. fileName
    // is a plain name (the offered one, made safe).
    void Start(const QString &remoteUser, const QString &saveFolder, const QString &fileName);
    QString SaveFolder() const { return m_folder; }
    // The offered name in full; the label may show it shortened.
    QString OfferedName() const { return m_fileName; }

    void btn_SaveClick();
    void CancelClick();

    QLabel &RemoteUserLabel() const { return *lbl_remoteUser; }
    QLabel &FilenameLabel() const { return *lbl_Filename; }

signals:
    void fileAccepted(int32_t transId, const QString &path);
    void fileRejected(int32_t transId);

private:
    void applyTexts();

    TLangMod &m_lang;
    PromptService &m_prompt;
    QString m_folder;
    QString m_fileName;
    QString m_remoteUser;
    QLabel *lbl_remoteUser;
    QLabel *img_FileType;
    QLabel *lbl_Filename;
    QPushButton *btn_Save;
    QPushButton *Cancel;
};
