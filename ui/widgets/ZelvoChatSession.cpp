// The chat window's participant list; see ZelvoChatSession.h.
#include "ui/widgets/ZelvoChatSession.h"

#include "ui/widgets/ZelvoUserPanel.h"

#include <QVBoxLayout>

#include <algorithm>

// Rows live in m_box's layout, which ends in a stretch so that rows pack at the top. Because the
// widget is resizable, the box follows the viewport's width, and horizontal scrolling stays off.
TZelvoChatSession::TZelvoChatSession(QWidget *parent) : QScrollArea(parent)
{
    m_box = new QWidget;
    m_layout = new QVBoxLayout(m_box);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_box);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Rows are deleted here, through Clear, before Qt deletes the box that parents them.
TZelvoChatSession::~TZelvoChatSession() { Clear(); }

QPixmap TZelvoChatSession::GetStatusImage(int index) const
{
    // An index outside the list gives a null pixmap, for example status -1 or any status before
    // images are set.
    if (index < 0 || static_cast<size_t>(index) >= m_statusImages.size())
        return {};
    return m_statusImages[static_cast<size_t>(index)];
}

bool TZelvoChatSession::AddUser(int32_t uid, int32_t age, int32_t gender, int32_t status, const QString &userName)
{
    // A duplicate UID is rejected before any row is built.
    if (HasUser(uid))
        return false;
    auto *row = new TZelvoUserPanel(*this, m_box);
    row->UID = uid;
    row->Age = age;
    row->Gender = gender;
    row->SetStatus(status);
    row->SetUsername(userName);
    // Below every row, above the stretch.
    m_layout->insertWidget(static_cast<int>(m_rows.size()), row);
    // A row that takes the focus reports its UID here, and the list then marks only that row.
    row->OnSelected = [this](int32_t selected) { Select(selected); };
    row->show();
    m_rows.push_back(row);
    return true;
}

bool TZelvoChatSession::RemoveUser(int32_t uid)
{
    TZelvoUserPanel *row = FindPanel(uid);
    if (!row)
        return false;
    // The selection is dropped before deleting, so m_selected never points at a freed row.
    if (m_selected == row)
        m_selected = nullptr;
    m_rows.erase(std::find(m_rows.begin(), m_rows.end(), row));
    delete row;
    return true;
}

TZelvoUserPanel *TZelvoChatSession::FindPanel(int32_t uid) const
{
    // This is a linear scan. AddUser rejects duplicates, so at most one row matches.
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [uid](TZelvoUserPanel *row) { return row->UID == uid; });
    return it == m_rows.end() ? nullptr : *it;
}

QString TZelvoChatSession::GetUsername(int32_t uid) const
{
    const TZelvoUserPanel *row = FindPanel(uid);
    return row ? row->Username() : QString();
}

void TZelvoChatSession::SetUserStatus(int32_t uid, int32_t status)
{
    if (TZelvoUserPanel *row = FindPanel(uid))
        row->SetStatus(status);
}

void TZelvoChatSession::SetUserTyping(int32_t uid, bool typing)
{
    if (TZelvoUserPanel *row = FindPanel(uid))
        row->SetTyping(typing);
}

void TZelvoChatSession::SetTypingText(const QString &text)
{
    m_typingText = text;
    for (TZelvoUserPanel *row : m_rows)
        row->ShowTypingText();
}

// Every row loses its mark first. A negative UID or a hidden selection then stops, leaving
// m_selected unchanged so that unhiding can restore it. An unknown UID sets it to null.
void TZelvoChatSession::Select(int32_t uid)
{
    for (TZelvoUserPanel *row : m_rows)
        row->SetSelected(false);
    if (uid < 0 || m_hideSelection)
        return;
    m_selected = FindPanel(uid);
    if (m_selected)
        m_selected->SetSelected(true);
}

void TZelvoChatSession::SetHideSelection(bool hide)
{
    // Hiding removes only the marks; m_selected is kept, and showing again re-marks that row.
    m_hideSelection = hide;
    if (hide) {
        for (TZelvoUserPanel *row : m_rows)
            row->SetSelected(false);
    } else if (m_selected) {
        m_selected->SetSelected(true);
    }
}

void TZelvoChatSession::Clear()
{
    // The selection is reset first so that it never outlives the rows deleted below.
    m_selected = nullptr;
    for (TZelvoUserPanel *row : m_rows)
        delete row;
    m_rows.clear();
}
