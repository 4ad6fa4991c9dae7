#pragma once
// TObjContactList: the user's contact list for one login, and the tree model the main
// window's contact view shows: an online and an offline group, each with its contacts or
// a single placeholder row. It asks for the pending requests and the contact list as it
// is made, keeps one record per contact (in order of arrival, looked up by UID in
// constant time, the names of all side by side in one buffer) and hands out copies as
// Contact, and follows presence changes with one row update or one row move between
// the groups; only the build sorts. It owns the blocked-user and pending-request
// models and forwards to them. Qt Core only; main thread only.
//
// Presence events that come before the tree is built are kept and posted again, in
// order, right after the build (the tree is built on a later turn of the loop than the
// list reply, through the scheduler). Changes before the build touch only the list.

#include "contacts/list/BlockArena.h"
#include "contacts/list/Contact.h"
#include "contacts/list/ContactsContext.h"
#include "contacts/list/NameStore.h"
#include "contacts/list/UidIndex.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TObjEvent;
class TObjEventListener;
class TObjPending;
class TObjUserBlock;

class TObjContactList : public QAbstractItemModel {
    Q_OBJECT
public:
    // Data of every row beside Qt::DisplayRole (which gives the caption as well).
    enum Role {
        CaptionRole = Qt::UserRole + 1,
        PictureRole, // int, a ContactPicture index
        KindRole,    // int, a NodeKind
        ContactRole, // Contact (contact rows only)
        UidRole,     // int32 (contact rows only)
    };
    enum NodeKind { GroupNode = 0, ContactNode = 1, PlaceholderNode = 2 };
    static constexpr int kOnlineGroup = 0;
    static constexpr int kOfflineGroup = 1;

    // Sends the pending-list and the contact-list requests.
    explicit TObjContactList(const ContactsContext &context, QObject *parent = nullptr);
    ~TObjContactList() override;

    // True from the first build on (whether or not it built anything).
    bool Ready() const { return m_ready; }
    // Drops every contact and empties the tree.
    void CleanUp();

    // Queries, by UID unless said otherwise.
    bool IsContact(int32_t uid) const { return m_byUid.find(uid) != nullptr; }
    // Position in the list (order of arrival), or -1.
    int IndexOfContact(int32_t uid) const;
    // A copy of the contact's record.
    std::optional<Contact> FindContact(int32_t uid) const;
    QString GetUsername(int32_t uid) const;
    // 0 when absent.
    int32_t GetStatus(int32_t uid) const;
    // The first contact whose user name equals name ignoring ASCII case, or -1.
    int32_t FindUidByUsername(const QString &name) const;
    int OnlineCount() const;
    QStringList UsernameList() const;
    int Count() const { return static_cast<int>(m_list.size()); }
    // The contact at that place of the list, in the order of arrival (0 .. Count() - 1).
    Contact ContactAt(int index) const { return contactOf(*m_list.at(static_cast<size_t>(index))); }
    // Its presence alone, without copying the names.
    int32_t StatusAt(int index) const { return m_list.at(static_cast<size_t>(index))->status; }
    bool IsContactNode(const QModelIndex &index) const;
    // The text of a presence value ("own" gives the own-user text for offline); empty
    // for other values.
    QString StatusText(int32_t status, bool own) const;
    static int StatusImageIndex(int32_t status, int32_t gender);
    static int ContactImageIndex(int32_t status, int32_t gender, bool blocked);
    const ContactGroup &Group(int group) const { return m_groups[static_cast<size_t>(group)].info; }
    // The view reports the user's expanding and collapsing here.
    void SetGroupExpanded(int group, bool expanded);
    QModelIndex GroupIndex(int group) const;
    // The row of a contact in the tree; invalid when it is not shown.
    QModelIndex ContactIndex(int32_t uid) const;

    // Changes.
    // Sets the presence of a contact, or with -1 removes it.
    void updateBuddyStatus(int32_t uid, int32_t status);
    // A contact already listed is dropped; a new one ends as offline.
    void AddContact(const Contact &contact);
    void RemoveContact(int32_t uid);
    // The name the own user gave a contact (empty: none); its row shows it at once.
    void SetDisplayName(int32_t uid, const QString &display);
    // Every contact caption again, and the group names in the active language (with their
    // counts, which never leave them).
    void RefreshCaptions();
    void RefreshImages();

    // The blocked users and the pending requests.
    void BlockUser(int32_t uid, const QString &userName);
    void UnblockUser(int32_t uid);
    bool IsBlocked(int32_t uid) const;
    void FillBlockedList(std::vector<ListRow> &rows) const;
    void RemovePending(int32_t uid);
    void FillPendingList(std::vector<ListRow> &rows) const;
    int PendingCount() const;
    TObjUserBlock &UserBlock() { return *m_block; }
    TObjPending &Pending() { return *m_pending; }

    // After any change of the tree, and after any change of the pending requests.
    std::function<void()> OnListChanged;
    std::function<void()> OnAuthListChanged;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A user name case-folded to Latin-1 bytes, its first sixteen packed high byte first
    // into two words, for the build's sort; made once, as the contact comes.
    struct NameKey {
        uint64_t high = 0;
        uint64_t low = 0;
        int32_t length = -1; // -1: a letter without a one-byte folded form
    };
    static NameKey latin1Key(std::string_view name);
    static NameKey textKey(QStringView name);

private:
    // A contact as Contact holds it, with its names in m_names.
    struct Node {
        int32_t uid = -1;
        int32_t age = -1;
        int32_t gender = -1;
        int32_t status = PresenceValue::kOffline;
        NameStore::Ref username;
        NameStore::Ref display;
        NameKey key;
        int group = -1; // -1 while not in the tree
        int slot = -1;  // place in its group's slots
    };
    // The contact rows of one group in order. A row that leaves keeps its slot as a hole
    // until holes make up half of the slots, and a counting tree over the slots turns a
    // slot into its row and back in O(log n), so no change renumbers the rows below it.
    class Rows {
    public:
        int size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        // The row of a node in this group.
        int rowOf(const Node *node) const;
        Node *at(int row) const;
        void append(Node *node);
        void remove(Node *node);
        void clear();
        // Replaces the rows by these, in this order.
        void assign(std::vector<Node *> nodes);

    private:
        void add(int slot, int delta);
        void rebuild();
        std::vector<Node *> m_slots; // nullptr: a hole
        std::vector<int> m_tree;     // 1-based counting tree over m_slots, sized to capacity
        int m_count = 0;
    };
    struct GroupData {
        ContactGroup info;
        Rows rows;
        bool placeholder = false; // shown after the contact rows, only while there are none
    };

    void onEvent(const TObjEvent &event);
    void parseList(const TObjEvent &event);
    void CreateContactTree();
    // By user name, ignoring case; stable; on the keys made as the contacts came.
    void sortByFoldedName(std::vector<Node *> &nodes) const;
    void replayPresence();
    void listChanged();
    Node *find(int32_t uid) const;
    // Room for count more contacts without further allocations.
    void reserveContacts(size_t count);
    void eraseFromList(Node *node);
    Contact contactOf(const Node &node) const;
    // The name the row shows: the own user's name for the contact, else the user name.
    QStringView shownName(const Node &node) const;
    // A name is replaced: the old one becomes waste.
    void replaceName(NameStore::Ref &name, QStringView text);
    // The names again without their waste, once waste is most of them.
    void compactNamesIfWasteful();
    // Made when a row is shown, not kept.
    QString captionOf(const Node &node) const;
    QString groupCaption(int group) const;
    int rowOf(const Node *node) const;
    void setStatus(Node &node, int32_t status);
    static int groupFor(int32_t status) { return status > 0 ? kOnlineGroup : kOfflineGroup; }
    void appendToGroup(Node *node, int group);
    void moveToGroup(Node *node, int group);
    void fixPlaceholders();
    void groupCaptionsChanged();
    int treePicture(const Node &node) const;

    const ContactsContext &m_context;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    std::unique_ptr<TObjUserBlock> m_block;
    std::unique_ptr<TObjPending> m_pending;
    // The records sit side by side in a few blocks, at addresses that stay put: the
    // rows, the index and FindContact's callers point at them.
    BlockArena<Node> m_nodes;
    NameStore m_names;
    std::vector<Node *> m_list; // order of arrival
    UidIndex<Node> m_byUid;
    int m_online = 0; // contacts with a status above 0
    std::array<GroupData, 2> m_groups;
    bool m_built = false;
    bool m_ready = false;
    std::vector<std::unique_ptr<TObjEvent>> m_presenceQueue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
