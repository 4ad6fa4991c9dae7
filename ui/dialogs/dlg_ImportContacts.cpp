// The address-book import wizard; see dlg_ImportContacts.h.
#include "ui/dialogs/dlg_ImportContacts.h"

#include "contacts/import/ScanThread.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransSender.h"
#include "core/text/AnsiText.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "ui/widgets/FixedFrame.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/TextRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// A source counts only if it is an existing regular file; an empty path short-circuits before
// stat, and a directory or missing file gives false.
bool isRegularFile(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The row's telephone column: the first number that is set, primary first.
std::string rowNumber(const WCntRec &r)
{
    // Checked in this order: primary, home, mobile, business, home 2, other, car. A record with
    // only mobile and business set shows the mobile number; with none set the column stays empty.
    for (const std::string *n :
         {&r.PrimaryTelephoneNumber, &r.HomeTelephoneNumber, &r.MobileTelephoneNumber, &r.BusinessTelephoneNumber,
          &r.Home2TelephoneNumber, &r.OtherTelephoneNumber, &r.CarTelephoneNumber})
        if (!n->empty())
            return *n;
    return {};
}

// Item data holding the row's index into m_rows, so a tree row still finds its record after other
// rows have been deleted.
constexpr int kRowRole = Qt::UserRole + 1;

} // namespace

// The path is the current user's registry value under kWabFileKey. A missing value, or one that
// names no regular file, gives an empty string, which leaves the address-book box disabled.
std::string RegistryImportSources::addressBookFile()
{
    const auto value = m_registry.readValue(platform::Hive::CurrentUser, kWabFileKey, "");
    if (!value || !isRegularFile(value->data))
        return {};
    return value->data;
}

void RegistryImportSources::setAddressBookFile(const std::string &path)
{
    // Written as the value's data field, the same field addressBookFile reads back.
    m_registry.writeValue(platform::Hive::CurrentUser, kWabFileKey, platform::RegistryValue{"", {}, path, 0});
}

std::string RegistryImportSources::operaFile()
{
    // The home-directory location is tried before the config-directory one; the first regular file
    // wins, and none gives an empty string.
    for (const std::string &path :
         {platform::homeDir() + ".opera/contacts.adr", platform::configHome() + "Opera/Opera/profile/contacts.adr"})
        if (isRegularFile(path))
            return path;
    return {};
}

namespace {

// The wizard's fixed texts in one language; importTexts picks the Swedish set for Swedish and
// English for every other language.
struct ImportTexts {
    const char *caption;
    const char *intro;
    const char *found;
    const char *addressBook;
    const char *choose;
    const char *name;
    const char *email;
    const char *phone;
    const char *selectAll;
    const char *deselectAll;
    const char *noContacts;
    const char *gathering;
    const char *next;
    const char *close;
    const char *bookFile;
};

constexpr ImportTexts kImportEnglish{
    "Import Contacts",
    "This wizard allows you to easily import contacts from existing address books on your computer (such as vCard "
    "files and Opera).",
    "The following address books were found on your computer, please check the ones you wish to import.",
    "Address book file (vCard)",
    "Choose...",
    "Name",
    "E-mail",
    "Phone",
    "Select all contacts",
    "Deselect all contacts",
    "No contacts found.",
    "Gathering contacts...",
    "Next",
    "Close",
    "Address book file"};
constexpr ImportTexts kImportSwedish{
    "Importera kontakter",
    "Med den här guiden importerar du enkelt kontakter från adressböcker på datorn (till exempel vCard-filer och "
    "Opera).",
    "Följande adressböcker hittades på datorn. Markera dem du vill importera.",
    "Adressboksfil (vCard)",
    "Välj...",
    "Namn",
    "E-post",
    "Telefon",
    "Markera alla kontakter",
    "Avmarkera alla kontakter",
    "Inga kontakter hittades.",
    "Samlar in kontakter...",
    "Nästa",
    "Stäng",
    "Adressboksfil"};

const ImportTexts &importTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kImportSwedish : kImportEnglish;
}

} // namespace

TfrmImportContacts::TfrmImportContacts(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TransSender &hub,
                                       TObjTransExec &trans, TObjPhonebook &phonebook, ImportSources &sources,
                                       QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_queue(queue), m_hub(hub), m_trans(trans),
      m_phonebook(phonebook), m_sources(sources)
{
    setObjectName(QStringLiteral("frmImportContacts"));
    // Closing deletes the dialog, which is why the file dialog's return is checked through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);

    // The header: what the wizard does between the contacts' and the program's pictures,
    // with the bevel under it.
    auto *infoBox = MakeDialogHeaderPanel(this);
    infoBox->setFixedHeight(81);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    auto *tab2icon = named(new QLabel(infoBox), "tab2icon");
    tab2icon->setPixmap(GlyphPixmap(TGlyph::Contacts, 32));
    lbl_intro = named(new QLabel(infoBox), "lbl_intro");
    lbl_intro->setWordWrap(true);
    auto *Image2 = named(new QLabel(infoBox), "Image2");
    Image2->setPixmap(QApplication::windowIcon().pixmap(24, 24));
    header->addWidget(tab2icon);
    header->addWidget(lbl_intro, 1);
    header->addWidget(Image2);
    layout->addLayout(MakeHeaderBlock(infoBox));

    PageControl = named(new QStackedWidget(this), "PageControl");
    Tab1 = named(new QWidget, "Tab1");
    auto *tab1 = new QVBoxLayout(Tab1);
    lbl_found = new QLabel(Tab1);
    lbl_found->setWordWrap(true);
    tab1->addWidget(lbl_found);
    auto *bookRow = new QHBoxLayout;
    cb_addressBook = named(new QCheckBox(Tab1), "cb_addressBook");
    btn_choose = named(new QPushButton(Tab1), "btn_choose");
    bookRow->addWidget(cb_addressBook, 1);
    bookRow->addWidget(btn_choose);
    tab1->addLayout(bookRow);
    // The Opera box keeps its product name in every language; applyTexts does not touch it.
    cb_opera = named(new QCheckBox(QStringLiteral("Opera"), Tab1), "cb_opera");
    tab1->addWidget(cb_opera);
    tab1->addStretch(1);
    for (QCheckBox *box : {cb_addressBook, cb_opera}) {
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        // Every toggle of either box recomputes whether Next can be pressed.
        connect(box, &QCheckBox::toggled, this, [this] { updateNextButton(); });
    }
    connect(btn_choose, &QPushButton::clicked, this, [this] { btn_chooseClick(); });

    Tab2 = named(new QWidget, "Tab2");
    auto *tab2 = new QVBoxLayout(Tab2);
    lbl_page2 = named(new QLabel(Tab2), "lbl_page2");
    lbl_page2->setWordWrap(true);
    lbl_page2->setTextFormat(Qt::PlainText);
    contactView = named(new QTreeWidget(Tab2), "contactView");
    contactView->setRootIsDecorated(false);
    // Three empty labels create the three columns; applyTexts fills in their names.
    contactView->setHeaderLabels({QString(), QString(), QString()});
    contactView->header()->resizeSection(0, 120);
    contactView->header()->resizeSection(1, 110);
    contactView->header()->resizeSection(2, 150);
    contactView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contactView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FitRowsToText(*contactView);
    auto *selectRow = new QHBoxLayout;
    btn_selectAll = named(new QPushButton(Tab2), "btn_selectAll");
    btn_deSelectAll = named(new QPushButton(Tab2), "btn_deSelectAll");
    selectRow->addWidget(btn_selectAll);
    selectRow->addWidget(btn_deSelectAll);
    selectRow->addStretch(1);
    tab2->addWidget(lbl_page2);
    tab2->addWidget(contactView, 1);
    tab2->addLayout(selectRow);
    // Sets column 0's check state on every row. The select buttons are hidden once the upload
    // starts, so only scanned rows are affected.
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < contactView->topLevelItemCount(); ++i)
            contactView->topLevelItem(i)->setCheckState(0, state);
    };
    connect(btn_selectAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(btn_deSelectAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });

    Tab3 = named(new QWidget, "Tab3");
    auto *tab3 = new QVBoxLayout(Tab3);
    lbl_noContacts = named(new QLabel(Tab3), "lbl_noContacts");
    tab3->addWidget(lbl_noContacts);
    tab3->addStretch(1);

    TabProgress = named(new QWidget, "TabProgress");
    auto *progress = new QVBoxLayout(TabProgress);
    lbl_progress = named(new QLabel(TabProgress), "lbl_progress");
    progBar = named(new QProgressBar(TabProgress), "progBar");
    progBar->setMaximum(300);
    progBar->setTextVisible(false);
    progress->addWidget(lbl_progress);
    progress->addWidget(progBar);
    progress->addStretch(1);

    for (QWidget *page : {Tab1, Tab2, Tab3, TabProgress})
        PageControl->addWidget(page);
    layout->addWidget(PageControl, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    buttons->addStretch(1);
    btn_next = named(new QPushButton(this), "btn_next");
    btn_close = named(new QPushButton(this), "btn_close");
    buttons->addWidget(btn_next);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);
    // The step property is the wizard's stage: 1 scans the ticked sources, 2 uploads the ticked
    // rows. onScanEnded moves it to 2.
    btn_next->setProperty("step", 1);
    connect(btn_next, &QPushButton::clicked, this, [this] { btn_nextClick(); });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::close);

    PageControl->setCurrentWidget(Tab1);
    detectSources();
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmImportContacts::applyTexts);
    applyTexts();
}

void TfrmImportContacts::applyTexts()
{
    const ImportTexts &texts = importTexts(m_lang);
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    setWindowTitle(text(texts.caption));
    lbl_intro->setText(text(texts.intro));
    lbl_found->setText(text(texts.found));
    cb_addressBook->setText(text(texts.addressBook));
    btn_choose->setText(text(texts.choose));
    contactView->setHeaderLabels({text(texts.name), text(texts.email), text(texts.phone)});
    btn_selectAll->setText(text(texts.selectAll));
    btn_deSelectAll->setText(text(texts.deselectAll));
    lbl_noContacts->setText(text(texts.noContacts));
    lbl_progress->setText(text(texts.gathering));
    btn_next->setText(text(texts.next));
    btn_close->setText(text(texts.close));
    // The wizard's own lines that come from the language: what was found, or that the
    // upload is done, and the progress of the upload.
    if (m_foundCount >= 0)
        lbl_page2->setText(
            ReplacePlaceholder(m_lang.GetText(m_foundCount == 1 ? LangKey::info_1_single : LangKey::info_1),
                               QStringLiteral("[CNT]"), QString::number(m_foundCount)));
    else if (m_uploadStarted)
        lbl_page2->setText(m_lang.GetText(LangKey::info_3));
    // Once the upload has started, the progress page shows the upload line instead of the
    // gathering text.
    if (m_uploadStarted)
        lbl_progress->setText(m_lang.GetText(LangKey::info_4));
    // A dialog frame the user does not resize, large enough for the texts of the moment.
    FixDialogFrame(*this, QSize(517, 384));
}

// A scan still running is stopped so that nothing it sends reaches a destroyed dialog.
TfrmImportContacts::~TfrmImportContacts() { stopScan(); }

void TfrmImportContacts::Start()
{
    // Subscribes to the queue under "DLG_IMPORTCONTACTS" before showing; finish removes the
    // listener again.
    m_listener.Add(m_queue, "DLG_IMPORTCONTACTS", [this](const TObjEvent &event) { onEvent(event); });
    show();
}

void TfrmImportContacts::detectSources()
{
    m_addressBookPath = m_sources.addressBookFile();
    m_operaPath = m_sources.operaFile();
    // The address-book box is always there: the user can choose a file for it.
    cb_addressBook->setEnabled(!m_addressBookPath.empty());
    // A found file is ticked from the start.
    cb_addressBook->setChecked(!m_addressBookPath.empty());
    if (!m_addressBookPath.empty())
        cb_addressBook->setToolTip(QString::fromLocal8Bit(m_addressBookPath));
    // Unlike the address-book box, the Opera box is hidden entirely when no file was found, since
    // no file can be chosen for it.
    cb_opera->setVisible(!m_operaPath.empty());
    cb_opera->setChecked(!m_operaPath.empty());
    updateNextButton();
}

void TfrmImportContacts::updateNextButton()
{
    // Next needs a ticked box that has a path. For example, with the address book unticked and no
    // Opera file, it stays disabled.
    btn_next->setEnabled((cb_addressBook->isChecked() && !m_addressBookPath.empty())
                         || (cb_opera->isChecked() && !m_operaPath.empty()));
}

void TfrmImportContacts::btn_chooseClick()
{
    // The file dialog waits for the user; the window may be closed meanwhile.
    const QPointer<TfrmImportContacts> alive(this);
    const QString file = m_prompt.openFileName(this, QString::fromUtf8(importTexts(m_lang).bookFile), QString(),
                                               QStringLiteral("vCard (*.vcf *.vcard);;All files (*)"));
    if (!alive || !isVisible() || file.isEmpty())
        return;
    // Stored through the sources so the next run finds the file. Both copies use the local 8-bit
    // encoding, matching the fromLocal8Bit tooltip set in detectSources.
    m_sources.setAddressBookFile(file.toLocal8Bit().toStdString());
    m_addressBookPath = file.toLocal8Bit().toStdString();
    cb_addressBook->setEnabled(true);
    cb_addressBook->setChecked(true);
    cb_addressBook->setToolTip(file);
    updateNextButton();
}

void TfrmImportContacts::btn_nextClick()
{
    if (btn_next->property("step").toInt() == 1)
        startScan();
    else
        startUpload();
}

void TfrmImportContacts::startScan()
{
    TScanThread::Sources sources;
    // A source is read only if its box is ticked and its path is known; with neither, nothing
    // happens and the first page stays.
    sources.addressBook = cb_addressBook->isChecked() && !m_addressBookPath.empty();
    sources.addressBookPath = m_addressBookPath;
    sources.opera = cb_opera->isChecked() && !m_operaPath.empty();
    sources.operaPath = m_operaPath;
    if (!sources.addressBook && !sources.opera)
        return;
    btn_next->setEnabled(false);
    // Until the sources are counted the bar shows busy, not a fraction.
    progBar->setRange(0, 0); // busy until the sources are counted
    PageControl->setCurrentWidget(TabProgress);
    m_scan = std::make_unique<TScanThread>(std::move(sources), m_scanPause);
    connect(m_scan.get(), &TScanThread::scanCounted, this, [this](int total) {
        // max keeps a range of at least one when the count is zero.
        progBar->setRange(0, std::max(total, 1));
        progBar->setValue(0);
    });
    connect(m_scan.get(), &TScanThread::recordFound, this, &TfrmImportContacts::onRecordFound);
    // Each failing source raises a warning with its message in place of [TEXT].
    connect(m_scan.get(), &TScanThread::sourceFailed, this, [this](const QString &message) {
        m_prompt.show(
            this, PromptService::Kind::Warning, windowTitle(),
            ReplacePlaceholder(m_lang.GetText(LangKey::info_import_source_failed), QStringLiteral("[TEXT]"), message),
            PromptService::Buttons::Ok);
    });
    connect(m_scan.get(), &TScanThread::scanEnded, this, &TfrmImportContacts::onScanEnded);
    m_scan->start();
}

// Checkable rows are scanned records: their index into m_rows goes into kRowRole and they start
// unticked. Rows added without a check box are upload results and keep no record; the suffix is
// appended to the name.
void TfrmImportContacts::addRow(const WCntRec &record, bool checkable, const QString &suffix)
{
    auto *item = new QTreeWidgetItem(contactView);
    item->setText(0, AnsiToQString(record.FileAs) + suffix);
    item->setText(1, AnsiToQString(record.Email1Address));
    item->setText(2, QString::fromLatin1(rowNumber(record)));
    if (checkable) {
        item->setData(0, kRowRole, static_cast<int>(m_rows.size()));
        item->setCheckState(0, Qt::Unchecked);
        m_rows.push_back(record);
    }
}

void TfrmImportContacts::onRecordFound(const WCntRec &record)
{
    // Each found record adds one row and moves the bar one step.
    addRow(record, true);
    progBar->setValue(progBar->value() + 1);
}

void TfrmImportContacts::onScanEnded(int total)
{
    // Stopping first means no more records can arrive while the rows are read.
    stopScan();
    // Rows are walked from the end so that deleting one does not shift those not yet visited;
    // m_rows keeps the records, so stored indices stay valid.
    int count = total;
    for (int i = contactView->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = contactView->topLevelItem(i);
        if (m_phonebook.IsDuplicate(m_rows[static_cast<size_t>(item->data(0, kRowRole).toInt())])) {
            delete item;
            // Each duplicate lowers the count by one, starting from the scan's total: 10 found
            // with 3 duplicates leaves 7.
            --count;
        }
    }
    // With nothing left, the no-contacts page shows and Next is hidden, leaving only Close.
    if (count <= 0) {
        PageControl->setCurrentWidget(Tab3);
        btn_next->hide();
        return;
    }
    // A set count makes applyTexts show the found line, using the singular text when the count is
    // 1.
    m_foundCount = count;
    applyTexts();
    PageControl->setCurrentWidget(Tab2);
    btn_next->setProperty("step", 2);
    btn_next->setEnabled(true);
}

void TfrmImportContacts::startUpload()
{
    std::vector<WCntRec> ticked;
    for (int i = 0; i < contactView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = contactView->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked.push_back(m_rows[static_cast<size_t>(item->data(0, kRowRole).toInt())]);
    }
    // With nothing ticked, the wizard stays on the list after a message.
    if (ticked.empty()) {
        m_prompt.information(this, windowTitle(), m_lang.GetText(LangKey::info_2));
        return;
    }
    m_uploadStarted = true;
    // Clearing the count makes applyTexts switch the list's line to the upload text.
    m_foundCount = -1;
    applyTexts();
    progBar->setRange(0, static_cast<int>(ticked.size()));
    progBar->setValue(0);
    PageControl->setCurrentWidget(TabProgress);
    for (WCntRec &record : ticked)
        m_pending.push_back({m_hub.NewTransId(), std::move(record)});
    // The list is emptied so it can show the upload results, one row per reply.
    contactView->clear();
    m_rows.clear();
    // Set before any upload is sent, because onUploadReply ignores replies while it is false.
    m_uploading = true;
    // Each pending copy takes its numbers where the service keeps them and is cleaned by
    // the upload, so the phonebook later keeps what was sent.
    for (PendingUpload &upload : m_pending) {
        TObjPhonebook::CarryUnsentNumbers(upload.record);
        m_phonebook.UploadEntry(upload.record, -1, false, upload.requestId);
    }
    btn_next->hide();
    btn_selectAll->hide();
    btn_deSelectAll->hide();
    // Posted once, after every upload has been sent.
    TObjEventInternal(m_queue).PostPhonebookChanged();
}

void TfrmImportContacts::onEvent(const TObjEvent &event)
{
    // After finish, no event reaches the dialog's logic.
    if (m_closed)
        return;
    // Going offline closes the wizard; added-entry events are the replies to the uploads.
    if (event.Id() == EventId::kOffline)
        close();
    else if (event.Id() == EventId::kPhonebookEntryAdded)
        onUploadReply(event);
}

void TfrmImportContacts::onUploadReply(const TObjEvent &event)
{
    // Replies outside an upload are ignored.
    if (!m_uploading)
        return;
    const int32_t requestId = event.GetInt("TRANS_ID");
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
                              [&](const PendingUpload &p) { return p.requestId == requestId; });
    // A reply whose id is not pending adds no row, but the end check below still runs.
    if (found != m_pending.end()) {
        WCntRec record = std::move(found->record);
        m_pending.erase(found);
        // The id the service gave is set on the record before it is added or listed.
        record.ID = event.GetInt("ID");
        // Only SUCCESS equal to 1 adds the entry; any other value lists the contact as not added.
        if (event.GetInt("SUCCESS") == 1) {
            m_phonebook.AddEntry(record);
            addRow(record, false);
        } else {
            // Refused: listed as not added instead of waiting for a reply that never comes.
            addRow(record, false, QStringLiteral(" ") + m_lang.GetText(LangKey::info_import_row_failed));
        }
        // One step per answered request, so the bar reaches its maximum, the number of ticked
        // records, when every request has been answered.
        progBar->setValue(progBar->value() + 1);
    }
    // After the last reply the results list shows again and the whole phonebook is requested from
    // the service.
    if (m_pending.empty()) {
        m_uploading = false;
        PageControl->setCurrentWidget(Tab2);
        m_trans.RequestPhonebook();
    }
}

void TfrmImportContacts::stopScan()
{
    if (!m_scan)
        return;
    // Disconnecting first means nothing the thread emits from now on reaches this dialog; the
    // thread is then asked to stop and given up to 200 ms.
    m_scan->disconnect(this);
    m_scan->requestStop();
    if (m_scan->wait(200)) {
        m_scan.reset();
        return;
    }
    // Still reading a large file: the thread frees itself once it ends, and nothing it
    // sends reaches this dialog any more.
    TScanThread *scan = m_scan.release();
    connect(scan, &QThread::finished, scan, &QObject::deleteLater);
    // If the thread ended before the connect, finished has already fired, so deletion is scheduled
    // directly.
    if (scan->isFinished())
        scan->deleteLater();
}

// Runs once, guarded by m_closed, whichever of done or closeEvent ends the dialog, so OnClosed is
// called a single time.
void TfrmImportContacts::finish()
{
    if (!m_closed) {
        m_closed = true;
        stopScan();
        m_listener.Remove();
        if (OnClosed)
            OnClosed();
    }
}

void TfrmImportContacts::done(int result)
{
    // done ends the dialog without a close event, so finish is called here as well.
    finish();
    QDialog::done(result);
}

void TfrmImportContacts::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}
