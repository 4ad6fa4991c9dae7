// Fuzz target: server lines (one per input line) through the TRANS parser into the
// contact list, as a session receives them: the list reply, presence, blocked and pending
// lists. Whatever arrives, the list and the tree must agree: every contact row names a
// listed contact with its own status, and every listed contact has at most one row.
#include "contacts/list/ObjContactList.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEventListener.h"
#include "tests/contacts/fuzz/FuzzSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession session;
    const ContactsContext context{session.queue,    session.sender,    session.trans, session.internal,
                                  session.lang,     session.scheduler, {}};
    TObjContactList list(context);
    // The main window's part: presence goes to the list once it is ready.
    auto *main = new TObjEventListener("MAIN");
    main->SetOnEvent([&list](const TObjEvent &event) {
        if (event.Id() == EventId::kPresence && list.Ready() && list.IsContact(event.GetInt("UID")))
            list.updateBuddyStatus(event.GetInt("UID"), event.GetInt("STATUS"));
    });
    session.queue.Add(main);

    session.serverLines(std::string_view(reinterpret_cast<const char *>(data), size));

    std::set<int32_t> shown;
    for (int group = 0; group < list.rowCount(); ++group) {
        const QModelIndex groupIndex = list.index(group, 0);
        (void)groupIndex.data();
        for (int row = 0; row < list.rowCount(groupIndex); ++row) {
            const QModelIndex index = list.index(row, 0, groupIndex);
            (void)index.data();
            (void)index.data(TObjContactList::PictureRole);
            if (!list.IsContactNode(index))
                continue;
            const int32_t uid = index.data(TObjContactList::UidRole).toInt();
            if (!list.IsContact(uid) || !shown.insert(uid).second || list.ContactIndex(uid) != index)
                std::abort();
        }
    }
    if (static_cast<int>(shown.size()) > list.Count())
        std::abort();
    for (int i = 0; i < list.Count(); ++i)
        (void)list.StatusText(list.ContactAt(i).Status, false);
    (void)list.OnlineCount();
    (void)list.UsernameList();
    return 0;
}
