#pragma once
// TZelvoChatSession: the participant list on the right of a chat window: a scroll box of
// TZelvoUserPanel rows, one per UID, top to bottom in the order of adding, with at most
// one selected row. The chat window adds, removes and updates rows by UID.

#include <QPixmap>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <vector>

class QVBoxLayout;
class TZelvoUserPanel;

class TZelvoChatSession : public QScrollArea {
    Q_OBJECT
public:
    explicit TZelvoChatSession(QWidget *parent = nullptr);
    ~TZelvoChatSession() override;

    // The pictures the rows show for their status.
    void SetStatusImages(std::vector<QPixmap> images) { m_statusImages = std::move(images); }
    QPixmap GetStatusImage(int index) const;
    // The mark a typing user's row shows ("Typing..." until set), in the window's language.
    const QString &TypingText() const { return m_typingText; }
    void SetTypingText(const QString &text);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool hide);

    // False when the uid has a row already.
    bool AddUser(int32_t uid, int32_t age, int32_t gender, int32_t status, const QString &userName);
    bool RemoveUser(int32_t uid);
    bool HasUser(int32_t uid) const { return FindPanel(uid) != nullptr; }
    TZelvoUserPanel *FindPanel(int32_t uid) const;
    QString GetUsername(int32_t uid) const;
    void SetUserStatus(int32_t uid, int32_t status);
    void SetUserTyping(int32_t uid, bool typing);
    void Select(int32_t uid);
    TZelvoUserPanel *SelectedPanel() const { return m_selected; }
    const std::vector<TZelvoUserPanel *> &Rows() const { return m_rows; }
    void Clear();

private:
    QWidget *m_box;
    QVBoxLayout *m_layout;
    std::vector<TZelvoUserPanel *> m_rows;
    std::vector<QPixmap> m_statusImages;
    TZelvoUserPanel *m_selected = nullptr;
    bool m_hideSelection = false;
    QString m_typingText = QStringLiteral("Typing...");
};
