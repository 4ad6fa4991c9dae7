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

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

// A group row carries id 0; the rows below group g carry g + 1.
constexpr quintptr kGroupId = 0;

std::unique_ptr<TObjEventTag> copyTag(const TObjEventTag &tag)
{
    auto copy = std::make_unique<TObjEventTag>(tag.Name(), tag.Value());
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
    int entries = 0, duplicates = 0, unknownStatus = 0, missingUid = 0;
    m_list.reserve(m_list.size() + static_cast<size_t>(event.Tags().GetCount()));
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "BUDDY")
            continue;
        ++entries;
        using namespace contacts_detail;
        if (!HasIntChild(*tag, "UID"))
            ++missingUid;
        const int32_t uid = ChildInt(*tag, "UID");
        if (IsContact(uid)) {
            ++duplicates;
            continue;
        }
        auto node = std::make_unique<Node>();
        Contact &contact = node->contact;
        contact.UID = uid;
        contact.Display = ChildName(*tag, "DISPLAY", true);
        contact.Username = ChildName(*tag, "USERNAME", true);
        contact.Status = ChildInt(*tag, "STATUS");
        contact.Gender = ChildInt(*tag, "GENDER");
        contact.Age = ChildInt(*tag, "AGE");
        if (!Presence::IsKnown(contact.Status))
            ++unknownStatus;
        m_byUid.emplace(uid, node.get());
        m_list.push_back(std::move(node));
    }
    m_context.Debug("TObjContactList -> list: " + std::to_string(entries) + " entries, " + std::to_string(duplicates)
                    + " duplicates, " + std::to_string(unknownStatus) + " unknown statuses, "
                    + std::to_string(missingUid) + " missing UIDs");
}

void TObjContactList::CreateContactTree()
{
    m_context.Debug("TObjContactList -> CreateContactTree");
    if (m_built) {
        // A second list: its new users join their groups; those known keep their rows.
        m_context.Debug("TObjContactList -> Malformed Tree, Exiting...");
        for (const auto &node : m_list)
            if (node->group < 0) {
                node->caption = captionOf(node->contact);
                appendToGroup(node.get(), groupFor(node->contact.Status));
            }
        fixPlaceholders();
        groupCaptionsChanged();
    } else {
        beginInsertRows(QModelIndex(), 0, 1);
        for (GroupData &group : m_groups) {
            group.rows.clear();
            group.withCount = true;
            group.info.Expanded = true;
        }
        for (const auto &node : m_list) {
            node->caption = captionOf(node->contact);
            node->group = groupFor(node->contact.Status);
            m_groups[static_cast<size_t>(node->group)].rows.push_back(node.get());
        }
        for (GroupData &group : m_groups) {
            // Stable: users of the same name stay in order of arrival.
            std::stable_sort(group.rows.begin(), group.rows.end(), [](const Node *a, const Node *b) {
                return QString::compare(a->contact.Username, b->contact.Username, Qt::CaseInsensitive) < 0;
            });
            for (size_t row = 0; row < group.rows.size(); ++row)
                group.rows[row]->rowHint = static_cast<int>(row);
            group.placeholder = group.rows.empty();
        }
        m_built = true;
        endInsertRows();
    }
    replayPresence();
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
    m_presenceQueue.clear();
    m_built = false;
    endResetModel();
    m_context.Debug("ContactObj->CleanUp FINISHED");
}

// ---- Queries ------------------------------------------------------------------------

TObjContactList::Node *TObjContactList::find(int32_t uid) const
{
    const auto it = m_byUid.find(uid);
    return it == m_byUid.end() ? nullptr : it->second;
}

int TObjContactList::IndexOfContact(int32_t uid) const
{
    const Node *node = find(uid);
    if (!node)
        return -1;
    const auto it = std::find_if(m_list.begin(), m_list.end(), [node](const auto &item) { return item.get() == node; });
    return static_cast<int>(it - m_list.begin());
}

const Contact *TObjContactList::FindContact(int32_t uid) const
{
    const Node *node = find(uid);
    return node ? &node->contact : nullptr;
}

QString TObjContactList::GetUsername(int32_t uid) const
{
    const Node *node = find(uid);
    return node ? node->contact.Username : QString();
}

int32_t TObjContactList::GetStatus(int32_t uid) const
{
    const Node *node = find(uid);
    return node ? node->contact.Status : Presence::kOffline;
}

int32_t TObjContactList::FindUidByUsername(const QString &name) const
{
    // ASCII letters only: other letters compare as they are.
    const auto asciiLower = [](const QString &text) {
        QString lower = text;
        for (QChar &c : lower)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return lower;
    };
    const QString wanted = asciiLower(name);
    for (const auto &node : m_list)
        if (asciiLower(node->contact.Username) == wanted)
            return node->contact.UID;
    return -1;
}

int TObjContactList::OnlineCount() const
{
    return static_cast<int>(
        std::count_if(m_list.begin(), m_list.end(), [](const auto &node) { return node->contact.Status > 0; }));
}

QStringList TObjContactList::UsernameList() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_list.size()));
    for (const auto &node : m_list)
        names.append(node->contact.Username);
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
    if (status == Presence::kOffline && own)
        return m_context.lang.GetText(LangKey::fld_olstat_5);
    if (!Presence::IsKnown(status))
        return QString();
    return m_context.lang.GetText(keys[status]);
}

int TObjContactList::StatusImageIndex(int32_t status, int32_t /*gender*/)
{
    if (status >= 0 && status <= ContactPicture::kBlocked)
        return status;
    return status > 0 ? Presence::kOnline : Presence::kOffline;
}

int TObjContactList::ContactImageIndex(int32_t status, int32_t /*gender*/, bool blocked)
{
    if (blocked)
        return ContactPicture::kBlocked;
    if (Presence::IsKnown(status))
        return status;
    return status > 0 ? Presence::kOnline : Presence::kOffline;
}

int TObjContactList::treePicture(const Node &node) const
{
    // A blocked user shows as blocked only while online: offline looks the same for both.
    const int32_t status = node.contact.Status;
    if (status > 0 && IsBlocked(node.contact.UID))
        return ContactPicture::kBlocked;
    if (Presence::IsKnown(status))
        return status;
    return status > 0 ? Presence::kOnline : Presence::kOffline;
}

QString TObjContactList::captionOf(const Contact &contact) const
{
    const QString name = contact.Display.isEmpty() ? contact.Username : contact.Display;
    QString status;
    if (IsBlocked(contact.UID))
        status = m_context.lang.GetText(LangKey::fld_olstat_6);
    else if (contact.Status >= Presence::kAway && contact.Status <= Presence::kOnThePhone)
        status = StatusText(contact.Status, false);
    else
        return name;
    QString caption = QStringLiteral("[NAME] ([STATUS])");
    caption = ReplacePlaceholder(caption, QStringLiteral("[NAME]"), name);
    return ReplacePlaceholder(caption, QStringLiteral("[STATUS]"), status);
}

QString TObjContactList::groupCaption(int group) const
{
    const GroupData &data = m_groups[static_cast<size_t>(group)];
    if (!data.withCount)
        return data.info.Name;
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
    const std::vector<Node *> &rows = m_groups[static_cast<size_t>(node->group)].rows;
    const int last = static_cast<int>(rows.size()) - 1;
    for (int row = std::min(node->rowHint, last); row >= 0; --row)
        if (rows[static_cast<size_t>(row)] == node) {
            node->rowHint = row;
            return row;
        }
    // Not reached while the hints hold; a full search keeps it right if they do not.
    const auto it = std::find(rows.begin(), rows.end(), node);
    node->rowHint = static_cast<int>(it - rows.begin());
    return node->rowHint;
}

// ---- Changes ------------------------------------------------------------------------

void TObjContactList::appendToGroup(Node *node, int group)
{
    GroupData &target = m_groups[static_cast<size_t>(group)];
    const int row = static_cast<int>(target.rows.size());
    beginInsertRows(GroupIndex(group), row, row);
    target.rows.push_back(node);
    node->group = group;
    node->rowHint = row;
    endInsertRows();
}

void TObjContactList::moveToGroup(Node *node, int group)
{
    const int from = node->group;
    const int row = rowOf(node);
    GroupData &source = m_groups[static_cast<size_t>(from)];
    GroupData &target = m_groups[static_cast<size_t>(group)];
    const int destination = static_cast<int>(target.rows.size());
    beginMoveRows(GroupIndex(from), row, row, GroupIndex(group), destination);
    source.rows.erase(source.rows.begin() + row);
    target.rows.push_back(node);
    node->group = group;
    node->rowHint = destination;
    endMoveRows();
}

void TObjContactList::fixPlaceholders()
{
    for (int group : {kOnlineGroup, kOfflineGroup}) {
        GroupData &data = m_groups[static_cast<size_t>(group)];
        const int contacts = static_cast<int>(data.rows.size());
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
    m_byUid.erase(node->contact.UID);
    const auto it = std::find_if(m_list.begin(), m_list.end(), [node](const auto &item) { return item.get() == node; });
    if (it != m_list.end())
        m_list.erase(it);
}

void TObjContactList::SetDisplayName(int32_t uid, const QString &display)
{
    Node *node = find(uid);
    if (!node)
        return;
    node->contact.Display = display;
    node->caption = captionOf(node->contact);
    if (node->group < 0)
        return;
    const QModelIndex index = createIndex(rowOf(node), 0, static_cast<quintptr>(node->group + 1));
    emit dataChanged(index, index, {Qt::DisplayRole, CaptionRole, ContactRole});
}

void TObjContactList::updateBuddyStatus(int32_t uid, int32_t status)
{
    Node *node = find(uid);
    if (node && node->group >= 0) {
        if (status == Presence::kRemove) {
            const int group = node->group;
            const int row = rowOf(node);
            beginRemoveRows(GroupIndex(group), row, row);
            m_groups[static_cast<size_t>(group)].rows.erase(m_groups[static_cast<size_t>(group)].rows.begin() + row);
            node->group = -1;
            endRemoveRows();
            eraseFromList(node);
        } else {
            node->contact.Status = status;
            node->caption = captionOf(node->contact);
            const int group = groupFor(status);
            if (group != node->group) {
                moveToGroup(node, group);
            }
            const QModelIndex index = createIndex(rowOf(node), 0, static_cast<quintptr>(node->group + 1));
            emit dataChanged(index, index, {Qt::DisplayRole, CaptionRole, PictureRole, ContactRole});
        }
    } else if (node) {
        // Not in the tree yet: the build shows what the list holds by then.
        if (status == Presence::kRemove)
            eraseFromList(node);
        else
            node->contact.Status = status;
    }
    if (m_built) {
        fixPlaceholders();
        m_context.Debug("updateBuddyStatus -> 5");
        for (GroupData &group : m_groups)
            group.withCount = true;
        groupCaptionsChanged();
    }
    listChanged();
}

void TObjContactList::AddContact(const Contact &contact)
{
    if (IsContact(contact.UID))
        return;
    auto owned = std::make_unique<Node>();
    Node *node = owned.get();
    node->contact = contact;
    node->caption = captionOf(contact);
    m_byUid.emplace(contact.UID, node);
    m_list.push_back(std::move(owned));
    if (m_built)
        appendToGroup(node, groupFor(contact.Status));
    updateBuddyStatus(contact.UID, Presence::kOffline);
    RefreshCaptions();
}

void TObjContactList::RemoveContact(int32_t uid)
{
    updateBuddyStatus(uid, Presence::kRemove);
    RefreshCaptions();
}

void TObjContactList::RefreshCaptions()
{
    for (GroupData &group : m_groups)
        group.withCount = false;
    for (const auto &node : m_list)
        node->caption = captionOf(node->contact);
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
    return static_cast<int>(group.rows.size()) + (group.placeholder ? 1 : 0);
}

int TObjContactList::columnCount(const QModelIndex &) const { return 1; }

Qt::ItemFlags TObjContactList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.data(KindRole).toInt() == PlaceholderNode)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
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
    if (index.row() >= static_cast<int>(group.rows.size())) {
        switch (role) {
        case Qt::DisplayRole:
        case CaptionRole: return m_context.lang.GetText(LangKey::fld_clist_empty);
        case PictureRole: return ContactPicture::kNone;
        case KindRole: return PlaceholderNode;
        default: return {};
        }
    }
    const Node &node = *group.rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case CaptionRole: return node.caption;
    case PictureRole: return treePicture(node);
    case KindRole: return ContactNode;
    case ContactRole: return QVariant::fromValue(node.contact);
    case UidRole: return node.contact.UID;
    default: return {};
    }
}
