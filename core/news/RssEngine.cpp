// The news engine; see RssEngine.h.
#include "core/news/RssEngine.h"

#include "core/runtime/Logger.h"
#include "core/text/NumberText.h"
#include "platform/FileIo.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace {

constexpr const char *kFeedsSection = "FEEDS";
constexpr size_t kStoreMaxBytes = size_t(16) << 20;

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void logLine(const QString &text)
{
    if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("News"), text);
}

} // namespace

// ---- TObjChannel -----------------------------------------------------------------

TObjChannel::TObjChannel(int id, std::string url, bool isStatic)
    : m_id(id), m_url(std::move(url)), m_section(upper(m_url)), m_static(isStatic)
{}

TObjChannelItem *TObjChannel::Item(std::string_view itemId) const
{
    const auto found = m_itemIndex.find(std::string(itemId));
    return found == m_itemIndex.end() ? nullptr : found->second;
}

TObjChannelItem *TObjChannel::ItemBySerial(int serial) const
{
    const auto found = m_serialIndex.find(serial);
    return found == m_serialIndex.end() ? nullptr : found->second;
}

int TObjChannel::UnreadCount() const
{
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const auto &item) { return !item->read; }));
}

int TObjChannel::RefreshInterval() const { return m_refreshTimer ? m_refreshTimer->interval() : 0; }

// ---- TRssEngine ------------------------------------------------------------------

TRssEngine::TRssEngine(Scheduler &scheduler, std::unique_ptr<TRssFetcher> fetcher, int minuteMs)
    : m_scheduler(scheduler), m_minuteMs(std::max(minuteMs, 1)), m_fetcher(std::move(fetcher))
{
    m_fetcher->SetResultHandler([this](TRssJobResult result) { HandleResult(result); });
}

TRssEngine::~TRssEngine()
{
    // The fetcher goes first: nothing may report on channels that are being freed.
    m_fetcher.reset();
}

bool TRssEngine::channelExists(std::string_view url) const
{
    const std::string section = upper(url);
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [&](const auto &channel) { return channel->Section() == section; });
}

TObjChannel *TRssEngine::channelGet(int id) const
{
    for (const auto &channel : m_channels)
        if (channel->Id() == id)
            return channel.get();
    return nullptr;
}

void TRssEngine::AddChannel(const std::string &url, bool isStatic)
{
    if (url.empty() || channelExists(url))
        return;
    auto owned = std::make_unique<TObjChannel>(m_nextId++, url, isStatic);
    TObjChannel &channel = *owned;
    const int id = channel.Id();
    channel.m_refreshTimer = m_scheduler.repeatingTimer([this, id] {
        if (TObjChannel *timed = channelGet(id); timed && !timed->Error())
            Refresh(*timed);
    });
    channel.m_refreshTimer->setInterval(kRssDefaultTtl * m_minuteMs);
    m_channels.push_back(std::move(owned));
    if (!isStatic || SaveStaticFeeds) {
        m_store.WriteBool(kFeedsSection, url, isStatic);
        SaveStore();
    }
    if (OnNewChannel)
        OnNewChannel(channel);
    Refresh(channel);
    m_fetcher->Queue({id, UrlHost(url) + "favicon.ico", TRssJob::Target::Icon});
}

bool TRssEngine::RemoveChannel(int id)
{
    const auto it = std::find_if(m_channels.begin(), m_channels.end(),
                                 [id](const auto &channel) { return channel->Id() == id && !channel->IsStatic(); });
    if (it == m_channels.end())
        return false;
    std::unique_ptr<TObjChannel> channel = std::move(*it);
    m_channels.erase(it);
    m_store.DeleteKey(kFeedsSection, channel->Url());
    m_store.EraseSection(channel->Section());
    SaveStore();
    m_fetcher->Drop(id);
    return true;
}

void TRssEngine::RefreshChannel(int id)
{
    // A copy: a handler may add or remove channels.
    std::vector<int> ids;
    for (const auto &channel : m_channels)
        if (id == -1 || channel->Id() == id)
            ids.push_back(channel->Id());
    for (int each : ids)
        if (TObjChannel *channel = channelGet(each); channel && !channel->Busy())
            Refresh(*channel);
}

void TRssEngine::MarkItemRead(int channelId, std::string_view itemId)
{
    TObjChannel *channel = channelGet(channelId);
    if (!channel)
        return;
    const bool wasRead = m_store.ReadBool(channel->Section(), itemId, false);
    m_store.WriteBool(channel->Section(), itemId, true);
    if (!wasRead)
        SaveStore();
}

void TRssEngine::SetFilename(const std::string &name)
{
    m_filename = name;
    m_unreadableStore.reset();
    if (name.empty())
        return;
    // Temporaries of a write that a killed process left go before the store is read.
    platform::removeLeftoverTemporaries(name);
    if (const std::optional<std::string> text = platform::loadStoredFile(name, kStoreMaxBytes, m_unreadableStore))
        SetPersistentData(*text);
    else if (m_unreadableStore)
        logLine(QStringLiteral("The news store could not be read: %1")
                    .arg(QString::fromLocal8Bit(m_unreadableStore->reason.c_str())));
}

void TRssEngine::SetPersistentData(std::string_view text)
{
    m_store.SetText(text);
    // Every key in file order, read before adding writes to the same section.
    std::vector<std::pair<std::string, bool>> feeds;
    for (const std::string &key : m_store.ReadSection(kFeedsSection))
        feeds.emplace_back(key, m_store.ReadBool(kFeedsSection, key, false));
    for (const auto &[url, isStatic] : feeds)
        AddChannel(url, isStatic);
}

void TRssEngine::SaveStore()
{
    if (m_filename.empty())
        return;
    if (m_unreadableStore && m_unreadableStore->leftInPlace()) {
        logLine(QStringLiteral("The news store is not saved: it could not be read and is left as it is"));
        return;
    }
    std::string error;
    if (!platform::writeFileAtomically(m_filename, m_store.GetText(), 0600, &error))
        logLine(QStringLiteral("The news store could not be written: %1").arg(QString::fromStdString(error)));
    if (OnSaveRequest)
        OnSaveRequest(*this);
}

// ---- Cycles ------------------------------------------------------------------------

void TRssEngine::Refresh(TObjChannel &channel)
{
    if (channel.m_busy)
        return;
    channel.m_busy = true;
    channel.m_refreshTimer->stop();
    channel.m_error = false;
    ChannelExpire(channel);
    channel.m_refreshTimer->start();
}

void TRssEngine::ChannelExpire(TObjChannel &channel)
{
    if (OnChannelWorking)
        OnChannelWorking(channel);
    m_fetcher->Queue({channel.Id(), channel.Url(), TRssJob::Target::Feed});
}

void TRssEngine::HandleResult(const TRssJobResult &result)
{
    // A channel removed since its job was queued is gone; so is its result.
    TObjChannel *channel = channelGet(result.job.channelId);
    if (!channel)
        return;
    if (result.job.target == TRssJob::Target::Icon) {
        IconData(*channel, result.icon);
        return;
    }
    const bool ok = result.fetched && result.feed && !result.feed->error;
    ParseDone(*channel, ok ? &*result.feed : nullptr);
}

void TRssEngine::ParseDone(TObjChannel &channel, const TRssSnapshot *snapshot)
{
    const int id = channel.Id();
    const int firstNewSerial = channel.m_nextSerial;
    if (snapshot) {
        channel.m_info = *snapshot;
        channel.m_info.items.clear();
        TakeItems(channel, *snapshot);
        channel.m_hasData = true;
        const int ttl = std::clamp(snapshot->ttl, 1, kRssMaxTtl);
        const long long interval = static_cast<long long>(ttl) * m_minuteMs;
        channel.m_refreshTimer->start(static_cast<int>(std::min<long long>(interval, INT_MAX)));
    } else {
        channel.m_error = true;
    }
    ChannelParsed(channel, firstNewSerial);
    // The handler may have removed the channel.
    if (TObjChannel *still = channelGet(id))
        still->m_busy = false;
}

// Before the first good cycle every item of the feed is taken, equal titles too; from
// then on only items whose id is not listed yet, added at the end. Past the cap the
// oldest go: feeds list their newest first, so first the listed items the feed no longer
// carries (the oldest listed first), then the items the feed lists last, listed or new.
// All of it in time linear in the feed and the list.
void TRssEngine::TakeItems(TObjChannel &channel, const TRssSnapshot &snapshot)
{
    const bool first = !channel.m_hasData;
    // Where the feed first lists each id: the higher, the older.
    std::unordered_map<std::string_view, size_t> place;
    place.reserve(snapshot.items.size());
    for (size_t i = 0; i < snapshot.items.size(); ++i)
        place.emplace(snapshot.items[i].id, i);
    std::vector<size_t> fresh; // places in the feed
    {
        std::unordered_set<std::string_view> taken; // later cycles: an id counts once
        for (size_t i = 0; i < snapshot.items.size(); ++i) {
            const std::string &itemId = snapshot.items[i].id;
            if (first || (!channel.Item(itemId) && taken.insert(itemId).second))
                fresh.push_back(i);
        }
    }
    std::vector<std::unique_ptr<TObjChannelItem>> &listed = channel.m_items;
    const size_t wanted = listed.size() + fresh.size();
    if (wanted > kRssMaxItems) {
        size_t excess = wanted - kRssMaxItems;
        std::vector<bool> goes(listed.size(), false);
        for (size_t i = 0; i < listed.size() && excess > 0; ++i)
            if (!place.count(listed[i]->id)) {
                goes[i] = true;
                --excess;
            }
        if (excess > 0) {
            // What is left is all in the feed: the excess lowest in it go. A listed item
            // and a new one never share a place; listed twins share one, the later goes first.
            struct Ranked {
                size_t place;
                size_t index; // into listed, or into fresh past listed.size()
            };
            std::vector<Ranked> ranked;
            ranked.reserve(wanted);
            for (size_t i = 0; i < listed.size(); ++i)
                if (!goes[i])
                    ranked.push_back({place.at(listed[i]->id), i});
            for (size_t k = 0; k < fresh.size(); ++k)
                ranked.push_back({fresh[k], listed.size() + k});
            const auto older = [](const Ranked &a, const Ranked &b) {
                return a.place != b.place ? a.place > b.place : a.index > b.index;
            };
            std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(excess) - 1, ranked.end(),
                             older);
            std::vector<bool> freshGoes(fresh.size(), false);
            for (size_t r = 0; r < excess; ++r) {
                const size_t index = ranked[r].index;
                if (index < listed.size())
                    goes[index] = true;
                else
                    freshGoes[index - listed.size()] = true;
            }
            std::vector<size_t> keptFresh;
            for (size_t k = 0; k < fresh.size(); ++k)
                if (!freshGoes[k])
                    keptFresh.push_back(fresh[k]);
            fresh = std::move(keptFresh);
        }
        std::vector<std::unique_ptr<TObjChannelItem>> kept;
        kept.reserve(listed.size());
        for (size_t i = 0; i < listed.size(); ++i)
            if (!goes[i])
                kept.push_back(std::move(listed[i]));
        listed = std::move(kept);
        channel.m_itemIndex.clear();
        channel.m_serialIndex.clear();
        for (const auto &item : listed) {
            channel.m_itemIndex.emplace(item->id, item.get());
            channel.m_serialIndex.emplace(item->serial, item.get());
        }
    }
    listed.reserve(listed.size() + fresh.size());
    for (size_t at : fresh) {
        auto item = std::make_unique<TObjChannelItem>(snapshot.items[at]);
        item->channelId = channel.Id();
        item->serial = channel.m_nextSerial++;
        channel.m_itemIndex.emplace(item->id, item.get());
        channel.m_serialIndex.emplace(item->serial, item.get());
        listed.push_back(std::move(item));
    }
}

void TRssEngine::ChannelParsed(TObjChannel &channel, int firstNewSerial)
{
    // Items that joined in this cycle take their read marks from the store; listed ones
    // keep their own flags, which the store follows. The store marks an id, not an item:
    // of two listed items of equal title that the user read one, the other stays unread.
    if (channel.m_nextSerial > firstNewSerial) {
        // The section's marks are read once: a look-up per item would go through the
        // whole section each time.
        std::unordered_set<std::string> marked;
        for (const std::string &line : m_store.ReadSectionValues(channel.Section())) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos && TextToInt(std::string_view(line).substr(equals + 1)).value_or(0) != 0)
                marked.insert(upper(std::string_view(line).substr(0, equals)));
        }
        for (const auto &item : channel.m_items)
            if (item->serial >= firstNewSerial)
                item->read = marked.count(upper(item->id)) > 0;
    }
    if (OnChannelDone)
        OnChannelDone(channel);
}

void TRssEngine::IconData(TObjChannel &channel, const QImage &icon)
{
    if (!channel.Error() && !icon.isNull()) {
        m_icons.push_back(icon);
        channel.m_iconIndex = static_cast<int>(m_icons.size()) - 1;
    }
    if (OnIconFetched)
        OnIconFetched(channel);
}
