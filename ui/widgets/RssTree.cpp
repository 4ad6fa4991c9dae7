// The news tree; see RssTree.h.
#include "ui/widgets/RssTree.h"

#include "core/news/RssEngine.h"
#include "core/runtime/FaultGuard.h"
#include "ui/widgets/PlainToolTip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSet>

namespace {

// The roles stored on each node: the channel id on channel and item nodes alike, an item serial
// only on item nodes, the index into the image list currently shown, and whether the node is
// spinning.
constexpr int kChannelIdRole = Qt::UserRole;
constexpr int kItemSerialRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSpinningRole = Qt::UserRole + 3;

QString text(const std::string &utf8) { return QString::fromStdString(utf8); }

// Each default image is drawn into a transparent 16×16 pixmap with antialiasing.
QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

} // namespace

// The mark-read timer repeats through the scheduler; the spinner uses a QTimer that runs only
// while some channel is working. Every change of the current item goes through SelectionChanged.
TRssTree::TRssTree(Scheduler &scheduler, QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("rssTree"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_markReadTimer = scheduler.repeatingTimer([this] { MarkReadTimerEvent(); });
    m_markReadTimer->setInterval(kMarkReadMs);
    m_spinTimer.setInterval(kSpinFrameMs);
    connect(&m_spinTimer, &QTimer::timeout, this, &TRssTree::SpinTick);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
}

// The engine's owner frees the engine before the tree, or unbinds it first.
TRssTree::~TRssTree() = default;

// Images are appended in a fixed order: the spinner frames first, so frame f is image f, then
// read, unread and failed.
QList<QIcon> TRssTree::DefaultImages()
{
    QList<QIcon> images;
    for (int frame = 0; frame < kSpinFrames; ++frame)
        images.push_back(drawnIcon([frame](QPainter &painter) {
            for (int dot = 0; dot < kSpinFrames; ++dot) {
                // age is how many frames the dot lies behind the current one. For frame 2, dot 2
                // has age 0 and full opacity; dot 0 has age 2 and alpha 255 − 56 = 199.
                const int age = (frame - dot + kSpinFrames) % kSpinFrames;
                QColor color(0x33, 0x66, 0xcc);
                color.setAlpha(255 - age * 28);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.save();
                painter.translate(8, 8);
                painter.rotate(dot * 45.0);
                painter.drawEllipse(QRectF(-1.5, -7, 3, 3));
                painter.restore();
            }
        }));
    images.push_back(drawnIcon([](QPainter &painter) { // read
        painter.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
        painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
        painter.drawRect(QRectF(2.5, 1.5, 11, 13));
        for (int y : {5, 8, 11})
            painter.drawLine(QPointF(5, y), QPointF(11, y));
    }));
    images.push_back(drawnIcon([](QPainter &painter) { // unread
        painter.setPen(QPen(QColor(0x20, 0x50, 0xa0), 1));
        painter.setBrush(QColor(0xff, 0xf3, 0xb0));
        painter.drawRect(QRectF(2.5, 1.5, 11, 13));
        for (int y : {5, 8, 11})
            painter.drawLine(QPointF(5, y), QPointF(11, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x60, 0x10));
        painter.drawEllipse(QRectF(9, 0, 7, 7));
    }));
    images.push_back(drawnIcon([](QPainter &painter) { // failed
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xcc, 0x22, 0x22));
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    }));
    return images;
}

// With a null engine only the pointer is cleared; with an engine, its four events are routed to
// this tree, with captures of this.
void TRssTree::SetRssEngine(TRssEngine *engine)
{
    m_engine = engine;
    if (!engine)
        return;
    engine->OnNewChannel = [this](TObjChannel &channel) { NewChannel(channel); };
    engine->OnChannelWorking = [this](TObjChannel &channel) { ChannelWorking(channel); };
    engine->OnChannelDone = [this](TObjChannel &channel) { ChannelDone(channel); };
    engine->OnIconFetched = [this](TObjChannel &channel) { ChannelIcon(channel); };
}

// ---- Nodes -------------------------------------------------------------------------

int TRssTree::NodeChannelId(const QTreeWidgetItem *node) { return node ? node->data(0, kChannelIdRole).toInt() : -1; }

// A channel node carries no serial role, so it gives -1, as does a null node.
int TRssTree::NodeItemSerial(const QTreeWidgetItem *node)
{
    const QVariant serial = node ? node->data(0, kItemSerialRole) : QVariant();
    return serial.isValid() ? serial.toInt() : -1;
}

// A title longer than kTitleChars keeps its first kTitleChars characters plus "..."; one of
// exactly kTitleChars is left whole. The full title is in the tooltip.
QString TRssTree::ShortTitle(const QString &title)
{
    return title.size() > kTitleChars ? title.left(kTitleChars) + QStringLiteral("...") : title;
}

// A linear scan over the top-level nodes; null when the channel has no node.
QTreeWidgetItem *TRssTree::ChannelNode(int channelId) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (NodeChannelId(topLevelItem(i)) == channelId)
            return topLevelItem(i);
    return nullptr;
}

// The index is stored even when it is out of range; -1 and any other out-of-range value clear the
// icon.
void TRssTree::SetNodeImageIdx(QTreeWidgetItem *node, int index)
{
    node->setData(0, kImageRole, index);
    node->setIcon(0, index >= 0 && index < m_images.size() ? m_images[index] : QIcon());
}

// Run through RunGuarded, so a failing handler does not break the tree's own work.
void TRssTree::debugEvent(const QString &text)
{
    if (OnDebugEvent)
        RunGuarded("RSS tree debug event", [&] { OnDebugEvent(text); });
}

// The node shows the channel's URL until the channel's first update puts its title there.
void TRssTree::NewChannel(TObjChannel &channel)
{
    debugEvent(QStringLiteral("New Channel: %1").arg(channel.Id()));
    auto *node = new QTreeWidgetItem;
    node->setData(0, kChannelIdRole, channel.Id());
    node->setText(0, text(channel.Url()));
    // Static channels come first, in the order they came; the user's follow them.
    int position = topLevelItemCount();
    // Walks over the leading static channels and stops at the first user channel or unknown id.
    // With static A and B followed by user C, a new static channel goes to position 2, between B
    // and C.
    if (channel.IsStatic()) {
        position = 0;
        while (position < topLevelItemCount()) {
            const TObjChannel *other = m_engine ? m_engine->channelGet(NodeChannelId(topLevelItem(position))) : nullptr;
            if (!other || !other->IsStatic())
                break;
            ++position;
        }
    }
    insertTopLevelItem(position, node);
    SetNodeImageIdx(node, -1);
}

// Only the spinning flag is set here; the shared timer draws the frames for every working channel.
void TRssTree::ChannelWorking(TObjChannel &channel)
{
    QTreeWidgetItem *node = ChannelNode(channel.Id());
    if (!node)
        return;
    node->setData(0, kSpinningRole, true);
    if (!m_spinTimer.isActive())
        m_spinTimer.start();
}

// All spinning nodes show the same frame. Once none is left, the timer stops, so an idle tree does
// not tick.
void TRssTree::SpinTick()
{
    m_spinFrame = (m_spinFrame + 1) % kSpinFrames;
    bool any = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = topLevelItem(i);
        if (node->data(0, kSpinningRole).toBool()) {
            SetNodeImageIdx(node, m_spinFrame);
            any = true;
        }
    }
    if (!any)
        m_spinTimer.stop();
}

void TRssTree::StopSpinner(QTreeWidgetItem *node)
{
    if (!node->data(0, kSpinningRole).toBool())
        return;
    node->setData(0, kSpinningRole, false);
    SetNodeImageIdx(node, -1);
}

// The spinner must stop first, since ChannelIcon leaves a spinning node alone. A failed channel
// keeps its items and only changes its look.
void TRssTree::ChannelDone(TObjChannel &channel)
{
    QTreeWidgetItem *node = ChannelNode(channel.Id());
    if (!node)
        return;
    StopSpinner(node);
    if (channel.IconIndex() >= 0 || channel.Error())
        ChannelIcon(channel);
    if (channel.Error()) {
        UpdateLook(node);
        return;
    }
    debugEvent(QStringLiteral("Channel Updated: %1").arg(channel.Id()));
    node->setText(0, text(channel.Title()));
    // One pass over the nodes and one over the items: nodes of items the channel let go
    // leave, items not yet below the node join at the end in list order.
    QSet<int> present;
    present.reserve(node->childCount());
    bool anyGone = false;
    for (int i = 0; i < node->childCount(); ++i) {
        const int serial = NodeItemSerial(node->child(i));
        if (channel.ItemBySerial(serial))
            present.insert(serial);
        else
            anyGone = true;
    }
    // Children are taken out and the kept ones put back in one batch, which also leaves them in
    // their old order. Whether the current item goes is decided before that; if it does, the
    // channel node becomes current, so the selection does not land on a neighbour.
    if (anyGone) {
        const bool currentGoes =
            currentItem() && currentItem()->parent() == node && !present.contains(NodeItemSerial(currentItem()));
        QList<QTreeWidgetItem *> kept;
        for (QTreeWidgetItem *child : node->takeChildren()) {
            if (present.contains(NodeItemSerial(child)))
                kept.push_back(child);
            else
                delete child;
        }
        node->addChildren(kept);
        if (currentGoes)
            setCurrentItem(node);
    }
    // New items are appended after the kept ones, in the channel's item order.
    QList<QTreeWidgetItem *> added;
    for (const auto &item : channel.Items()) {
        if (present.contains(item->serial))
            continue;
        auto *child = new QTreeWidgetItem;
        child->setData(0, kChannelIdRole, channel.Id());
        child->setData(0, kItemSerialRole, item->serial);
        child->setText(0, ShortTitle(text(item->title)));
        child->setToolTip(0, PlainToolTip(text(item->title)));
        added.push_back(child);
    }
    node->addChildren(added);
    // This sets the title with its counts, replacing the plain title set above.
    ChannelUpdate(channel.Id());
    for (int i = 0; i < node->childCount(); ++i)
        UpdateLook(node->child(i));
}

// A spinning node is skipped; ChannelDone calls this again once the spinner stops.
void TRssTree::ChannelIcon(TObjChannel &channel)
{
    QTreeWidgetItem *node = ChannelNode(channel.Id());
    if (!node || node->data(0, kSpinningRole).toBool())
        return;
    if (channel.Error()) {
        SetNodeImageIdx(node, ImgIdxError);
    } else if (m_engine && channel.IconIndex() >= 0
               && channel.IconIndex() < static_cast<int>(m_engine->ChannelIcons().size())) {
        // The engine's icon is not one of m_images, so the stored image index is cleared;
        // UpdateLook of a channel node does not touch the icon. An out-of-range icon index leaves
        // the current icon.
        node->setData(0, kImageRole, -1);
        node->setIcon(0, QIcon(QPixmap::fromImage(m_engine->ChannelIcons()[channel.IconIndex()])));
    }
    UpdateLook(node);
}

void TRssTree::ChannelUpdate(int channelId)
{
    QTreeWidgetItem *node = ChannelNode(channelId);
    const TObjChannel *channel = m_engine ? m_engine->channelGet(channelId) : nullptr;
    if (!node || !channel)
        return;
    // The text becomes "title (unread/total)", such as "News (3/20)"; a channel with no items
    // keeps its current text.
    if (!channel->Items().empty())
        node->setText(0, QStringLiteral("%1 (%2/%3)")
                             .arg(text(channel->Title()))
                             .arg(channel->UnreadCount())
                             .arg(channel->Items().size()));
    UpdateLook(node);
}

// Starts from the tree's own font and text brush each time, so a node that stops being unread or
// failed loses its bold or red.
void TRssTree::UpdateLook(QTreeWidgetItem *node)
{
    const TObjChannel *channel = m_engine ? m_engine->channelGet(NodeChannelId(node)) : nullptr;
    if (!channel)
        return;
    QFont font = this->font();
    QBrush colour = palette().brush(QPalette::Text);
    if (!node->parent()) {
        font.setBold(channel->UnreadCount() > 0);
        if (channel->Error())
            colour = QBrush(Qt::red);
    } else if (const TObjChannelItem *item = channel->ItemBySerial(NodeItemSerial(node))) {
        // The icon is set only when the stored image index differs, so unchanged items cost no
        // icon update.
        const int image = item->read ? ImgIdxRead : ImgIdxUnread;
        if (node->data(0, kImageRole) != QVariant(image))
            SetNodeImageIdx(node, image);
        font.setBold(!item->read);
    }
    // Every change tells the view; a refresh of thousands of items changes few of them.
    if (node->font(0) != font)
        node->setFont(0, font);
    if (node->foreground(0) != colour)
        node->setForeground(0, colour);
}

// Nothing happens unless the node exists and the engine agreed to remove the channel.
void TRssTree::RemoveChannelNode(int channelId)
{
    QTreeWidgetItem *node = ChannelNode(channelId);
    if (!node || !m_engine || !m_engine->RemoveChannel(channelId))
        return;
    // The node goes only once the engine let the channel go. Qt would make a neighbour
    // current as it goes, and the next Remove would take a channel the user never chose:
    // nothing is selected afterwards.
    {
        // m_quietSelection stops SelectionChanged for the selection changes inside the block; the
        // rollback restores it at the closing brace, and then one call reports that nothing is
        // selected.
        const QScopedValueRollback quiet(m_quietSelection, true);
        setCurrentItem(nullptr);
        clearSelection();
        delete node;
    }
    SelectionChanged();
}

// Only a channel node is refreshed; with an item node current, nothing happens.
void TRssTree::RefreshSelected()
{
    QTreeWidgetItem *node = currentItem();
    if (node && !node->parent() && m_engine)
        m_engine->RefreshChannel(NodeChannelId(node));
}

// Only a channel node can be removed; an item node being current does nothing.
void TRssTree::RemoveSelected()
{
    QTreeWidgetItem *node = currentItem();
    if (node && !node->parent())
        RemoveChannelNode(NodeChannelId(node));
}

// ---- Selection ---------------------------------------------------------------------

void TRssTree::SelectionChanged()
{
    if (m_quietSelection)
        return;
    // Run guarded, so a failing handler cannot break the selection handling.
    RunGuarded("RSS tree selection", [this] {
        // Stopped on every change, so a pending mark cannot hit the newly selected item.
        m_markReadTimer->stop();
        QTreeWidgetItem *node = currentItem();
        const TObjChannel *channel = m_engine && node ? m_engine->channelGet(NodeChannelId(node)) : nullptr;
        // Nothing usable selected: every flag is false and an empty topic is sent, which ShowTopic
        // turns into the placeholder page.
        if (!node || !channel) {
            if (OnSelectionChange)
                OnSelectionChange(false, false, false);
            if (OnItemSelect)
                OnItemSelect(TRssTopic{});
            return;
        }
        bool topLevel = false;
        if (!node->parent()) {
            // A failed channel reports its node without sending a topic, so the view keeps what it
            // showed.
            if (channel->Error()) {
                if (OnSelectionChange)
                    OnSelectionChange(true, true, channel->IsStatic());
                return;
            }
            topLevel = true;
            // A channel node shows its first item; topLevel keeps that item from being marked
            // read.
            node = node->childCount() > 0 ? node->child(0) : nullptr;
        }
        // The flags passed are: something is selected, it is a channel node, and it is a static
        // channel's node.
        if (OnSelectionChange)
            OnSelectionChange(true, topLevel, topLevel && channel->IsStatic());
        const TObjChannelItem *item = node ? channel->ItemBySerial(NodeItemSerial(node)) : nullptr;
        if (!item)
            return;
        if (OnItemSelect)
            OnItemSelect(TRssTopic{text(item->title), text(item->link), text(item->description),
                                   item->enclosure ? text(item->enclosure->url) : QString(), text(item->pubDate)});
        // Only an item node that stays selected is marked; a channel node never is.
        if (!item->read && !topLevel)
            m_markReadTimer->start();
    });
}

void TRssTree::MarkReadTimerEvent()
{
    // The current node is checked again on each tick, since it may have changed since the timer
    // started; a channel node or no node does nothing.
    QTreeWidgetItem *node = currentItem();
    if (!node || !node->parent() || !m_engine)
        return;
    const int channelId = NodeChannelId(node);
    TObjChannel *channel = m_engine->channelGet(channelId);
    TObjChannelItem *item = channel ? channel->ItemBySerial(NodeItemSerial(node)) : nullptr;
    if (!item)
        return;
    m_engine->MarkItemRead(channelId, item->id);
    // The item is also set read locally, so the counts and the bold type update at once.
    item->read = true;
    ChannelUpdate(channelId);
    UpdateLook(node);
}

void TRssTree::mousePressEvent(QMouseEvent *event)
{
    // A press on empty space clears the current item, which runs SelectionChanged with nothing
    // selected; the base handler is not called for it.
    if (!itemAt(event->position().toPoint())) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    QTreeWidget::mousePressEvent(event);
}
