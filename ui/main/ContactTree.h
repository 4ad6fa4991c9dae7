#pragma once
// The main window's contact tree: a tree view on the contact list model that draws each
// row's picture from the model's picture number, opens and closes a group with a click
// on it, and tells the model when the user expands or collapses a group.

#include <QTreeView>

class TObjContactList;

class TContactTree : public QTreeView {
    Q_OBJECT
public:
    explicit TContactTree(QWidget *parent = nullptr);

    // Shows the list (null: nothing); groups open as the model says.
    void SetContactList(TObjContactList *list);

private:
    void applyExpansion();

    TObjContactList *m_list = nullptr;
};
