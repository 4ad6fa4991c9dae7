// The registry of one-of-a-kind dialogs; see DialogRegistry.h.
#include "ui/main/DialogRegistry.h"

#include "ui/widgets/ModalLoop.h"

#include <QDialog>

#include <algorithm>

// Entries whose form is already gone hold a null QPointer and are skipped.
TDialogRegistry::~TDialogRegistry()
{
    // The forms may outlive the list (they belong to the window): nothing may call back.
    for (const OpenDialogRec &entry : m_entries)
        if (entry.Form)
            entry.Form->disconnect(this);
}

void TDialogRegistry::RegisterDialogId(QWidget *form, int kind, int32_t id)
{
    // Entries with an id are never refused, so the same kind and id can be registered twice; Find
    // then returns the first.
    if (!form || (id == -1 && IsDialogOpen(kind)))
        return;
    // Any negative id is stored as -1 without HasId, so IsDialogOpen counts it and Find(kind) with
    // the default -1 finds it.
    const bool hasId = id >= 0;
    m_entries.push_back({kind, form, hasId, hasId ? id : -1});
    // Matched by address: by the time destroyed() arrives the form's guards are cleared.
    const QObject *key = form;
    // Both finished and destroyed remove the entry; whichever comes second finds nothing left to
    // remove.
    connect(form, &QObject::destroyed, this, [this, key] { forget(key); });
    if (auto *dialog = qobject_cast<QDialog *>(form))
        connect(dialog, &QDialog::finished, this, [this, key] { forget(key); });
}

bool TDialogRegistry::IsDialogOpen(int kind) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [kind](const OpenDialogRec &entry) { return entry.Kind == kind && !entry.HasId; });
}

void TDialogRegistry::UnregisterDialogId(int kind, int32_t id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [kind, id](const OpenDialogRec &entry) {
        // With id < 0 the first entry of the kind goes, whether or not it has an id.
        return entry.Kind == kind && (id < 0 || entry.Id == id);
    });
    if (it == m_entries.end())
        return;
    if (it->Form)
        it->Form->disconnect(this);
    m_entries.erase(it);
}

QWidget *TDialogRegistry::Find(int kind, int32_t id) const
{
    for (const OpenDialogRec &entry : m_entries)
        if (entry.Kind == kind && entry.Id == id && entry.Form)
            return entry.Form.data();
    return nullptr;
}

bool TDialogRegistry::BringToFront(int kind, int32_t id)
{
    QWidget *form = Find(kind, id);
    if (!form)
        return false;
    // A minimized form is restored first, since show alone would leave it minimized.
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
    form->raise();
    form->activateWindow();
    return true;
}

void TDialogRegistry::CloseAll()
{
    std::vector<OpenDialogRec> entries;
    // Swapping first empties the list before any form is deleted, so no callback can change the
    // entries being walked.
    entries.swap(m_entries);
    for (OpenDialogRec &entry : entries) {
        if (!entry.Form)
            continue;
        // Disconnected before disposal so the form's destroyed signal no longer calls forget.
        entry.Form->disconnect(this);
        DisposeWindow(entry.Form.data());
    }
}

void TDialogRegistry::forget(const QObject *form)
{
    // Entries whose form has gone for any reason are swept out at the same time.
    std::erase_if(m_entries, [form](const OpenDialogRec &entry) { return entry.Form.data() == form || !entry.Form; });
}
