/*
 * Builds the phonebook page: a tool bar with add and print actions and a quick-find box, above a
 * tree view that shows the bound phonebook through a TPhonebookSort proxy. Bind sets the
 * phonebook, contact directory and sender the page acts on. Until a phonebook is bound, the add
 * and print actions and the entry menu do nothing. Right click, Enter, double click, ".", Delete,
 * header clicks and find-box typing lead to ShowEntryMenu, RemoveSelectedEntry, the sort proxy or
 * the host. The first column's width lives in the settings, and m_applyingWidth keeps the page's
 * own resizes from being written back there.
 */
#include "ui/pages/PhonebookPage.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjTransExec.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "platform/Shell.h"
#include "ui/pages/PhonebookSort.h"
#include "ui/widgets/EventHook.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/Named.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

TPhonebookPage::TPhonebookPage(PhonebookPageHost &host, const TLangMod &lang, PhonebookPageSettings &settings,
                               QWidget *parent)
    : QWidget(parent), m_host(host), m_lang(lang), m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *pbBar = named(new QToolBar(this), "tb_pb");
    pbBar->setIconSize(QSize(16, 16));
    btn_pb_add = named(new QAction(pbBar), "btn_pb_add");
    btn_pb_print = named(new QAction(pbBar), "btn_pb_print");
    pbBar->addAction(btn_pb_add);
    pbBar->addAction(btn_pb_print);
    // The expanding spacer pushes the quick-find box to the right end of the bar.
    auto *spacer = new QWidget(pbBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pbBar->addWidget(spacer);
    // The quick-find label stays 8 pixels left of its box.
    auto *quickFind = new QWidget(pbBar);
    auto *quickFindLayout = new QHBoxLayout(quickFind);
    // The 4-pixel right margin keeps the find box off the bar's right edge.
    quickFindLayout->setContentsMargins(0, 0, 4, 0);
    quickFindLayout->setSpacing(8);
    quickFindLayout->addWidget(named(new QLabel(quickFind), "lbl_pb_qf"));
    pb_edt_find = named(new QLineEdit(quickFind), "pb_edt_find");
    pb_edt_find->setMaximumWidth(110);
    quickFindLayout->addWidget(pb_edt_find);
    pbBar->addWidget(quickFind);
    layout->addWidget(pbBar);

    m_view = named(new QTreeView(this), "Phonebook");
    m_view->setRootIsDecorated(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->header()->setSectionsClickable(true);
    // With a custom policy, a right click emits customContextMenuRequested, which is handled
    // below, instead of opening a default menu.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are read-only here; entries are edited only through the host's entry editor.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_view);
    // The point arrives in viewport coordinates. A right click on empty space shows nothing.
    // Making the clicked row current matters because the menu is built from SelectedEntryId.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_view->indexAt(at);
        if (!index.isValid())
            return;
        m_view->setCurrentIndex(index);
        ShowEntryMenu(m_view->viewport()->mapToGlobal(at));
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The number is read from the number column of the clicked row, whichever column was
        // clicked. Unlike the menu's dial items, this passes focus as false.
        const QString number = index.siblingAtColumn(TObjPhonebook::kNumberColumn).data().toString();
        if (!number.isEmpty())
            m_host.PhonebookDial(number, false);
    });
    // -1 asks the host for a new, empty entry.
    connect(btn_pb_add, &QAction::triggered, this, [this] {
        if (m_phonebook)
            m_host.PhonebookOpenEntry(-1);
    });
    connect(btn_pb_print, &QAction::triggered, this, &TPhonebookPage::PrintPhonebook);

    // The proxy sits between the view and the phonebook; Bind sets its source model.
    m_sort = new TPhonebookSort(this);
    m_view->setModel(m_sort);
    QHeaderView *header = m_view->header();
    // No indicator is shown until the first header click, because the proxy keeps the model's
    // order until then.
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &TPhonebookPage::columnClick);
    // Only the first column's width is stored. Resizes the page makes itself are skipped through
    // m_applyingWidth.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (section == 0 && !m_applyingWidth)
            m_settings.SetPbColWidth(width);
    });
    // The lambda answers true only for key presses that keyPress handles. Other keys and all other
    // events go on to the view.
    new TEventHook(m_view, [this](QEvent *event) {
        return event->type() == QEvent::KeyPress && keyPress(static_cast<QKeyEvent *>(event));
    });
    // Every edit of the find text jumps to the first matching row.
    connect(pb_edt_find, &QLineEdit::textChanged, this, &TPhonebookPage::findChange);
}

TPhonebookPage::~TPhonebookPage() = default;

void TPhonebookPage::Bind(TObjPhonebook *phonebook, const ContactDirectory *contacts, TransSender *sender)
{
    m_phonebook = phonebook;
    m_contacts = contacts;
    m_sender = sender;
    // Swapping the source model resets the header, and the resize that follows must not overwrite
    // the stored width.
    m_applyingWidth = true;
    m_sort->setSourceModel(phonebook);
    m_applyingWidth = false;
    // With no phonebook there is no column to size; applyColumnWidth checks the same thing again.
    if (phonebook)
        applyColumnWidth();
}

void TPhonebookPage::PageShown()
{
    pb_edt_find->setFocus();
    applyColumnWidth();
}

int32_t TPhonebookPage::SelectedEntryId() const
{
    const QModelIndex index = m_view->currentIndex();
    // The id comes from the entry-id role of the proxy index, so it names the entry in the sorted
    // row, not a row number.
    return index.isValid() ? index.data(TObjPhonebook::kEntryIdRole).toInt() : -1;
}

void TPhonebookPage::ShowEntryMenu(const QPoint &globalPos)
{
    QWidget *session = m_host.PhonebookSessionWindow();
    // A session window, a phonebook and a directory are all required; outside a session no menu
    // appears.
    if (!m_phonebook || !m_contacts || !session)
        return;
    using Action = EntryMenuItem::Action;
    // Over the session's window: the session's end closes it, and no item is taken on the
    // next session.
    const ModalPtr<QMenu> menu(new QMenu(session));
    // A std::function lets the lambda call itself for submenus. The connected slots capture only
    // this and tag by value, so they outlive fill's by-reference captures.
    std::function<void(QMenu &, const std::vector<EntryMenuItem> &)> fill =
        [&](QMenu &into, const std::vector<EntryMenuItem> &items) {
            for (const EntryMenuItem &item : items) {
                if (item.action == Action::Separator) {
                    into.addSeparator();
                    continue;
                }
                if (item.action == Action::Submenu) {
                    fill(*into.addMenu(item.text), item.children);
                    continue;
                }
                QAction *action = into.addAction(item.text);
                action->setEnabled(item.enabled);
                // The tag is copied into each slot, so the action works on the entry or contact
                // the menu was built for.
                const int32_t tag = item.tag;
                switch (item.action) {
                case Action::DialNumber:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        // The phonebook is checked again when the item fires, because Bind may
                        // have cleared it while the menu was open.
                        if (m_phonebook)
                            m_host.PhonebookDial(QString::fromLatin1(m_phonebook->GetNumberById(tag)), true);
                    });
                    break;
                case Action::DialContact:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        if (m_contacts)
                            m_host.PhonebookDial(AnsiToQString(m_contacts->GetUsername(tag)), true);
                    });
                    break;
                case Action::SmsNumber:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        if (m_phonebook)
                            m_host.PhonebookSms(m_phonebook->GetNumberById(tag));
                    });
                    break;
                case Action::Properties:
                    connect(action, &QAction::triggered, this, [this, tag] { m_host.PhonebookOpenEntry(tag); });
                    break;
                case Action::New:
                    connect(action, &QAction::triggered, this, [this] { m_host.PhonebookOpenEntry(-1); });
                    break;
                case Action::Remove:
                    connect(action, &QAction::triggered, this, [this] { RemoveSelectedEntry(); });
                    break;
                // Any other action gets a menu item with no slot attached.
                default: break;
                }
            }
        };
    // The menu is built from the selected entry's id, which is -1 when none is selected, along
    // with the directory and the user's own UID.
    fill(*menu, m_phonebook->BuildEntryMenu(SelectedEntryId(), *m_contacts, m_host.PhonebookOwnUID()));
    if (!menu->isEmpty())
        RunModalMenu(*menu, globalPos);
}

void TPhonebookPage::RemoveSelectedEntry()
{
    if (!m_phonebook)
        return;
    const int32_t entryId = SelectedEntryId();
    const WCntRec *entry = m_phonebook->FindEntry(entryId);
    // Nothing happens when no row is selected or the id is not in the phonebook.
    if (!entry)
        return;
    // The name the list shows: an entry without a FileAs goes by its nickname or names.
    const QString text = ReplacePlaceholder(m_lang.GetText(LangKey::info_pb_rem), QStringLiteral("[TEXT]"),
                                            m_phonebook->EntryCaption(*entry));
    // The phonebook may be downloaded again while the box is open: the answer finds the
    // entry by its id.
    m_host.PhonebookAsk(text, [this, entryId] {
        if (m_phonebook && m_phonebook->FindEntry(entryId))
            removeEntry(entryId);
    });
}

void TPhonebookPage::removeEntry(int32_t entryId)
{
    // The row is taken before removal, so the selection can move to the row that takes its place.
    const int row = m_view->currentIndex().row();
    // The server is told only when a sender is bound; the local removal happens either way.
    if (m_sender)
        TObjTransExec(*m_sender).DeletePhonebookEntry(entryId);
    m_phonebook->RemoveEntry(entryId, true);
    // The list shows the entries in its own order.
    const QAbstractItemModel *shown = m_view->model();
    const int rows = shown->rowCount();
    // For example, removing the last of 5 rows (row 4) leaves 4 rows, and min(4, 3) selects row 3.
    // An empty list ends with no selection.
    if (rows > 0)
        m_view->setCurrentIndex(shown->index(std::min(row, rows - 1), 0));
}

void TPhonebookPage::PrintPhonebook()
{
    if (!m_phonebook)
        return;
    std::string folder;
    // If the temp folder cannot be obtained, it throws std::system_error, and printing silently
    // stops.
    try {
        folder = m_settings.GetTempFolder();
    } catch (const std::system_error &) {
        return;
    }
    // The file name is fixed, so each print overwrites the previous export.
    const std::string file = folder + "~pb_exp.html";
    // The browser is opened only when the export reports success.
    if (m_phonebook->ExportHtml(file, m_host.PhonebookOwnAlias()))
        platform::openLocalPath(file);
}

bool TPhonebookPage::keyPress(QKeyEvent *event)
{
    const QModelIndex index = m_view->currentIndex();
    // "." is matched by its text, so any modifier combination that produces it removes. The key is
    // consumed even when nothing is selected.
    if (event->text() == QStringLiteral(".")) {
        RemoveSelectedEntry();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!index.isValid())
            return false;
        // The menu opens at the row's first cell, 15 pixels below its top edge.
        const QRect rect = m_view->visualRect(index.siblingAtColumn(0));
        ShowEntryMenu(m_view->viewport()->mapToGlobal(rect.topLeft() + QPoint(0, 15)));
        return true;
    }
    // Shift+Delete and Ctrl+Delete are left to the view.
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        && index.isValid()) {
        RemoveSelectedEntry();
        return true;
    }
    // Returning false lets the view handle the key as usual.
    return false;
}

void TPhonebookPage::columnClick(int column)
{
    // The proxy decides the direction, and the header only mirrors it.
    const Qt::SortOrder order = m_sort->ColumnClick(column);
    m_view->header()->setSortIndicatorShown(true);
    m_view->header()->setSortIndicator(column, order);
}

void TPhonebookPage::findChange(const QString &text)
{
    const int row = m_sort->FindRow(text);
    // With an empty text or no match, the selection and the pointer stay where they are.
    if (row < 0)
        return;
    const QModelIndex index = m_sort->index(row, 0);
    m_view->scrollTo(index);
    m_view->setCurrentIndex(index);
    // The pointer goes onto the middle of the entry's picture spot.
    const QRect rect = m_view->visualRect(index);
    QCursor::setPos(m_view->viewport()->mapToGlobal(QPoint(rect.left() + 8, rect.center().y())));
}

void TPhonebookPage::changeEvent(QEvent *event)
{
    // Only a locale change re-sorts the list; the event still reaches QWidget.
    if (event->type() == QEvent::LocaleChange)
        m_sort->LocaleChanged();
    QWidget::changeEvent(event);
}

void TPhonebookPage::applyColumnWidth()
{
    // Without a source model there is no column to size.
    if (!m_sort->sourceModel())
        return;
    const int width = m_settings.GetPbColWidth();
    // A stored width of 0 or less means none was saved. An equal width needs no resize.
    if (width <= 0 || m_view->header()->sectionSize(0) == width)
        return;
    // The flag stops the sectionResized handler from writing this width back to the settings.
    m_applyingWidth = true;
    m_view->header()->resizeSection(0, width);
    m_applyingWidth = false;
}
