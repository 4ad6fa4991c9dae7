#pragma once
// TDialogRegistry: the main window's list of the dialogs that exist at most once. A
// dialog is registered when the window opens it, with an id when it shows one record (a
// phonebook entry); opening one again brings the registered form to the front. An entry
// leaves the list when its form finishes or is destroyed, so the dialogs need not know
// the window.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

struct OpenDialogRec {
    int Kind = 0;
    QPointer<QWidget> Form;
    bool HasId = false;
    int32_t Id = -1;
};

class TDialogRegistry : public QObject {
public:
    TDialogRegistry() = default;
    ~TDialogRegistry() override;

    // Adds {kind, form, id}; with id -1 nothing is added while a dialog of that kind
    // without id is open. The entry goes when the form finishes or is destroyed.
    void RegisterDialogId(QWidget *form, int kind, int32_t id);
    void RegisterDialog(QWidget *form, int kind) { RegisterDialogId(form, kind, -1); }
    // A dialog of the kind without id is registered.
    bool IsDialogOpen(int kind) const;
    // Removes the first entry of the kind with that id (any entry of the kind when id < 0).
    void UnregisterDialogId(int kind, int32_t id);
    void UnregisterDialog(int kind) { UnregisterDialogId(kind, -1); }

    // The first registered form of the kind whose id is id (-1: registered without id).
    QWidget *Find(int kind, int32_t id = -1) const;
    // Shows, raises and activates that form; false when there is none.
    bool BringToFront(int kind, int32_t id = -1);
    // Deletes every registered form at once (one that a nested loop waits over once the
    // loop has returned) and empties the list.
    void CloseAll();

    const std::vector<OpenDialogRec> &Entries() const { return m_entries; }

private:
    void forget(const QObject *form);

    std::vector<OpenDialogRec> m_entries;
};
