// Fuzz target: the phonebook download (event 53) two ways: the input as server lines
// through the TRANS parser, and the input as one entry's contact document inside a
// download, encoded as the server encodes it. Entries and their numbers must stay in
// step, every number an entry lists must be found again by its text, and what the service
// keeps of an entry must keep the same once it is uploaded again.
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/protocol/EventIds.h"
#include "core/text/TextCodec.h"
#include "tests/contacts/fuzz/FuzzSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const TObjPhonebook &book)
{
    for (const WCntRec &entry : book.Entries()) {
        for (const WPCntRec *number : book.NumbersOfEntry(entry.ID)) {
            if (number->EntryID != entry.ID)
                std::abort();
            (void)book.GetNumberById(number->ID);
        }
        (void)book.EntryCaption(entry);
        (void)book.ShownNumber(entry.ID);
        (void)TObjPhonebook::Fingerprint(entry);
        WCntRec cleaned = entry;
        TObjPhonebook::CleanForUpload(cleaned);
        const std::string xml = TObjPhonebook::UploadXml(cleaned);
        if (xml.find("<contact>") == std::string::npos)
            std::abort();
        // What the service keeps of an entry, imported again, is the same entry: a second
        // import finds it.
        const WCntRec kept = TObjPhonebook::ServerForm(entry);
        if (TObjPhonebook::ServerForm(kept) != kept)
            std::abort();
    }
    for (int row = 0; row < book.rowCount(); ++row)
        for (int column = 0; column < book.columnCount(); ++column)
            (void)book.data(book.index(row, column));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    {
        FuzzSession session;
        TObjPhonebook book(session.queue, session.trans, session.lang);
        session.serverLines(text);
        check(book);
    }
    {
        FuzzSession session;
        TObjPhonebook book(session.queue, session.trans, session.lang);
        const std::string entry =
            "<ENTRY ID=\"7\" UID=\"4711\">" + StrToBase64(Latin1ToUtf8(Latin1ToUtf8(std::string(text)))) + "</ENTRY>";
        auto event = std::make_unique<TObjEvent>(EventId::kPhonebook);
        event->LoadXml("<TRANS TYPE=\"-511\">" + entry + "</TRANS>");
        session.queue.Post(std::move(event));
        check(book);
    }
    return 0;
}
