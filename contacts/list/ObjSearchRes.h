#pragma once
// TObjSearchRes: the rows of one user-search reply, kept as long as the window that
// asked keeps it. Main thread only.

#include "contacts/list/Contact.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TLangMod;
class TObjContactList;
class TObjEvent;

struct SRec {
    QString Username;
    int32_t UID = -1;
    int32_t Status = -1;
    int32_t Age = -1;
    int32_t Gender = -1;
    int32_t Pic = -1; // the profile-picture indication as the server sends it
};

class TObjSearchRes {
public:
    // At most this many rows are shown of one reply.
    static constexpr int kMaxRows = 100;

    explicit TObjSearchRes(const TLangMod &lang) : m_lang(lang) {}

    // Appends one record per USER of the reply; Count then holds all records.
    void Parse(const TObjEvent &event);
    int Count() const { return m_count; }
    // Nothing for an index outside the records.
    std::optional<SRec> Item(int index) const;
    // rows becomes the first kMaxRows records: empty caption; user name, age and gender
    // text; with a contact list the contact picture (blocked users marked), else none.
    void FillRows(std::vector<ListRow> &rows, const TObjContactList *contacts) const;
    void Clear();

private:
    const TLangMod &m_lang;
    std::vector<SRec> m_items;
    int m_count = 0;
};
