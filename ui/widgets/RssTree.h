#pragma once
// TRssTree: the news tab's tree, one top-level node per channel of the engine with its
// items below. It spins a picture while a channel downloads, shows unread items in bold,
// failed channels in red and "title (unread/total)", reports the selected item, and
// marks an item read once it stayed selected for 4 seconds. Node data are numbers (the
// channel's id, the item's serial), never pointers into the engine; each listed item has
// its own node, also one whose title another item shares.

#include "core/runtime/Scheduler.h"

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

class TObjChannel;
class TRssEngine;

// What the topic view shows of the selected item.
struct TRssTopic {
    QString title;
    QString link;
    QString description;
    QString enclosure;
    QString date;
};

class TRssTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kTitleChars = 37;
    static constexpr int kMarkReadMs = 4000;
    static constexpr int kSpinFrameMs = 10;
    static constexpr int kSpinFrames = 8;

    TRssTree(Scheduler &scheduler, QWidget *parent = nullptr);
    ~TRssTree() override;

    // Binds the engine's events to the tree.
    void SetRssEngine(TRssEngine *engine);
    TRssEngine *RssEngine() const { return m_engine; }
    // Pictures 0..7 are the spinner frames; the three indexes name the others.
    void SetRssImages(QList<QIcon> images) { m_images = std::move(images); }
    int ImgIdxUnread = -1;
    int ImgIdxRead = -1;
    int ImgIdxError = -1;
    // The pictures the main window uses: 8 spinner frames, read, unread, failed.
    static QList<QIcon> DefaultImages();

    std::function<void(const TRssTopic &topic)> OnItemSelect;
    // anySelection, topLevelSelection, isStatic
    std::function<void(bool, bool, bool)> OnSelectionChange;
    std::function<void(const QString &)> OnDebugEvent;

    void RefreshSelected();
    void RemoveSelected();

    // The engine's events.
    void NewChannel(TObjChannel &channel);
    void ChannelWorking(TObjChannel &channel);
    void ChannelDone(TObjChannel &channel);
    void ChannelIcon(TObjChannel &channel);
    void ChannelUpdate(int channelId);
    void RemoveChannelNode(int channelId);

    QTreeWidgetItem *ChannelNode(int channelId) const;
    static int NodeChannelId(const QTreeWidgetItem *node);
    // The serial of an item node's item; -1 for a channel node.
    static int NodeItemSerial(const QTreeWidgetItem *node);
    // The text a node shows for an item title.
    static QString ShortTitle(const QString &title);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void SelectionChanged();
    void MarkReadTimerEvent();
    void SpinTick();
    void StopSpinner(QTreeWidgetItem *node);
    void UpdateLook(QTreeWidgetItem *node);
    void SetNodeImageIdx(QTreeWidgetItem *node, int index);
    void debugEvent(const QString &text);

    TRssEngine *m_engine = nullptr;
    QList<QIcon> m_images;
    std::unique_ptr<Scheduler::Timer> m_markReadTimer;
    QTimer m_spinTimer;
    int m_spinFrame = 0;
    // Set while a node is taken out: the selection changes that causes are not the user's.
    bool m_quietSelection = false;
};
