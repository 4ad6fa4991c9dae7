#pragma once
// TChatTopic: the small dialog that sets a chat's topic (at most 40 characters). Enter
// in the field means OK.

#include <QDialog>
#include <QString>

class QLineEdit;

class TChatTopic : public QDialog {
    Q_OBJECT
public:
    TChatTopic(int language, QWidget *owner);
    // Modal (RunModal; made on the heap, as a chat window can go under it). True and the
    // new text on OK; false on Cancel or when the chat window was taken away meanwhile.
    bool EditTopic(QString &topic);
    QLineEdit &Edit() { return *m_edit; }

private:
    QLineEdit *m_edit;
};
