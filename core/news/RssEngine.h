#pragma once
// TRssEngine: the news reader's channels, their refresh timers and the store
// "newsdatastore.dat" (the user's feeds and the read marks of their items), all on the
// main thread. Downloads and parsing run in a TRssFetcher off it; every cycle of a
// channel ends in ParseDone, also when the download or the parse failed. Channels,
// items and the store are UTF-8 texts as the feeds and the user gave them.

#include "core/news/RssFetcher.h"
#include "core/news/RssParser.h"
#include "core/runtime/Scheduler.h"
#include "core/text/StreamIniFile.h"
#include "platform/FileIo.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A channel keeps at most this many items, the newest (feeds list newest first): a
// refresh makes room for new items by letting go of the listed items the feed no longer
// carries, then of those the feed lists last.
inline constexpr size_t kRssMaxItems = 3000;

class TObjChannel {
public:
    TObjChannel(int id, std::string url, bool isStatic);

    int Id() const { return m_id; }
    const std::string &Url() const { return m_url; }
    // The address in upper case: the channel's section in the store.
    const std::string &Section() const { return m_section; }
    bool IsStatic() const { return m_static; }
    bool HasData() const { return m_hasData; }
    bool Error() const { return m_error; }
    bool Busy() const { return m_busy; }
    int IconIndex() const { return m_iconIndex; }
    // The channel's fields as the last good parse gave them (its items aside).
    const TRssSnapshot &Info() const { return m_info; }
    const std::string &Title() const { return m_info.title; }
    int Ttl() const { return m_info.ttl; }
    // Items are added at the end; past kRssMaxItems, the oldest leave the list. An
    // item's address stays put while it is listed.
    const std::vector<std::unique_ptr<TObjChannelItem>> &Items() const { return m_items; }
    // The first listed item of that id.
    TObjChannelItem *Item(std::string_view itemId) const;
    // The listed item of that serial (TObjChannelItem::serial).
    TObjChannelItem *ItemBySerial(int serial) const;
    int UnreadCount() const;
    // The refresh timer's interval in milliseconds; 0 while it has none.
    int RefreshInterval() const;

private:
    friend class TRssEngine;

    int m_id;
    std::string m_url;
    std::string m_section;
    bool m_static;
    bool m_hasData = false;
    bool m_error = false;
    bool m_busy = false;
    int m_iconIndex = -1;
    TRssSnapshot m_info;
    std::vector<std::unique_ptr<TObjChannelItem>> m_items;
    // Item id -> the first listed item of that id; serial -> its item.
    std::unordered_map<std::string, TObjChannelItem *> m_itemIndex;
    std::unordered_map<int, TObjChannelItem *> m_serialIndex;
    int m_nextSerial = 0;
    std::unique_ptr<Scheduler::Timer> m_refreshTimer;
};

class TRssEngine {
public:
    using ChannelEvent = std::function<void(TObjChannel &)>;

    // minuteMs: the length of a ttl minute (tests shorten it).
    TRssEngine(Scheduler &scheduler, std::unique_ptr<TRssFetcher> fetcher, int minuteMs = 60000);
    ~TRssEngine();
    TRssEngine(const TRssEngine &) = delete;
    TRssEngine &operator=(const TRssEngine &) = delete;

    ChannelEvent OnNewChannel;
    ChannelEvent OnChannelWorking;
    ChannelEvent OnChannelDone;
    ChannelEvent OnIconFetched;
    std::function<void(TRssEngine &)> OnSaveRequest;
    // Channels from the server are written to the store only with this set.
    bool SaveStaticFeeds = false;

    // Nothing when a channel of that address (letter case ignored) exists.
    void AddChannel(const std::string &url, bool isStatic);
    bool channelExists(std::string_view url) const;
    TObjChannel *channelGet(int id) const;
    const std::vector<std::unique_ptr<TObjChannel>> &Channels() const { return m_channels; }
    // Only a channel that is not static; false when there is none such.
    bool RemoveChannel(int id);
    // One channel, or every one with -1; busy channels are left alone.
    void RefreshChannel(int id);
    void MarkItemRead(int channelId, std::string_view itemId);

    // Setting a name of an existing file loads the store from it. A store that cannot be
    // read (no permission, too large, no plain file) is never written over: it is kept
    // aside whole and the engine starts with an empty one, or, where it cannot be moved,
    // it is left in place and nothing is saved to it; UnreadableStore then says so.
    void SetFilename(const std::string &name);
    const std::string &Filename() const { return m_filename; }
    // The store the last SetFilename could not read, and what became of it.
    const std::optional<platform::UnreadableFile> &UnreadableStore() const { return m_unreadableStore; }
    std::string PersistentData() const { return m_store.GetText(); }
    // Loads the store from the text and adds its feeds.
    void SetPersistentData(std::string_view text);
    void SaveStore();

    // The site icons fetched so far; a channel's IconIndex points in here.
    const std::vector<QImage> &ChannelIcons() const { return m_icons; }

private:
    void Refresh(TObjChannel &channel);
    void ChannelExpire(TObjChannel &channel);
    void HandleResult(const TRssJobResult &result);
    void ParseDone(TObjChannel &channel, const TRssSnapshot *snapshot);
    void TakeItems(TObjChannel &channel, const TRssSnapshot &snapshot);
    // firstNewSerial: the items from this serial on joined in this cycle.
    void ChannelParsed(TObjChannel &channel, int firstNewSerial);
    void IconData(TObjChannel &channel, const QImage &icon);

    Scheduler &m_scheduler;
    int m_minuteMs;
    int m_nextId = 1;
    std::vector<std::unique_ptr<TObjChannel>> m_channels;
    std::vector<QImage> m_icons;
    TStreamIniFile m_store;
    std::string m_filename;
    std::optional<platform::UnreadableFile> m_unreadableStore;
    std::unique_ptr<TRssFetcher> m_fetcher; // last: gone before the channels it reports on
};
