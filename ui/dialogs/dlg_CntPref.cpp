// The dialling prefix chooser; see dlg_CntPref.h.
#include "ui/dialogs/dlg_CntPref.h"

#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/settings/SettingsSlices.h"
#include "platform/LocaleInfo.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/TextRows.h"
#include "ui/widgets/Wbocx.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The dialog's texts in one language, as UTF-8 literals.
struct SelOriginTexts {
    const char *caption;
    const char *info;
    const char *country;
    const char *code;
    const char *ok;
    const char *cancel;
};

constexpr SelOriginTexts kSelOriginEnglish{
    "Choose default prefix",
    "To skip dialling the country prefix when calling local landline and cellular numbers, choose which prefix "
    "should be used by default.",
    "Country",
    "Country Code",
    "OK",
    "Cancel"};
constexpr SelOriginTexts kSelOriginSwedish{
    "Välj standardprefix",
    "Välj vilket landsnummer som ska användas som standard, så slipper du slå det när du ringer till fasta och "
    "mobila nummer i ditt eget land.",
    "Land",
    "Landsnummer",
    "OK",
    "Avbryt"};

// The row index of each record, kept with the row.
constexpr int kRecordRole = Qt::UserRole;

} // namespace

TfrmSelOrigin::TfrmSelOrigin(TLangMod &lang, CallingCodeSource callingCode, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_callingCode(std::move(callingCode))
{
    // An empty source falls back to the platform's locale calling code, because Preselect calls
    // m_callingCode without checking it.
    if (!m_callingCode)
        m_callingCode = [] { return platform::localeCallingCode(); };
    // Any active language other than Swedish gets the English texts.
    const SelOriginTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kSelOriginSwedish : kSelOriginEnglish;
    setObjectName(QStringLiteral("frmSelOrigin"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QVBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    auto *info = new QLabel(QString::fromUtf8(texts.info), infoBox);
    info->setWordWrap(true);
    header->addWidget(info);
    layout->addWidget(infoBox);

    CntView = new QTreeWidget(this);
    CntView->setObjectName(QStringLiteral("CntView"));
    CntView->setRootIsDecorated(false);
    CntView->setAllColumnsShowFocus(true);
    CntView->setUniformRowHeights(true);
    // Country names such as "Österrike": the rows hold their accented capitals whole.
    FitRowsToText(*CntView);
    CntView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CntView->setHeaderLabels({QString::fromUtf8(texts.country), QString::fromUtf8(texts.code)});
    CntView->setColumnWidth(0, 180);
    CntView->setColumnWidth(1, 100);
    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(10, 0, 10, 0);
    listRow->addWidget(CntView);
    layout->addLayout(listRow, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    btn_ok = new QPushButton(QString::fromUtf8(texts.ok), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    // OK stays disabled until CntViewChange sees a selected row, so the dialog cannot be accepted
    // without a choice.
    btn_ok->setEnabled(false);
    btn_ok->setDefault(true);
    btn_cancel = new QPushButton(QString::fromUtf8(texts.cancel), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CntView, &QTreeWidget::itemSelectionChanged, this, &TfrmSelOrigin::CntViewChange);
    connect(CntView, &QTreeWidget::itemDoubleClicked, this, &TfrmSelOrigin::CntViewDblClick);
    // However the dialog ends, the busy cursor is cleared and the listener removed, so no later
    // origin list or offline event reaches a closed dialog.
    connect(this, &QDialog::finished, this, [this] {
        unsetCursor();
        m_listener.Remove();
    });
    resize(413, 263);
}

TfrmSelOrigin::~TfrmSelOrigin() = default;

// The stored ccid is read before the list arrives so that Preselect can match it. Returns true
// only on OK or double-click; storing the choice is left to the caller through StoreChoice.
bool TfrmSelOrigin::Execute(TObjEventQue &queue, TransSender &sender, const DialPrefixSettings &settings)
{
    m_sender = &sender;
    m_storedCcid = settings.GetCcid();
    // An origin list fills the rows; going offline rejects the dialog, since the list can no
    // longer come.
    m_listener.Add(queue, "DLG_CNTPROF", [this](const TObjEvent &event) {
        if (event.Id() == EventId::kOriginList)
            OriginList(event);
        else if (event.Id() == EventId::kOffline)
            reject();
    });
    // The request goes out once the dialog is up, so that its answer finds it there.
    QTimer::singleShot(0, this, [this] {
        // The busy cursor stays until OriginList arrives or the dialog finishes.
        setCursor(Qt::BusyCursor);
        if (m_sender)
            m_sender->SendTrans(BuildOriginListTrans());
    });
    return RunModal(*this) == QDialog::Accepted;
}

void TfrmSelOrigin::OriginList(const TObjEvent &event)
{
    // Entries are appended, so a second list event adds rows after the first; only the records
    // from index first onward get new rows.
    const size_t first = m_countries.size();
    for (const TObjEventTag *tag : event.Tags()) {
        if (tag->Name() != "ENTRY")
            continue;
        CountryInfo info;
        try {
            info.Id = tag->GetChildInt("ID");
        } catch (const std::exception &) {
            continue; // an entry without a usable id cannot be chosen
        }
        // The region name fills the first column; like the code, it is turned into text with
        // fromLatin1, one character per byte.
        info.Region = tag->GetChildStrB64("REG", true);
        info.CountryCode = tag->GetChildStr("CC");
        info.Idd = tag->GetChildStr("IDD");
        info.Ndd = tag->GetChildStr("NDD");
        info.EnglishName = tag->GetChildStr("EN");
        m_countries.push_back(std::move(info));
    }
    unsetCursor();
    for (size_t i = first; i < m_countries.size(); ++i) {
        const CountryInfo &info = m_countries[i];
        auto *row = new QTreeWidgetItem(
            CntView, {QString::fromLatin1(info.Region), QStringLiteral("+") + QString::fromLatin1(info.CountryCode)});
        // The row keeps its index into m_countries, not its row position, so selection and
        // preselection find the record directly.
        row->setData(0, kRecordRole, static_cast<int>(i));
    }
    Preselect();
}

// A stored ccid of 0 or more is matched against each record's Id. Otherwise the locale calling
// code is matched as decimal text against CountryCode: code 46 becomes "46" and matches the row
// shown as "+46". With no locale code it returns early, so OK stays disabled and the list does not
// take focus.
void TfrmSelOrigin::Preselect()
{
    QTreeWidgetItem *chosen = nullptr;
    auto findRow = [this](auto matches) -> QTreeWidgetItem * {
        for (int i = 0; i < CntView->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = CntView->topLevelItem(i);
            // Rows are scanned in order and the first match wins.
            if (matches(m_countries[static_cast<size_t>(row->data(0, kRecordRole).toInt())]))
                return row;
        }
        return nullptr;
    };
    if (m_storedCcid >= 0) {
        chosen = findRow([this](const CountryInfo &info) { return info.Id == m_storedCcid; });
    } else {
        const std::optional<int> code = m_callingCode();
        if (!code)
            return;
        const std::string text = std::to_string(*code);
        chosen = findRow([&text](const CountryInfo &info) { return info.CountryCode == text; });
    }
    if (chosen) {
        CntView->setCurrentItem(chosen);
        chosen->setSelected(true);
        CntView->scrollToItem(chosen);
    }
    // OK and the choice follow the preselected row as they follow a click: the user may
    // take it with OK at once.
    CntViewChange();
    CntView->setFocus();
}

void TfrmSelOrigin::CntViewChange()
{
    // With no selection OK is disabled and the last choice is kept unchanged.
    const QList<QTreeWidgetItem *> selected = CntView->selectedItems();
    btn_ok->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    // The record is found through the index stored with the row. A country code of "46" gives the
    // prefix "+46", the same text the second column shows.
    const CountryInfo &info = m_countries[static_cast<size_t>(selected.front()->data(0, kRecordRole).toInt())];
    m_ccid = info.Id;
    m_prefix = "+" + info.CountryCode;
    m_idd = info.Idd;
    m_ndd = info.Ndd;
}

void TfrmSelOrigin::CntViewDblClick()
{
    // A double-click accepts only when a row is selected, the same rule as for OK.
    if (btn_ok->isEnabled())
        accept();
}

// Writes the four values taken by the last CntViewChange that saw a selected row.
void TfrmSelOrigin::StoreChoice(DialPrefixSettings &settings) const
{
    settings.SetCcid(m_ccid);
    settings.SetOrigin(m_prefix);
    settings.SetIdd(m_idd);
    settings.SetNdd(m_ndd);
}
