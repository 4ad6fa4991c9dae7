#pragma once
// The main window's contact tree: a tree view on the contact list model that draws each
// row's picture from the model's picture number and its text in the colours of the
// user's choice, and tells the model when a group is expanded or collapsed. What clicks
// and keys do is the contacts page's (ui/pages/ContactsPage.h).

#include <QColor>
#include <QPointer>
#include <QTreeView>

class TObjContactList;

class TContactTree : public QTreeView {
    Q_OBJECT
public:
    explicit TContactTree(QWidget *parent = nullptr);

    // Shows the list (null: nothing); groups open as the model says.
    void SetContactList(TObjContactList *list);
    // User names coloured by presence (maroon offline, blue online) instead of black.
    void SetColorNames(bool on);
    bool ColorNames() const { return m_colorNames; }
    // Status pictures of the medium size instead of the small one; the rows grow with them.
    void SetLargeIcons(bool on);
    bool LargeIcons() const { return iconSize().width() > kSmallIconSize; }
    static constexpr int kSmallIconSize = 16;
    static constexpr int kLargeIconSize = 24;
    // The text colour of a row (unless selected): contacts by presence and the setting,
    // groups dark blue, black when plain, grey with the tag -2.
    QColor TextColor(const QModelIndex &index) const;

protected:
    // Rows are of one height and a change alters only a row's text, colour or picture:
    // a burst of changes repaints the visible rows once per turn of the event loop
    // instead of looking up and measuring every changed row.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void applyExpansion();

    // Cleared when the list goes, so that a freed list is never touched.
    QPointer<TObjContactList> m_list;
    bool m_colorNames = false;
};
