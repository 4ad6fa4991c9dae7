#pragma once
// TZelvoUserPanel: one row of a chat window's participant list: a status picture, the
// user name in bold, a "Typing..." mark and a gradient background (grey, warm while the
// user types), with a dotted frame while selected. The row takes the focus from the Tab
// key or a mouse press and then tells its list (OnSelected).

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class TZelvoChatSession;

class TZelvoUserPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    TZelvoUserPanel(TZelvoChatSession &list, QWidget *parent);

    bool Selected() const { return m_selected; }
    void SetSelected(bool selected);
    bool Typing() const { return m_typing; }
    void SetTyping(bool typing);
    int32_t UID = -1;
    int32_t Age = -1;
    int32_t Gender = -1;
    int32_t Status() const { return m_status; }
    void SetStatus(int32_t status);
    const QString &Username() const { return m_username; }
    void SetUsername(const QString &name);
    // The picture shown for the status (null when none).
    QPixmap StatImg() const;
    QString TypingText() const;
    // Shows the list's typing mark while the user types (the mark's text changed).
    void ShowTypingText();
    std::function<void(int32_t uid)> OnSelected;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TZelvoChatSession &m_list;
    bool m_selected = false;
    bool m_typing = false;
    int32_t m_status = -1;
    QString m_username;
    QLabel *m_picture;
    QLabel *m_name;
    QLabel *m_typingLabel;
};

// The row's background into image: 256 bands from top to bottom between the two colours
// (red in the low byte), the raised bevel and, when selected, the dotted frame.
void PaintUserPanel(QImage &image, bool typing, bool selected);
