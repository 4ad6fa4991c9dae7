// The main window's news tab: the RSS engine and tree, the tool bar, the topic view made
// on first use, the channels of the login's feature list and of event 603; and the ad
// panel that the branding switches on. See Main.h.
#include "ui/main/Main.h"

#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/news/RssEngine.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjFeatures.h"
#include "core/runtime/Logger.h"
#include "platform/FileIo.h"
#include "ui/dialogs/dlg_RssChnlAdd.h"
#include "ui/widgets/RssTopicView.h"
#include "ui/widgets/RssTree.h"
#include "ui/widgets/ZelvoAdPanel.h"

#include <QAction>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <system_error>

namespace {

// The tree's pictures: 0..7 spinner, then these.
constexpr int kImgRead = 8;
constexpr int kImgUnread = 9;
constexpr int kImgError = 10;

// The news tool bar's pictures, drawn here so that no icon theme is consulted.
QIcon newsToolIcon(std::string_view name)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == "btn_rssRefresh") {
        painter.setPen(QPen(QColor(0x20, 0x80, 0x30), 2));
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

void TMainForm::BuildNews()
{
    m_rssEngine = std::make_unique<TRssEngine>(m_scheduler, std::make_unique<TRssHttpFetcher>(), m_options.rssMinuteMs);
    m_rssEngine->OnSaveRequest = [](TRssEngine &) {};

    splitter_rssTopicView = new QSplitter(Qt::Vertical, TabNews);
    splitter_rssTopicView->setObjectName(QStringLiteral("splitter_rssTopicView"));
    splitter_rssTopicView->setChildrenCollapsible(false);
    rssTree = new TRssTree(m_scheduler, splitter_rssTopicView);
    rssTree->setFrameShape(QFrame::NoFrame);
    rssTree->SetRssImages(TRssTree::DefaultImages());
    rssTree->ImgIdxRead = kImgRead;
    rssTree->ImgIdxUnread = kImgUnread;
    rssTree->ImgIdxError = kImgError;
    rssTree->SetRssEngine(m_rssEngine.get());
    rssTree->OnItemSelect = [this](const TRssTopic &topic) { rssTreeItemSelect(topic); };
    rssTree->OnSelectionChange = [this](bool any, bool topLevel, bool isStatic) {
        rssTreeSelectionChange(any, topLevel, isStatic);
    };
    splitter_rssTopicView->addWidget(rssTree);
    TabNews->layout()->addWidget(splitter_rssTopicView);
    connect(splitter_rssTopicView, &QSplitter::splitterMoved, this, [this] {
        if (m_topicView)
            m_persistent->SetRssTopicHeight(m_topicView->height());
    });
    connect(PageParent, &QTabWidget::currentChanged, this, [this] {
        if (PageParent->currentWidget() == TabNews)
            ApplyTopicHeight();
    });

    TabNews->setEnabled(true);
    for (const char *name : {"btn_rssAdd", "btn_rssRefresh", "btn_rssRemove"})
        if (QAction *action = child<QAction>(name))
            action->setIcon(newsToolIcon(name));
    QAction *add = child<QAction>("btn_rssAdd");
    add->setEnabled(true);
    connect(add, &QAction::triggered, this, &TMainForm::btn_rssAddClick);
    connect(child<QAction>("btn_rssRefresh"), &QAction::triggered, this, [this] { rssTree->RefreshSelected(); });
    connect(child<QAction>("btn_rssRemove"), &QAction::triggered, this, [this] { rssTree->RemoveSelected(); });
    rssTreeSelectionChange(false, false, false);
}

void TMainForm::NewsLoggedIn()
{
    try {
        m_rssEngine->SetFilename(m_persistent->GetMiscFolder() + "newsdatastore.dat");
    } catch (const std::system_error &error) {
        if (TLogger::Instance().Enabled())
            TLogger::Instance().Log(QStringLiteral("Main"),
                                    QStringLiteral("No news store: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    const TObjFeatures *features = m_comm ? m_comm->Features() : nullptr;
    if (!features || !features->UseRss())
        return;
    SetPageVisible(TabNews, true);
    for (const std::string &url : features->RssUrls())
        m_rssEngine->AddChannel(QString::fromLatin1(url).toStdString(), true);
}

void TMainForm::RssChannelEvent(const TObjEvent &event)
{
    const TObjFeatures *features = m_comm ? m_comm->Features() : nullptr;
    if (features && features->UseRss())
        m_rssEngine->AddChannel(QString::fromLatin1(event.GetStr("URL")).toStdString(), event.GetBool("STATIC"));
}

void TMainForm::btn_rssAddClick()
{
    TfrmAddRSSChannel dialog(m_lang, this);
    if (dialog.ExecuteDialog())
        m_rssEngine->AddChannel(dialog.URL().toStdString(), false);
}

void TMainForm::rssTreeSelectionChange(bool anySelection, bool topLevelSelection, bool isStatic)
{
    Q_UNUSED(anySelection);
    child<QAction>("btn_rssRefresh")->setEnabled(topLevelSelection);
    child<QAction>("btn_rssRemove")->setEnabled(topLevelSelection && !isStatic);
}

void TMainForm::rssTreeItemSelect(const TRssTopic &topic)
{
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
        platform::writeFileAtomically(m_persistent->GetTempFolder() + "rssTmp.tmp",
                                      lines.join(QStringLiteral("\r\n")).toStdString() + "\r\n");
    } catch (const std::system_error &) {
        // No temporary folder: the view shows the page all the same.
    }
    m_topicView->setHtml(lines.join(QLatin1Char('\n')));
}

void TMainForm::ApplyTopicHeight()
{
    if (!m_topicView)
        return;
    const int topic = std::max(m_persistent->GetRssTopicHeight(), 40);
    const int total = splitter_rssTopicView->height();
    splitter_rssTopicView->setSizes({std::max(total - topic, 40), topic});
}

// ---- The ad panel ------------------------------------------------------------------

TZelvoAd *TMainForm::MakeAdPanel(QWidget *parent)
{
    auto *panel = new TZelvoAd(
        m_scheduler, std::make_unique<TAdHttpFetcher>(),
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        },
        m_options.adMinuteMs, parent);
    panel->SetAdUrl(m_options.adUrl.empty() ? std::string(kAdUrl) : m_options.adUrl);
    return panel;
}

void TMainForm::ActivateAdPanel(int custId, const std::string &adServer)
{
    // The brand's own ad server wins over the built-in one.
    if (const std::string address = AdListAddress(adServer); !address.empty())
        ZelvoAd->SetAdUrl(address);
    ZelvoAd->show();
    ZelvoAd->SetCustID(custId);
    ZelvoAd->SetActive(true);
}
