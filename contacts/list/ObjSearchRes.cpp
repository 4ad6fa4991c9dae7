// The rows of one user search; see ObjSearchRes.h.
#include "contacts/list/ObjSearchRes.h"

#include "contacts/list/ObjContactList.h"
#include "contacts/list/TagRead.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"

#include <algorithm>

// Parse never clears, so a second reply is appended to the records of the first until Clear runs.
// Each USER tag becomes one record. Tags with other names are skipped. The user name is
// Base64-decoded without the UTF-8 step, and a missing or non-numeric child reads -1.
void TObjSearchRes::Parse(const TObjEvent &event)
{
    using namespace contacts_detail;
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "USER")
            continue;
        m_items.push_back({ChildName(*tag, "USERNAME", false), ChildInt(*tag, "UID"), ChildInt(*tag, "STATUS"),
                           ChildInt(*tag, "AGE"), ChildInt(*tag, "GENDER"), ChildInt(*tag, "PIC")});
    }
    // The count is taken from the vector after every parse, so Count includes records beyond
    // kMaxRows, which FillRows leaves out.
    m_count = static_cast<int>(m_items.size());
}

std::optional<SRec> TObjSearchRes::Item(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return std::nullopt;
    return m_items[static_cast<size_t>(index)];
}

void TObjSearchRes::FillRows(std::vector<ListRow> &rows, const TObjContactList *contacts) const
{
    rows.clear();
    // With 150 records this gives 100 rows; records 100 to 149 can still be read through Item.
    const size_t shown = std::min(m_items.size(), static_cast<size_t>(kMaxRows));
    rows.reserve(shown);
    const QString male = m_lang.GetText(LangKey::fld_male);
    const QString female = m_lang.GetText(LangKey::fld_female);
    for (size_t i = 0; i < shown; ++i) {
        const SRec &item = m_items[i];
        const int picture =
            contacts ? TObjContactList::ContactImageIndex(item.Status, item.Gender, contacts->IsBlocked(item.UID))
                     : ContactPicture::kNone;
        // Any gender value other than 1 shows the female text, including the -1 of a missing
        // GENDER child.
        rows.push_back({QString(),
                        {item.Username, QString::number(item.Age), item.Gender == 1 ? male : female},
                        picture,
                        item.UID});
    }
}

void TObjSearchRes::Clear()
{
    m_items.clear();
    m_count = 0;
}
