/*
 * Builds the news tab lazily. The constructor makes only the RSS engine, and MakeWidgets builds
 * the tool bar, the splitter and the tree on the first show or the first call that hands out or
 * feeds the engine. The tree reports selection changes and chosen topics back to the page:
 * selection changes set which commands are enabled, and the first chosen topic creates the topic
 * view as the splitter's second pane. Splitter moves store the topic view's height in the
 * settings, and ApplyTopicHeight puts it back. The ad panel is made apart from the rest, stays
 * hidden, and is shown only by ActivateAdPanel.
 */
#include "ui/pages/NewsPage.h"

#include "core/news/AdList.h"
#include "core/news/RssEngine.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "platform/FileIo.h"
#include "ui/dialogs/dlg_RssChnlAdd.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/RssTopicView.h"
#include "ui/widgets/RssTree.h"
#include "ui/widgets/ZelvoAdPanel.h"

#include <QAction>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The tree's pictures: 0..7 spinner, then these.
constexpr int kImgRead = 8;
constexpr int kImgUnread = 9;
constexpr int kImgError = 10;

// Lines go to the logger's "Main" channel only while logging is enabled; otherwise they are
// dropped.
void LogNewsLine(const QString &text)
{
    if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("Main"), text);
}

// The news tool bar's pictures, drawn here so that no icon theme is consulted.
QIcon newsToolIcon(std::string_view name)
{
    // Any name other than "btn_rssRefresh" draws the feed sign, and any of those other than
    // "btn_rssAdd" gets the red cross.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == "btn_rssRefresh") {
        painter.setPen(QPen(QColor(0x20, 0x80, 0x30), 2));
        // Qt measures arc angles in sixteenths of a degree. The arc starts at 30 degrees and
        // sweeps 280, which leaves an 80-degree gap on the right side.
        painter.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x20, 0x80, 0x30));
        painter.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(15, 4), QPointF(10, 7)}));
    } else {
        // A feed sign, with a plus to add or a cross to remove.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x80, 0x20));
        painter.drawRoundedRect(QRectF(0.5, 2.5, 11, 11), 2, 2);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawArc(QRectF(-3, 6, 12, 12), 0, 90 * 16);
        painter.drawPoint(QPointF(3, 11));
        const bool add = name == "btn_rssAdd";
        painter.setPen(QPen(add ? QColor(0x20, 0x80, 0x30) : QColor(0xc0, 0x20, 0x20), 2.2));
        if (add) {
            painter.drawLine(QPointF(12.5, 8), QPointF(12.5, 15));
            painter.drawLine(QPointF(9, 11.5), QPointF(16, 11.5));
        } else {
            painter.drawLine(QPointF(9.5, 8.5), QPointF(15, 14));
            painter.drawLine(QPointF(15, 8.5), QPointF(9.5, 14));
        }
    }
    return QIcon(pixmap);
}

} // namespace

// The engine exists before any widget, with its own HTTP fetcher and the options' minute length,
// so OpenStore and the getters can always reach it.
TNewsPage::TNewsPage(Scheduler &scheduler, TLangMod &lang, NewsSettings &settings, Options options, QWidget *parent)
    : QWidget(parent), m_scheduler(scheduler), m_lang(lang), m_settings(settings), m_options(std::move(options))
{
    m_rssEngine = std::make_unique<TRssEngine>(m_scheduler, std::make_unique<TRssHttpFetcher>(), m_options.rssMinuteMs);
    m_rssEngine->OnSaveRequest = [](TRssEngine &) {};
}

void TNewsPage::MakeWidgets()
{
    // rssTree is the guard: once it is set, later calls return at once, so every entry point can
    // call this freely.
    if (rssTree)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *newsBar = named(new QToolBar(this), "tb_news");
    newsBar->setIconSize(QSize(16, 16));
    btn_rssAdd = named(new QAction(newsToolIcon("btn_rssAdd"), QString(), newsBar), "btn_rssAdd");
    btn_rssRefresh = named(new QAction(newsToolIcon("btn_rssRefresh"), QString(), newsBar), "btn_rssRefresh");
    btn_rssRemove = named(new QAction(newsToolIcon("btn_rssRemove"), QString(), newsBar), "btn_rssRemove");
    newsBar->addActions({btn_rssAdd, btn_rssRefresh, btn_rssRemove});
    layout->addWidget(newsBar);

    splitter_rssTopicView = named(new QSplitter(Qt::Vertical, this), "splitter_rssTopicView");
    splitter_rssTopicView->setChildrenCollapsible(false);
    rssTree = new TRssTree(m_scheduler, splitter_rssTopicView);
    rssTree->setFrameShape(QFrame::NoFrame);
    rssTree->SetRssImages(TRssTree::DefaultImages());
    rssTree->ImgIdxRead = kImgRead;
    rssTree->ImgIdxUnread = kImgUnread;
    rssTree->ImgIdxError = kImgError;
    // The engine is attached here, and RssEngine, Tree and AddChannel all call MakeWidgets first,
    // so the tree is attached before any channel reaches the engine through them.
    rssTree->SetRssEngine(m_rssEngine.get());
    rssTree->OnItemSelect = [this](const TRssTopic &topic) { rssTreeItemSelect(topic); };
    rssTree->OnSelectionChange = [this](bool any, bool topLevel, bool isStatic) {
        rssTreeSelectionChange(any, topLevel, isStatic);
    };
    // The tree's own trace goes to the program's log.
    rssTree->OnDebugEvent = [](const QString &text) { LogNewsLine(text); };
    splitter_rssTopicView->addWidget(rssTree);
    layout->addWidget(splitter_rssTopicView);
    // A move is only stored once a topic view exists; before that there is no height to keep.
    connect(splitter_rssTopicView, &QSplitter::splitterMoved, this, [this] {
        if (m_topicView)
            m_settings.SetRssTopicHeight(m_topicView->height());
    });

    // Made while the page comes into view: its first paint shows them already.
    if (isVisible()) {
        // Children added to a parent that is already visible stay hidden until shown, hence the
        // explicit show calls.
        newsBar->show();
        splitter_rssTopicView->show();
    }

    connect(btn_rssAdd, &QAction::triggered, this, &TNewsPage::btn_rssAddClick);
    connect(btn_rssRefresh, &QAction::triggered, this, [this] { rssTree->RefreshSelected(); });
    connect(btn_rssRemove, &QAction::triggered, this, [this] { rssTree->RemoveSelected(); });
    // Now that btn_rssAdd is set, this enables Add and disables Refresh and Remove until the tree
    // reports a selection.
    ResetCommands();
    emit widgetsMade();
}

void TNewsPage::showEvent(QShowEvent *event)
{
    // The widgets are made before the base handler runs, so they exist by the time the page is
    // first painted.
    MakeWidgets();
    QWidget::showEvent(event);
}

TRssEngine &TNewsPage::RssEngine()
{
    MakeWidgets();
    return *m_rssEngine;
}

TRssTree &TNewsPage::Tree()
{
    MakeWidgets();
    return *rssTree;
}

void TNewsPage::ResetCommands()
{
    // The actions are null before MakeWidgets; returning here keeps rssTreeSelectionChange from
    // dereferencing them.
    if (!btn_rssAdd)
        return;
    btn_rssAdd->setEnabled(true);
    rssTreeSelectionChange(false, false, false);
}

// The engine goes before the tree it reports to, with the page's other members.
TNewsPage::~TNewsPage() = default;

std::optional<platform::UnreadableFile> TNewsPage::OpenStore()
{
    try {
        // No separator is added between the misc folder and the file name. The error_code form of
        // exists turns a filesystem error into "absent" instead of throwing, and SetFilename runs
        // either way.
        const std::string store = m_settings.GetMiscFolder() + "newsdatastore.dat";
        // Its channels are taken at once.
        if (std::error_code ignored; std::filesystem::exists(store, ignored))
            MakeWidgets();
        m_rssEngine->SetFilename(store);
        return m_rssEngine->UnreadableStore();
    } catch (const std::system_error &error) {
        LogNewsLine(QStringLiteral("No news store: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    return std::nullopt;
}

void TNewsPage::Follow(EventRouter &events, bool useRss)
{
    // useRss is captured by value when Follow runs. With false, channel events still arrive but
    // add nothing.
    m_events = events.Subscribe("NEWS", {EventId::kRssChannel}, [this, useRss](const TObjEvent &event) {
        if (useRss)
            AddChannel(event.GetStr("URL"), event.GetBool("STATIC"));
    });
}

void TNewsPage::AddChannel(const std::string &url, bool isStatic)
{
    MakeWidgets();
    // fromLatin1 followed by toStdString re-encodes the URL as UTF-8: a byte 0xE9 becomes the two
    // bytes 0xC3 0xA9, while plain ASCII passes unchanged.
    m_rssEngine->AddChannel(QString::fromLatin1(url).toStdString(), isStatic);
}

void TNewsPage::btn_rssAddClick()
{
    MakeWidgets();
    const ModalPtr<TfrmAddRSSChannel> dialog(new TfrmAddRSSChannel(m_lang, this));
    // Only an accepted dialog adds a channel, and always as a non-static one.
    if (dialog->ExecuteDialog())
        m_rssEngine->AddChannel(dialog->URL().toStdString(), false);
}

void TNewsPage::rssTreeSelectionChange(bool anySelection, bool topLevelSelection, bool isStatic)
{
    // Refresh needs a top-level selection, and Remove needs one that is also not static. For
    // example, a static top-level channel enables Refresh but not Remove.
    Q_UNUSED(anySelection);
    btn_rssRefresh->setEnabled(topLevelSelection);
    btn_rssRemove->setEnabled(topLevelSelection && !isStatic);
}

void TNewsPage::rssTreeItemSelect(const TRssTopic &topic)
{
    // The view is created on the first chosen topic as the splitter's second pane. Stretch factors
    // 1 and 0 give any extra height to the tree.
    if (!m_topicView) {
        m_topicView = new TRssTopicView(splitter_rssTopicView);
        m_topicView->OpenLink = [](const QString &url) { OpenUrlInBrowser(url.toStdString()); };
        splitter_rssTopicView->addWidget(m_topicView);
        splitter_rssTopicView->setStretchFactor(0, 1);
        splitter_rssTopicView->setStretchFactor(1, 0);
        ApplyTopicHeight();
    }
    const QStringList lines = TRssTopicView::PageLines(topic);
    // The page also lands in the temporary folder, as it always has; the view itself
    // shows it from memory and never reads a file.
    try {
        // The file uses CRLF endings with a trailing CRLF, while the view gets LF-joined lines
        // with no final newline.
        platform::writeFileAtomically(m_settings.GetTempFolder() + "rssTmp.tmp",
                                      lines.join(QStringLiteral("\r\n")).toStdString() + "\r\n");
    } catch (const std::system_error &) {
        // No temporary folder: the view shows the page all the same.
    }
    m_topicView->setHtml(lines.join(QLatin1Char('\n')));
}

void TNewsPage::ApplyTopicHeight()
{
    if (!m_topicView)
        return;
    // Each pane asks for at least 40 pixels. With a stored 10 and a 300-pixel splitter, the sizes
    // are 260 and 40. With a stored 290, they are 40 and 290, which together exceed the total.
    const int topic = std::max(m_settings.GetRssTopicHeight(), 40);
    const int total = splitter_rssTopicView->height();
    splitter_rssTopicView->setSizes({std::max(total - topic, 40), topic});
}

// ---- The ad panel ------------------------------------------------------------------

TZelvoAd *TNewsPage::MakeAdPanel(QWidget *parent)
{
    // QPointer clears itself when the panel is destroyed, so a later call makes a new one.
    if (m_adPanel)
        return m_adPanel;
    auto *panel = named(new TZelvoAd(
                            m_scheduler, std::make_unique<TAdHttpFetcher>(),
                            [] {
                                // The panel's clock is steady_clock milliseconds, which are
                                // monotonic and unaffected by changes to the wall clock.
                                return std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                            },
                            m_options.adMinuteMs, parent),
                        "ZelvoAd");
    // The built-in address is set first; ActivateAdPanel may replace it with the brand's server.
    panel->SetAdUrl(m_options.adUrl);
    panel->hide();
    m_adPanel = panel;
    return panel;
}

void TNewsPage::ActivateAdPanel(int custId, const std::string &adServer)
{
    // Before MakeAdPanel, or after the panel is destroyed, activation does nothing.
    if (!m_adPanel)
        return;
    // The brand's own ad server wins over the built-in one.
    if (const std::string address = AdListAddress(adServer); !address.empty())
        m_adPanel->SetAdUrl(address);
    // The panel is shown before it gets the customer id and is switched on.
    m_adPanel->show();
    m_adPanel->SetCustID(custId);
    m_adPanel->SetActive(true);
}
