#pragma once
// TfrmVCard: the telephone numbers of a vCard handed to the client; "Dial..." asks the
// main window to dial the chosen one (event 62). It frees itself when closed.
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TObjvCard;

class TfrmVCard : public QDialog {
    Q_OBJECT
public:
    TfrmVCard(const TLangMod &lang, TObjEventQue &queue, QWidget *parent = nullptr);
    ~TfrmVCard() override;

    // Copies the card's name and numbers; the card may go away afterwards.
    void Start(const TObjvCard &card);
    std::function<void()> OnClosed;

    QTreeWidget *NumberView() const { return NrView; }
    QPushButton *DialButton() const { return btn_dial; }
    QString ShownName() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape and close both end here, so the clean-up runs once either way.
    void done(int result) override;

private:
    void applyTexts();
    void finish();
    void btn_dialClick();

    const TLangMod &m_lang;
    TObjEventQue &m_queue;
    DialogListener m_listener;
    bool m_closed = false;
    QLabel *lbl_nm;
    QLabel *lbl_choose;
    QTreeWidget *NrView;
    QPushButton *btn_dial;
    QPushButton *btn_cancel;
};
