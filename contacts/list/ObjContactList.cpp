// The contact list and its tree model; see ObjContactList.h.
#include "contacts/list/ObjContactList.h"

#include "contacts/list/ObjPending.h"
#include "contacts/list/ObjUserBlock.h"
#include "contacts/list/TagRead.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/Scheduler.h"
#include "core/text/AnsiText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace {

// A group row carries id 0; the rows below group g carry g + 1.
constexpr quintptr kGroupId = 0;

// Characters of names set aside per contact as a list comes: a user name and, now and
// then, the name the own user gave.
constexpr size_t kNameRoom = 12;

std::unique_ptr<TObjEventTag> copyTag(const TObjEventTag &tag)
{
    auto copy = std::make_unique<TObjEventTag>(std::string(tag.Name()), std::string(tag.Value()));
    for (const auto &child : tag.Children())
        copy->AddChild(copyTag(*child));
    return copy;
}

// A fresh event with the same tags. Built from the tags, not the text: tags added by hand
// (the UID of a local API presence line) are not in the text.
std::unique_ptr<TObjEvent> copyEvent(const TObjEvent &event)
{
    auto copy = std::make_unique<TObjEvent>(event.Id());
    for (const auto &tag : event.Tags())
        copy->AddTag(copyTag(*tag));
    return copy;
}

// An exact name, compared without a call.
template <size_t N>
bool isName(std::string_view name, const char (&text)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), text, N - 1) == 0;
}

// Where a child of a BUDDY entry goes, by its exact name; none for other names. The
// length picks the candidates, so each name costs one fixed-size comparison or two.
const TObjEventTag **buddyField(std::string_view name, const TObjEventTag *&uid, const TObjEventTag *&display,
                                const TObjEventTag *&user, const TObjEventTag *&status, const TObjEventTag *&gender,
                                const TObjEventTag *&age)
{
    switch (name.size()) {
    case 3:
        return std::memcmp(name.data(), "UID", 3) == 0   ? &uid
               : std::memcmp(name.data(), "AGE", 3) == 0 ? &age
                                                         : nullptr;
    case 6:
        return std::memcmp(name.data(), "STATUS", 6) == 0   ? &status
               : std::memcmp(name.data(), "GENDER", 6) == 0 ? &gender
                                                            : nullptr;
    case 7: return std::memcmp(name.data(), "DISPLAY", 7) == 0 ? &display : nullptr;
    case 8: return std::memcmp(name.data(), "USERNAME", 8) == 0 ? &user : nullptr;
    default: return nullptr;
    }
}

} // namespace

TObjContactList::TObjContactList(const ContactsContext &context, QObject *parent)
    : QAbstractItemModel(parent), m_context(context)
{
    m_block = std::make_unique<TObjUserBlock>(context);
    m_pending = std::make_unique<TObjPending>(context, [this](int32_t uid) { return IsContact(uid); });
    m_pending->OnChanged = [this] {
        if (OnAuthListChanged)
            OnAuthListChanged();
    };
    m_groups[kOnlineGroup].info = {context.lang.GetText(LangKey::fld_clist_1), false, false, true, -1};
    m_groups[kOfflineGroup].info = {context.lang.GetText(LangKey::fld_clist_2), false, false, false, -1};
    m_listener = new TObjEventListener("OBJ_CONTACTLIST");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_context.queue.Add(m_listener);
    m_context.trans.RequestPendingList();
    m_context.trans.RequestContactList();
}

TObjContactList::~TObjContactList()
{
    *m_alive = false;
    m_context.queue.Remove(m_listener);
}

// ---- Server traffic ----------------------------------------------------------------

void TObjContactList::onEvent(const TObjEvent &event)
{
    switch (event.Id()) {
    case EventId::kContactList: {
        parseList(event);
        // The tree is built on a later turn of the loop, after every listener has seen
        // the reply; the model may be gone by then.
        std::weak_ptr<bool> alive = m_alive;
        m_context.scheduler.post([this, alive] {
            if (const auto token = alive.lock(); token && *token)
                CreateContactTree();
        });
        m_pending->AutoAuthorise();
        break;
    }
    case EventId::kPresence:
        if (!m_ready)
            m_presenceQueue.push_back(copyEvent(event));
        break;
    case EventId::kBlockListChanged:
    case EventId::kContactsChanged:
        if (m_ready)
            RefreshCaptions();
        break;
    default: break;
    }
}

void TObjContactList::parseList(const TObjEvent &event)
{
    using namespace contacts_detail;
    const TObjEventTagList &tags = event.Tags();
    const int count = tags.GetCount();
    // Room for every tag: as the server sends the list, all but the first are entries.
    reserveContacts(static_cast<size_t>(count));
    // The entries in order. The id of each (its first UID child; -1 when that is missing
    // or not a number) is read while the entry before it is handled, and its place in
    // the index fetched from memory meanwhile.
    const auto nextEntry = [&tags, count](int from) {
        while (from < count && !isName(tags.GetItem(from)->Name(), "BUDDY"))
            ++from;
        return from;
    };
    struct Id {
        int32_t uid = -1;
        bool given = false;
    };
    const auto idOf = [&tags, count](int at) {
        Id id;
        if (at < count) {
            for (const auto &child : tags.GetItem(at)->Children()) {
                if (isName(child->Name(), "UID")) {
                    id.given = TryIntValue(child, id.uid);
                    break;
                }
            }
        }
        return id;
    };
    int entries = 0, duplicates = 0, unknownStatus = 0, missingUid = 0;
    std::string bytes; // the decoded bytes of one name at a time
    int at = nextEntry(0);
    Id next = idOf(at);
    while (at < count) {
        const TObjEventTag *tag = tags.GetItem(at);
        const Id id = next;
        at = nextEntry(at + 1);
        next = idOf(at);
        if (at < count)
            m_byUid.prefetch(next.uid);
        ++entries;
        if (!id.given)
            ++missingUid;
        // Taking the id's slot tells whether it is known: one look-up, not two. A known
        // user's record goes straight back.
        Node *node = m_nodes.make();
        if (!m_byUid.insert(id.uid, node)) {
            m_nodes.release(node);
            ++duplicates;
            continue;
        }
        // One pass over the entry's children; the first of each name counts.
        const TObjEventTag *uidTag = nullptr, *displayTag = nullptr, *userTag = nullptr;
        const TObjEventTag *statusTag = nullptr, *genderTag = nullptr, *ageTag = nullptr;
        for (const auto &child : tag->Children()) {
            const TObjEventTag **slot =
                buddyField(child->Name(), uidTag, displayTag, userTag, statusTag, genderTag, ageTag);
            if (slot && !*slot)
                *slot = child;
        }
        node->uid = id.uid;
        NameBytes(displayTag, true, bytes);
        node->display = m_names.addAnsi(bytes);
        NameBytes(userTag, true, bytes);
        node->username = m_names.addAnsi(bytes);
        // The sort key from the name's bytes while they are at hand.
        node->key = latin1Key(bytes);
        node->status = IntValue(statusTag);
        node->gender = IntValue(genderTag);
        node->age = IntValue(ageTag);
        if (!PresenceValue::IsKnown(node->status))
            ++unknownStatus;
        if (node->status > 0)
            ++m_online;
        m_list.push_back(node);
    }
    m_context.Debug("TObjContactList -> list: " + std::to_string(entries) + " entries, " + std::to_string(duplicates)
                    + " duplicates, " + std::to_string(unknownStatus) + " unknown statuses, "
                    + std::to_string(missingUid) + " missing UIDs");
}

void TObjContactList::reserveContacts(size_t count)
{
    m_nodes.reserve(count);
    m_list.reserve(m_list.size() + count);
    m_byUid.reserve(m_byUid.size() + count);
    m_names.reserve(count * kNameRoom);
}

void TObjContactList::CreateContactTree()
{
    m_context.Debug("TObjContactList -> CreateContactTree");
    if (m_built) {
        // A second list: its new users join their groups; those known keep their rows.
        m_context.Debug("TObjContactList -> Malformed Tree, Exiting...");
        std::array<std::vector<Node *>, 2> joining;
        for (Node *node : m_list)
            if (node->group < 0)
                joining[static_cast<size_t>(groupFor(node->status))].push_back(node);
        for (int group : {kOnlineGroup, kOfflineGroup}) {
            const std::vector<Node *> &nodes = joining[static_cast<size_t>(group)];
            if (nodes.empty())
                continue;
            Rows &rows = m_groups[static_cast<size_t>(group)].rows;
            beginInsertRows(GroupIndex(group), rows.size(), rows.size() + static_cast<int>(nodes.size()) - 1);
            for (Node *node : nodes) {
                rows.append(node);
                node->group = group;
            }
            endInsertRows();
        }
        fixPlaceholders();
        groupCaptionsChanged();
    } else {
        beginInsertRows(QModelIndex(), 0, 1);
        // Sorted on a key made once per contact: the user name case-folded, which orders
        // as a case-insensitive comparison does. Stable: users of the same name stay in
        // order of arrival.
        std::array<std::vector<Node *>, 2> members;
        for (std::vector<Node *> &nodes : members)
            nodes.reserve(m_list.size());
        for (Node *node : m_list) {
            node->group = groupFor(node->status);
            members[static_cast<size_t>(node->group)].push_back(node);
        }
        for (size_t group = 0; group < m_groups.size(); ++group) {
            std::vector<Node *> &nodes = members[group];
            sortByFoldedName(nodes);
            GroupData &data = m_groups[group];
            data.rows.assign(std::move(nodes));
            data.info.Expanded = true;
            data.placeholder = data.rows.empty();
        }
        m_built = true;
        endInsertRows();
    }
    replayPresence();
}

namespace {

// Case folding of the Latin-1 letters in one byte each; 0 for the one letter whose folded
// form lies beyond Latin-1 (the micro sign, which folds to Greek mu), and for the bytes
// whose character lies beyond it (the euro sign, the quotes), which would sort among the
// bytes otherwise.
constexpr std::array<unsigned char, 256> kLatin1Folded = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        table[static_cast<size_t>(c)] = static_cast<unsigned char>(upper ? c + 0x20 : c);
        if (AnsiChar(static_cast<unsigned char>(c)) != c)
            table[static_cast<size_t>(c)] = 0;
    }
    table[0xB5] = 0;
    return table;
}();

// The folded byte of one character of a name; 0 when it has none.
unsigned char foldedByte(char16_t c) { return c < 0x100 ? kLatin1Folded[c] : 0; }

// Runs of up to this many are sorted in place; longer ones by std::stable_sort.
constexpr size_t kShortRun = 16;

} // namespace

TObjContactList::NameKey TObjContactList::latin1Key(std::string_view name)
{
    // The first sixteen folded bytes side by side, read as two words high byte first,
    // zero-padded: no folded byte is zero, so the words order as the names do. The rest
    // of the name has only to fold to bytes too.
    std::array<unsigned char, 16> head{};
    bool folds = true;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char folded = kLatin1Folded[static_cast<unsigned char>(name[i])];
        folds &= folded != 0;
        if (i < head.size())
            head[i] = folded;
    }
    if (!folds)
        return {0, 0, -1};
    const auto word = [&head](size_t from) {
        uint64_t value = 0;
        std::memcpy(&value, head.data() + from, sizeof value);
        return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
    };
    return {word(0), word(8), static_cast<int32_t>(name.size())};
}

TObjContactList::NameKey TObjContactList::textKey(QStringView name)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(name.size()));
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return {0, 0, -1};
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    return latin1Key(bytes);
}

void TObjContactList::sortByFoldedName(std::vector<Node *> &nodes) const
{
    // Names held as Latin-1 (all of the server's) are sorted on the byte keys made when
    // they came; any other name makes the whole group take text keys. Equal names keep
    // the order of arrival.
    const bool byteKeys =
        std::all_of(nodes.begin(), nodes.end(), [](const Node *node) { return node->key.length >= 0; });
    if (!byteKeys) {
        struct TextKeyed {
            QString key;
            Node *node;
        };
        std::vector<TextKeyed> texts;
        texts.reserve(nodes.size());
        for (Node *node : nodes)
            texts.push_back({m_names.text(node->username).toCaseFolded(), node});
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TextKeyed &a, const TextKeyed &b) { return a.key < b.key; });
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = texts[i].node;
        return;
    }

    struct Keyed {
        uint64_t high;
        uint64_t low;
        Node *node;
    };
    const size_t count = nodes.size();
    std::vector<Keyed> items(count), spare(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = {nodes[i]->key.high, nodes[i]->key.low, nodes[i]};

    // A stable radix sort on the first eight bytes, the last byte first; a byte that
    // all names share takes no pass (a list of "user1", "user2"... sorts in a few).
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const Keyed &item : items)
        for (size_t byte = 0; byte < 8; ++byte)
            ++counts[byte][(item.high >> (8 * byte)) & 0xFF];
    for (size_t byte = 0; byte < 8 && count > 1; ++byte) {
        std::array<uint32_t, 256> &places = counts[byte];
        if (places[(items[0].high >> (8 * byte)) & 0xFF] == count)
            continue;
        uint32_t sum = 0;
        for (uint32_t &place : places)
            sum += std::exchange(place, sum);
        for (const Keyed &item : items)
            spare[places[(item.high >> (8 * byte)) & 0xFF]++] = item;
        items.swap(spare);
    }

    // Names that share their first eight bytes: by the next eight, then by the rest of
    // the folded name (rarely reached), then the shorter first.
    const auto less = [this](const Keyed &a, const Keyed &b) {
        if (a.low != b.low)
            return a.low < b.low;
        const QStringView left = m_names.view(a.node->username);
        const QStringView right = m_names.view(b.node->username);
        const qsizetype common = std::min(left.size(), right.size());
        for (qsizetype i = 16; i < common; ++i) {
            const unsigned char x = foldedByte(left[i].unicode());
            const unsigned char y = foldedByte(right[i].unicode());
            if (x != y)
                return x < y;
        }
        return left.size() < right.size();
    };
    for (size_t begin = 0; begin < count;) {
        size_t end = begin + 1;
        while (end < count && items[end].high == items[begin].high)
            ++end;
        if (end - begin > kShortRun) {
            std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(begin),
                             items.begin() + static_cast<std::ptrdiff_t>(end), less);
        } else {
            for (size_t i = begin + 1; i < end; ++i) { // insertion sort: stable
                const Keyed item = items[i];
                size_t j = i;
                for (; j > begin && less(item, items[j - 1]); --j)
                    items[j] = items[j - 1];
                items[j] = item;
            }
        }
        begin = end;
    }
    for (size_t i = 0; i < count; ++i)
        nodes[i] = items[i].node;
}

void TObjContactList::replayPresence()
{
    // Ready first: the copies then take the path of any later presence change. Nothing
    // here runs the loop, so nothing can free the model between two copies, and the
    // copies themselves are never queued again.
    std::vector<std::unique_ptr<TObjEvent>> queued = std::move(m_presenceQueue);
    m_presenceQueue.clear();
    m_ready = true;
    listChanged();
    // A listener may end the session (and free this model) while a copy is handled.
    const std::shared_ptr<bool> alive = m_alive;
    EventPoster &poster = m_context.queue;
    for (const auto &event : queued) {
        poster.PostEvent(copyEvent(*event));
        if (!*alive)
            return;
    }
}

void TObjContactList::listChanged()
{
    if (OnListChanged)
        OnListChanged();
}

void TObjContactList::CleanUp()
{
    m_context.Debug("ContactObj->CleanUp 1");
    beginResetModel();
    for (GroupData &group : m_groups) {
        group.rows.clear();
        group.placeholder = false;
    }
    m_byUid.clear();
    m_list.clear();
    m_list.shrink_to_fit();
    m_nodes.clear();
    m_names.clear();
    m_online = 0;
    m_presenceQueue.clear();
    m_built = false;
    endResetModel();
    m_context.Debug("ContactObj->CleanUp FINISHED");
}

// ---- Queries ------------------------------------------------------------------------

TObjContactList::Node *TObjContactList::find(int32_t uid) const { return m_byUid.find(uid); }

int TObjContactList::IndexOfContact(int32_t uid) const
{
    const Node *node = find(uid);
    if (!node)
        return -1;
    return static_cast<int>(std::find(m_list.begin(), m_list.end(), node) - m_list.begin());
}

std::optional<Contact> TObjContactList::FindContact(int32_t uid) const
{
    const Node *node = find(uid);
    if (!node)
        return std::nullopt;
    return contactOf(*node);
}

Contact TObjContactList::contactOf(const Node &node) const
{
    Contact contact;
    contact.UID = node.uid;
    contact.Age = node.age;
    contact.Gender = node.gender;
    contact.Username = m_names.text(node.username);
    contact.Display = m_names.text(node.display);
    contact.Status = node.status;
    return contact;
}

QString TObjContactList::GetUsername(int32_t uid) const
{
    const Node *node = find(uid);
    return node ? m_names.text(node->username) : QString();
}

int32_t TObjContactList::GetStatus(int32_t uid) const
{
    const Node *node = find(uid);
    return node ? node->status : PresenceValue::kOffline;
}

int32_t TObjContactList::FindUidByUsername(const QString &name) const
{
    // ASCII letters only: other letters compare as they are.
    const auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    const auto same = [&](QStringView text) {
        if (text.size() != name.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (asciiLower(text[i].unicode()) != asciiLower(name[i].unicode()))
                return false;
        return true;
    };
    for (const auto &node : m_list)
        if (same(m_names.view(node->username)))
            return node->uid;
    return -1;
}

int TObjContactList::OnlineCount() const { return m_online; }

QStringList TObjContactList::UsernameList() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_list.size()));
    for (const auto &node : m_list)
        names.append(m_names.text(node->username));
    return names;
}

bool TObjContactList::IsContactNode(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.data(KindRole).toInt() == ContactNode;
}

QString TObjContactList::StatusText(int32_t status, bool own) const
{
    static constexpr std::string_view keys[] = {LangKey::fld_olstat_0, LangKey::fld_olstat_1, LangKey::fld_olstat_2,
                                                LangKey::fld_olstat_3, LangKey::fld_olstat_4};
    if (status == PresenceValue::kOffline && own)
        return m_context.lang.GetText(LangKey::fld_olstat_5);
    if (!PresenceValue::IsKnown(status))
        return QString();
    return m_context.lang.GetText(keys[status]);
}

int TObjContactList::StatusImageIndex(int32_t status, int32_t /*gender*/)
{
    if (status >= 0 && status <= ContactPicture::kBlocked)
        return status;
    return status > 0 ? PresenceValue::kOnline : PresenceValue::kOffline;
}

int TObjContactList::ContactImageIndex(int32_t status, int32_t /*gender*/, bool blocked)
{
    if (blocked)
        return ContactPicture::kBlocked;
    if (PresenceValue::IsKnown(status))
        return status;
    return status > 0 ? PresenceValue::kOnline : PresenceValue::kOffline;
}

int TObjContactList::treePicture(const Node &node) const
{
    // A blocked user shows as blocked only while online: offline looks the same for both.
    const int32_t status = node.status;
    if (status > 0 && IsBlocked(node.uid))
        return ContactPicture::kBlocked;
    if (PresenceValue::IsKnown(status))
        return status;
    return status > 0 ? PresenceValue::kOnline : PresenceValue::kOffline;
}

QStringView TObjContactList::shownName(const Node &node) const
{
    return m_names.view(node.display.size ? node.display : node.username);
}

QString TObjContactList::captionOf(const Node &node) const
{
    const QString name = shownName(node).toString();
    QString status;
    if (IsBlocked(node.uid))
        status = m_context.lang.GetText(LangKey::fld_olstat_6);
    else if (node.status >= PresenceValue::kAway && node.status <= PresenceValue::kOnThePhone)
        status = StatusText(node.status, false);
    else
        return name;
    QString caption = QStringLiteral("[NAME] ([STATUS])");
    caption = ReplacePlaceholder(caption, QStringLiteral("[NAME]"), name);
    return ReplacePlaceholder(caption, QStringLiteral("[STATUS]"), status);
}

QString TObjContactList::groupCaption(int group) const
{
    const GroupData &data = m_groups[static_cast<size_t>(group)];
    return data.info.Name + QStringLiteral(" (") + QString::number(data.rows.size()) + QLatin1Char(')');
}

void TObjContactList::SetGroupExpanded(int group, bool expanded)
{
    if (group != kOnlineGroup && group != kOfflineGroup)
        return;
    m_groups[static_cast<size_t>(group)].info.Expanded = expanded;
    if (m_built) {
        const QModelIndex index = GroupIndex(group);
        emit dataChanged(index, index, {PictureRole});
    }
}

QModelIndex TObjContactList::GroupIndex(int group) const
{
    if (!m_built || (group != kOnlineGroup && group != kOfflineGroup))
        return {};
    return createIndex(group, 0, kGroupId);
}

QModelIndex TObjContactList::ContactIndex(int32_t uid) const
{
    const Node *node = find(uid);
    if (!node || node->group < 0)
        return {};
    return createIndex(rowOf(node), 0, static_cast<quintptr>(node->group + 1));
}

int TObjContactList::rowOf(const Node *node) const
{
    return m_groups[static_cast<size_t>(node->group)].rows.rowOf(node);
}

int TObjContactList::Rows::rowOf(const Node *node) const
{
    int row = 0;
    for (int i = node->slot; i > 0; i -= i & -i)
        row += m_tree[static_cast<size_t>(i)];
    return row;
}

TObjContactList::Node *TObjContactList::Rows::at(int row) const
{
    // The first slot with row + 1 live slots up to and including it.
    const int capacity = static_cast<int>(m_tree.size()) - 1;
    int position = 0;
    int wanted = row + 1;
    for (int step = std::bit_floor(static_cast<unsigned>(std::max(capacity, 1))); step > 0; step >>= 1)
        if (position + step <= capacity && m_tree[static_cast<size_t>(position + step)] < wanted) {
            position += step;
            wanted -= m_tree[static_cast<size_t>(position)];
        }
    return m_slots[static_cast<size_t>(position)];
}

void TObjContactList::Rows::add(int slot, int delta)
{
    const int capacity = static_cast<int>(m_tree.size()) - 1;
    for (int i = slot + 1; i <= capacity; i += i & -i)
        m_tree[static_cast<size_t>(i)] += delta;
}

void TObjContactList::Rows::rebuild()
{
    const size_t capacity = std::bit_ceil(std::max<size_t>(m_slots.size() + 1, 16));
    m_tree.assign(capacity + 1, 0);
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        m_tree[slot + 1] = m_slots[slot] ? 1 : 0;
        if (m_slots[slot])
            m_slots[slot]->slot = static_cast<int>(slot);
    }
    for (size_t i = 1; i <= capacity; ++i)
        if (const size_t up = i + (i & (~i + 1)); up <= capacity)
            m_tree[up] += m_tree[i];
}

void TObjContactList::Rows::append(Node *node)
{
    m_slots.push_back(node);
    ++m_count;
    if (m_slots.size() + 1 > m_tree.size()) { // the tree grows by doubling
        rebuild();
        return;
    }
    node->slot = static_cast<int>(m_slots.size()) - 1;
    add(node->slot, 1);
}

void TObjContactList::Rows::remove(Node *node)
{
    m_slots[static_cast<size_t>(node->slot)] = nullptr;
    add(node->slot, -1);
    node->slot = -1;
    --m_count;
    // Holes are dropped once they are half of the slots: amortised constant time.
    const size_t holes = m_slots.size() - static_cast<size_t>(m_count);
    if (holes > 32 && holes * 2 > m_slots.size()) {
        std::erase(m_slots, nullptr);
        rebuild();
    }
}

void TObjContactList::Rows::clear()
{
    m_slots.clear();
    m_tree.clear();
    m_count = 0;
}

void TObjContactList::Rows::assign(std::vector<Node *> nodes)
{
    m_slots = std::move(nodes);
    m_count = static_cast<int>(m_slots.size());
    rebuild();
}

// ---- Changes ------------------------------------------------------------------------

void TObjContactList::appendToGroup(Node *node, int group)
{
    GroupData &target = m_groups[static_cast<size_t>(group)];
    const int row = target.rows.size();
    beginInsertRows(GroupIndex(group), row, row);
    target.rows.append(node);
    node->group = group;
    endInsertRows();
}

void TObjContactList::moveToGroup(Node *node, int group)
{
    const int from = node->group;
    const int row = rowOf(node);
    GroupData &source = m_groups[static_cast<size_t>(from)];
    GroupData &target = m_groups[static_cast<size_t>(group)];
    const int destination = target.rows.size();
    beginMoveRows(GroupIndex(from), row, row, GroupIndex(group), destination);
    source.rows.remove(node);
    target.rows.append(node);
    node->group = group;
    endMoveRows();
}

void TObjContactList::fixPlaceholders()
{
    for (int group : {kOnlineGroup, kOfflineGroup}) {
        GroupData &data = m_groups[static_cast<size_t>(group)];
        const int contacts = data.rows.size();
        if (contacts > 0 && data.placeholder) {
            beginRemoveRows(GroupIndex(group), contacts, contacts);
            data.placeholder = false;
            endRemoveRows();
        } else if (contacts == 0 && !data.placeholder) {
            beginInsertRows(GroupIndex(group), 0, 0);
            data.placeholder = true;
            endInsertRows();
        }
    }
}

void TObjContactList::groupCaptionsChanged()
{
    emit dataChanged(GroupIndex(kOnlineGroup), GroupIndex(kOfflineGroup), {Qt::DisplayRole, CaptionRole, PictureRole});
}

void TObjContactList::eraseFromList(Node *node)
{
    m_byUid.erase(node->uid);
    if (node->status > 0)
        --m_online;
    if (const auto it = std::find(m_list.begin(), m_list.end(), node); it != m_list.end())
        m_list.erase(it);
    m_names.drop(node->username);
    m_names.drop(node->display);
    m_nodes.release(node);
    compactNamesIfWasteful();
}

void TObjContactList::replaceName(NameStore::Ref &name, QStringView text)
{
    m_names.drop(name);
    name = m_names.add(text);
    compactNamesIfWasteful();
}

void TObjContactList::compactNamesIfWasteful()
{
    if (!m_names.wasteful())
        return;
    NameStore names;
    for (Node *node : m_list) {
        node->username = names.add(m_names.view(node->username));
        node->display = names.add(m_names.view(node->display));
    }
    m_names.swap(names);
}

void TObjContactList::setStatus(Node &node, int32_t status)
{
    m_online += (status > 0 ? 1 : 0) - (node.status > 0 ? 1 : 0);
    node.status = status;
}

void TObjContactList::SetDisplayName(int32_t uid, const QString &display)
{
    Node *node = find(uid);
    if (!node)
        return;
    replaceName(node->display, display);
    if (node->group < 0)
        return;
    const QModelIndex index = createIndex(rowOf(node), 0, static_cast<quintptr>(node->group + 1));
    emit dataChanged(index, index, {Qt::DisplayRole, CaptionRole, ContactRole});
}

void TObjContactList::updateBuddyStatus(int32_t uid, int32_t status)
{
    Node *node = find(uid);
    if (node && node->group >= 0) {
        if (status == PresenceValue::kRemove) {
            const int group = node->group;
            const int row = rowOf(node);
            beginRemoveRows(GroupIndex(group), row, row);
            m_groups[static_cast<size_t>(group)].rows.remove(node);
            node->group = -1;
            endRemoveRows();
            eraseFromList(node);
        } else {
            setStatus(*node, status);
            const int group = groupFor(status);
            if (group != node->group) {
                moveToGroup(node, group);
            }
            const QModelIndex index = createIndex(rowOf(node), 0, static_cast<quintptr>(node->group + 1));
            emit dataChanged(index, index, {Qt::DisplayRole, CaptionRole, PictureRole, ContactRole});
        }
    } else if (node) {
        // Not in the tree yet: the build shows what the list holds by then.
        if (status == PresenceValue::kRemove)
            eraseFromList(node);
        else
            setStatus(*node, status);
    }
    if (m_built) {
        fixPlaceholders();
        m_context.Debug("updateBuddyStatus -> 5");
        groupCaptionsChanged();
    }
    listChanged();
}

void TObjContactList::AddContact(const Contact &contact)
{
    if (IsContact(contact.UID))
        return;
    Node *node = m_nodes.make();
    node->uid = contact.UID;
    node->age = contact.Age;
    node->gender = contact.Gender;
    node->status = contact.Status;
    node->username = m_names.add(contact.Username);
    node->display = m_names.add(contact.Display);
    node->key = textKey(contact.Username);
    if (contact.Status > 0)
        ++m_online;
    m_byUid.insert(contact.UID, node);
    m_list.push_back(node);
    if (m_built)
        appendToGroup(node, groupFor(contact.Status));
    updateBuddyStatus(contact.UID, PresenceValue::kOffline);
    RefreshCaptions();
}

void TObjContactList::RemoveContact(int32_t uid)
{
    updateBuddyStatus(uid, PresenceValue::kRemove);
    RefreshCaptions();
}

void TObjContactList::RefreshCaptions()
{
    // The group names follow the language; the counts stay. Contact captions are made as
    // rows are shown: repainting the rows is all they take.
    m_groups[kOnlineGroup].info.Name = m_context.lang.GetText(LangKey::fld_clist_1);
    m_groups[kOfflineGroup].info.Name = m_context.lang.GetText(LangKey::fld_clist_2);
    RefreshImages();
    listChanged();
}

void TObjContactList::RefreshImages()
{
    if (!m_built)
        return;
    groupCaptionsChanged();
    for (int group : {kOnlineGroup, kOfflineGroup}) {
        const int rows = rowCount(GroupIndex(group));
        if (rows > 0)
            emit dataChanged(index(0, 0, GroupIndex(group)), index(rows - 1, 0, GroupIndex(group)));
    }
}

// ---- Blocked users and pending requests -------------------------------------------

void TObjContactList::BlockUser(int32_t uid, const QString &userName) { m_block->Block(uid, userName); }
void TObjContactList::UnblockUser(int32_t uid) { m_block->Unblock(uid); }
bool TObjContactList::IsBlocked(int32_t uid) const { return m_block->IsBlocked(uid); }
void TObjContactList::FillBlockedList(std::vector<ListRow> &rows) const { m_block->FillRows(rows); }
void TObjContactList::RemovePending(int32_t uid) { m_pending->Remove(uid); }
void TObjContactList::FillPendingList(std::vector<ListRow> &rows) const { m_pending->FillRows(rows); }
int TObjContactList::PendingCount() const { return m_pending->Count(); }

// ---- The tree model -------------------------------------------------------------------

QModelIndex TObjContactList::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, kGroupId);
    return createIndex(row, 0, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex TObjContactList::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kGroupId)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupId);
}

int TObjContactList::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_built ? 2 : 0;
    if (parent.column() != 0 || parent.internalId() != kGroupId)
        return 0;
    const GroupData &group = m_groups[static_cast<size_t>(parent.row())];
    return group.rows.size() + (group.placeholder ? 1 : 0);
}

int TObjContactList::columnCount(const QModelIndex &) const { return 1; }

Qt::ItemFlags TObjContactList::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_built)
        return Qt::NoItemFlags;
    // Asked for every row the view lays out: told from the place alone.
    if (index.internalId() == kGroupId)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() >= m_groups[static_cast<size_t>(index.internalId() - 1)].rows.size())
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant TObjContactList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_built)
        return {};
    if (index.internalId() == kGroupId) {
        const int group = index.row();
        switch (role) {
        case Qt::DisplayRole:
        case CaptionRole: return groupCaption(group);
        case PictureRole:
            return m_groups[static_cast<size_t>(group)].info.Expanded ? ContactPicture::kGroupExpanded
                                                                      : ContactPicture::kGroupCollapsed;
        case KindRole: return GroupNode;
        default: return {};
        }
    }
    const GroupData &group = m_groups[static_cast<size_t>(index.internalId() - 1)];
    if (index.row() >= group.rows.size()) {
        switch (role) {
        case Qt::DisplayRole:
        case CaptionRole: return m_context.lang.GetText(LangKey::fld_clist_empty);
        case PictureRole: return ContactPicture::kNone;
        case KindRole: return PlaceholderNode;
        default: return {};
        }
    }
    const Node &node = *group.rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CaptionRole: return captionOf(node);
    case PictureRole: return treePicture(node);
    case KindRole: return ContactNode;
    case ContactRole: return QVariant::fromValue(contactOf(node));
    case UidRole: return node.uid;
    default: return {};
    }
}
