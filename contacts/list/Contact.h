#pragma once
// The records the whole client shares about other users: a contact, a group of the
// contact tree, the presence values and the numbering of the small status pictures, and
// the row shape the list dialogs fill their views from.

#include "core/session/Presence.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// STATUS values as contacts carry them (Presence's values); -1 only as an argument of
// updateBuddyStatus.
namespace PresenceValue {
inline constexpr int32_t kOffline = ToWire(Presence::Offline);
inline constexpr int32_t kOnline = ToWire(Presence::Online);
inline constexpr int32_t kAway = ToWire(Presence::Away);
inline constexpr int32_t kBusy = ToWire(Presence::Busy);
inline constexpr int32_t kOnThePhone = ToWire(Presence::OnThePhone);
inline constexpr int32_t kRemove = -1;

inline bool IsKnown(int32_t status) { return PresenceFromWire(status).has_value(); }
} // namespace PresenceValue

// Indexes into the small contact pictures; 0..4 follow the presence values.
namespace ContactPicture {
inline constexpr int kNone = -1; // the empty-group placeholder
inline constexpr int kBlocked = 5;
inline constexpr int kGroupCollapsed = 6;
inline constexpr int kGroupExpanded = 7;
} // namespace ContactPicture

struct Contact {
    int32_t UID = -1;
    int32_t Age = -1;
    int32_t Gender = -1; // 1 male, anything else female
    QString Username;
    QString Display; // the name the own user gave this contact; empty when none
    int32_t Status = PresenceValue::kOffline;
};
Q_DECLARE_METATYPE(Contact)

struct ContactGroup {
    QString Name;
    bool Expanded = false;
    bool Plain = false;
    bool Online = false;
    int32_t Tag = -1;
};

// One row of a list dialog: its caption, the texts of its further columns, its picture
// and the user it stands for.
struct ListRow {
    QString caption;
    QStringList subItems;
    int picture = ContactPicture::kNone;
    int32_t uid = -1;
};
