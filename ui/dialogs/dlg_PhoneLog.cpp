// The phone log window; see dlg_PhoneLog.h.
#include "ui/dialogs/dlg_PhoneLog.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/text/AnsiText.h"
#include "core/text/CollateText.h"
#include "core/text/ShownDateTime.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The captions of the window in one language. applyTexts picks a whole set by the active language.
// entries and entry begin with a space because the status bar appends them right after the count,
// as in "3 entries" or "1 entry".
struct PhoneLogTexts {
    const char *caption;
    const char *incoming;
    const char *outgoing;
    const char *missed;
    const char *clear;
    const char *close;
    const char *when;
    const char *party;
    const char *duration;
    const char *entries;
    const char *entry;
};

// Aggregate initialisation fills the members by position, so each list must follow the member
// order of PhoneLogTexts.
constexpr PhoneLogTexts kPhoneLogEnglish{"Phone Log",       "Incoming Calls",  "Outgoing Calls", "Missed Calls",
                                         "Clear Phone Log", "Close Phone Log", "When",           "From/To",
                                         "Duration",        " entries",        " entry"};
// The literals are UTF-8, and applyTexts reads each one with QString::fromUtf8, so the Swedish
// letters come through.
constexpr PhoneLogTexts kPhoneLogSwedish{"Samtalslogg",
                                         "Inkommande samtal",
                                         "Utgående samtal",
                                         "Missade samtal",
                                         "Rensa samtalsloggen",
                                         "Stäng samtalsloggen",
                                         "När",
                                         "Från/Till",
                                         "Längd",
                                         " poster",
                                         " post"};

// Program-wide, so the window opens again sorted as the user left it.
int g_phoneLogSortColumn = 0;
// false with column 0 means newest first until the user clicks a header.
bool g_phoneLogSortAscending = false;

// The picture of a row by the image index the call record gives.
QIcon phoneLogRowIcon(int imageIndex)
{
    // Maps the image index of the call record to a picture: 4 gives the phone, 3 the dialpad, and
    // any other value the missed-call glyph.
    switch (imageIndex) {
    case 4: return GlyphIcon(TGlyph::Phone);
    case 3: return GlyphIcon(TGlyph::Dialpad);
    default: return GlyphIcon(TGlyph::MissedCall);
    }
}

// A row with what calling back needs, sorted as the program-wide sort says.
class PhoneLogItem : public QTreeWidgetItem {
public:
    // The three columns are the shown time, the party text chosen by AddRow and the record's
    // duration text. target keeps the remote number for a number call and otherwise the user name;
    // LogDblClick hands it to the host.
    PhoneLogItem(const PhoneLogRow &row, const QString &party)
        : QTreeWidgetItem({ShownDateTime(row.when), party, QString::fromLatin1(row.duration)}),
          target(row.entry.isNumberCall ? row.entry.remoteNumber : row.entry.userName), when(row.when),
          seconds(row.entry.duration)
    {
        setIcon(0, phoneLogRowIcon(row.imageIndex));
    }

    // QTreeWidget::sortItems calls this for each comparison. The column is read from the tree, so
    // one item type serves all three columns.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item not yet in a tree compares as column 0, by time.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // Times as times: the language's date text need not sort as the calendar does.
        if (column == 0)
            return when < static_cast<const PhoneLogItem &>(other).when;
        // Durations by their length, so 100 hours come after 99.
        if (column == 2)
            return seconds < static_cast<const PhoneLogItem &>(other).seconds;
        // The party column, and any other, uses the collating order of CollateText rather than raw
        // code points.
        return CollateText(text(column), other.text(column)) < 0;
    }

    // Empty when the record gives neither a number nor a name. LogDblClick then dials nothing.
    std::string target;
    PhoneLogTime when;
    // The duration in seconds, used only by the column 2 comparison.
    int32_t seconds;
};

} // namespace

// Builds the tool bar, the list and the status bar from top to bottom in a layout with no margins.
// The queue listener is registered only in Start.
TfrmPhoneLog::TfrmPhoneLog(TLangMod &lang, PromptService &prompt, PhoneLogHost &host, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_host(host)
{
    setObjectName(QStringLiteral("frmPhoneLog"));
    // Closing deletes the window, so whoever creates it must not use the pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sToolBar1 = new QToolBar(this);
    sToolBar1->setObjectName(QStringLiteral("sToolBar1"));
    sToolBar1->setIconSize(QSize(24, 24));
    // Captions under the pictures: the three kinds take little more than their longest
    // word each, so the two commands beside them stay in sight in longer languages too.
    sToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Exclusive, so checking one kind unchecks the other two.
    auto *kinds = new QActionGroup(this);
    kinds->setExclusive(true);
    // Each entry holds a reference to a member pointer, so the loop sets log1, log2 and log3
    // themselves.
    const struct {
        QAction *&action;
        const char *name;
        TGlyph glyph;
        int32_t kind;
    } kindButtons[] = {{log1, "log1", TGlyph::Phone, kLogIncoming},
                       {log2, "log2", TGlyph::Dialpad, kLogOutgoing},
                       {log3, "log3", TGlyph::MissedCall, kLogMissed}};
    for (const auto &button : kindButtons) {
        button.action = sToolBar1->addAction(GlyphIcon(button.glyph), QString());
        button.action->setObjectName(QString::fromLatin1(button.name));
        button.action->setCheckable(true);
        kinds->addAction(button.action);
        // The kind is copied out so the lambda captures a value instead of pointing into the
        // temporary array.
        const int32_t kind = button.kind;
        connect(button.action, &QAction::triggered, this, [this, kind] { log1Click(kind); });
    }
    sToolBar1->addSeparator();
    btn_clear = sToolBar1->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QString());
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    btn_close = sToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString());
    btn_close->setObjectName(QStringLiteral("btn_close"));
    // The kinds carry their names; the two commands only their pictures and hints.
    for (QAction *command : {btn_clear, btn_close}) {
        // widgetForAction returns the button the tool bar made for the action. Changing its style
        // there leaves the three kinds with their captions under the picture.
        if (auto *button = qobject_cast<QToolButton *>(sToolBar1->widgetForAction(command)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    connect(btn_clear, &QAction::triggered, this, &TfrmPhoneLog::btn_clearClick);
    connect(btn_close, &QAction::triggered, this, &QDialog::close);
    layout->addWidget(sToolBar1);

    Log = new QTreeWidget(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setRootIsDecorated(false);
    Log->setUniformRowHeights(true);
    Log->setSelectionBehavior(QAbstractItemView::SelectRows);
    Log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Log->setColumnWidth(0, 125);
    Log->setColumnWidth(1, 150);
    // The duration column takes the rest of the 482 pixels (184 at the start).
    Log->header()->setStretchLastSection(true);
    Log->header()->setSectionsClickable(true);
    Log->header()->setSortIndicatorShown(true);
    // Header clicks go to LogColumnClick, which keeps the program-wide sort state, instead of to
    // Qt's built-in sorting.
    connect(Log->header(), &QHeaderView::sectionClicked, this, &TfrmPhoneLog::LogColumnClick);
    connect(Log, &QTreeWidget::itemDoubleClicked, this, &TfrmPhoneLog::LogDblClick);
    layout->addWidget(Log, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);

    // finished is emitted on close, so the queue stops calling ServerEvent before the window
    // deletes itself. The destructor calls removeListener again.
    connect(this, &QDialog::finished, this, &TfrmPhoneLog::removeListener);
    // A later change of language reruns applyTexts, which also refills the rows.
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmPhoneLog::applyTexts);
    // Here m_call is still null, so the Refill inside applyTexts returns at once and only the
    // captions are set.
    applyTexts();
    resize(482, 392);
}

void TfrmPhoneLog::applyTexts()
{
    // Any language other than Swedish gets the English set.
    const PhoneLogTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kPhoneLogSwedish : kPhoneLogEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    const std::pair<QAction *, const char *> captions[] = {{log1, texts.incoming},
                                                           {log2, texts.outgoing},
                                                           {log3, texts.missed},
                                                           {btn_clear, texts.clear},
                                                           {btn_close, texts.close}};
    for (const auto &[action, text] : captions) {
        action->setText(QString::fromUtf8(text));
        // The tool tip repeats the caption, because the two command buttons show no text.
        action->setToolTip(action->text());
    }
    // Never narrower than the tool bar needs (a longer translation, a larger font): no
    // button goes behind the tool bar's overflow arrow.
    setMinimumWidth(sToolBar1->sizeHint().width());
    Log->setHeaderLabels(
        {QString::fromUtf8(texts.when), QString::fromUtf8(texts.party), QString::fromUtf8(texts.duration)});
    m_entriesText = QString::fromUtf8(texts.entries);
    m_entryText = QString::fromUtf8(texts.entry);
    // The rows carry language texts too ("Unknown caller").
    Refill();
}

// Removes the listener also when the window is destroyed without the finished signal.
TfrmPhoneLog::~TfrmPhoneLog() { removeListener(); }

int TfrmPhoneLog::SortColumn() { return g_phoneLogSortColumn; }

bool TfrmPhoneLog::SortAscending() { return g_phoneLogSortAscending; }

// Order of steps: the pointers and the kind are set first because Refill needs them. The listener
// is added after the first fill, and the window is shown last.
void TfrmPhoneLog::Start(TObjEventQue &queue, int32_t kind, TObjPhoneCall &call)
{
    m_queue = &queue;
    m_call = &call;
    m_kind = kind;
    // Opening the log marks the missed calls as seen, whichever kind is shown.
    call.ClearUnseenMissed();
    // Checks the button that matches kind. An unknown kind gives nullptr, so no button is checked
    // while m_kind still holds it.
    for (QAction *button : {log1, log2, log3}) {
        if (button == (kind == kLogIncoming ? log1 : kind == kLogOutgoing ? log2 : kind == kLogMissed ? log3 : nullptr))
            button->setChecked(true);
    }
    Refill();
    // The lambda captures this, so the listener has to be removed before the window goes; finished
    // and the destructor both do that.
    m_listener.Add(queue, "DLG_PHONELOG", [this](const TObjEvent &event) { ServerEvent(event); });
    show();
    raise();
    activateWindow();
}

// Return, Enter and Escape all close the window, which then deletes itself. Other keys get
// QDialog's handling.
void TfrmPhoneLog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: close(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// Shared by the three kind buttons; each button's lambda passes its own kind. Only the shown rows
// change.
void TfrmPhoneLog::log1Click(int32_t kind)
{
    m_kind = kind;
    Refill();
}

// Calls back only when the host reports that no call is running. The cast holds because AddRow
// adds nothing but PhoneLogItem rows.
void TfrmPhoneLog::LogDblClick(QTreeWidgetItem *item)
{
    if (!item || !m_host.IsPhoneIdle())
        return;
    const std::string &target = static_cast<PhoneLogItem *>(item)->target;
    if (!target.empty())
        m_host.DialFromLog(target);
}

// Clicking the sorted column flips the direction, and another column keeps the current direction.
// Example: from column 0 newest first, a click on column 2 sorts durations descending, and a
// second click sorts them ascending.
void TfrmPhoneLog::LogColumnClick(int column)
{
    if (column == g_phoneLogSortColumn)
        g_phoneLogSortAscending = !g_phoneLogSortAscending;
    else
        g_phoneLogSortColumn = column;
    applySort();
}

// Without a call record or a queue there is nothing to clear and nowhere to post.
void TfrmPhoneLog::btn_clearClick()
{
    if (!m_call || !m_queue)
        return;
    // The session, and with it the call record, may end while the box is open.
    m_prompt.question(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_clear)),
                      [this](PromptService::Answer answer) {
                          // The answer can arrive after the offline event has nulled m_call, so
                          // the check runs again here.
                          if (!m_call || !m_queue)
                              return;
                          if (answer == PromptService::Answer::Yes) {
                              m_call->ClearLog();
                              // Empties this list at once; the event posted below refills it from
                              // the record.
                              Log->clear();
                          }
                          // Every open log window, this one too, refills on the event.
                          TObjEventInternal(*m_queue).PostCallLogCleared();
                      });
}

// Only the offline event and the log-cleared event are handled; all others are ignored.
void TfrmPhoneLog::ServerEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kOffline) {
        // The call record goes with the session.
        m_call = nullptr;
        close();
    } else if (event.Id() == EventId::kCallLogCleared) {
        Refill();
    }
}

// FillLogView feeds the rows of m_kind back through this dialog's PhoneLogSink methods below.
void TfrmPhoneLog::Refill()
{
    if (!m_call)
        return;
    m_call->FillLogView(*this, m_kind);
    // For example, 1 shows "1 entry" and 0 shows "0 entries", with the clear button disabled.
    const int count = m_call->LogCount();
    btn_clear->setEnabled(count > 0);
    m_statusBar->showMessage(QString::number(count) + (count == 1 ? m_entryText : m_entriesText));
}

// Also runs after each fill, because the rows arrive in the record's order.
void TfrmPhoneLog::applySort()
{
    Log->sortItems(g_phoneLogSortColumn, g_phoneLogSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TfrmPhoneLog::removeListener() { m_listener.Remove(); }

// Painting stays off while the rows are added; EndUpdate turns it back on.
void TfrmPhoneLog::BeginUpdate() { Log->setUpdatesEnabled(false); }

void TfrmPhoneLog::ClearRows() { Log->clear(); }

void TfrmPhoneLog::AddRow(const PhoneLogRow &row)
{
    // An unknown caller gets the language's text. Other parties are converted from the protocol's
    // ANSI text.
    const QString party = row.unknownCaller ? m_lang.GetText(LangKey::info_unknown_caller) : AnsiToQString(row.party);
    Log->addTopLevelItem(new PhoneLogItem(row, party));
}

// Sorts first and fits the columns to the final rows, then lets the list paint again.
void TfrmPhoneLog::EndUpdate()
{
    applySort();
    // The time with its picture, and a name with its phone kind ("Kalle Anka (Home)"),
    // are wider than 125 and 150 pixels in most fonts; the duration takes the rest.
    FitListColumns(*Log, {125, 150});
    Log->setUpdatesEnabled(true);
}
