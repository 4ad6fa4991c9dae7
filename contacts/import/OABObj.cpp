// The Opera address-book reader and writer; see OABObj.h.
#include "contacts/import/OABObj.h"

#include "contacts/phonebook/VCardParser.h"
#include "core/text/AnsiText.h"
#include "platform/FileIo.h"

#include <stdexcept>

#include <sys/stat.h>

namespace {

// One 0x02 byte in the file stands for one CR or LF byte.
constexpr char kLineBreakByte = '\x02';

// "\x02\x02" stands for CR LF; a single 0x02 stays.
std::string decodeValue(std::string_view raw)
{
    std::string bytes;
    bytes.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // For example "a\x02\x02b" decodes to "a\r\nb", while "a\x02b" stays as it is;
        // "\x02\x02\x02" decodes to CR LF followed by one 0x02.
        if (raw[i] == kLineBreakByte && i + 1 < raw.size() && raw[i + 1] == kLineBreakByte) {
            bytes += "\r\n";
            ++i;
        } else {
            bytes += raw[i];
        }
    }
    std::string text;
    // Strict conversion fails on bytes that are not valid UTF-8, and then the raw bytes are kept
    // unchanged.
    if (!vcard::utf8ToAnsiStrict(bytes, text))
        text = bytes; // not UTF-8 after all: take the bytes as the code page's
    return text;
}

std::string encodeValue(std::string_view text)
{
    std::string bytes = AnsiToUtf8(text);
    // Each CR and each LF becomes its own 0x02, so a CR LF pair becomes the 0x02 0x02 that
    // decodeValue turns back into CR LF.
    for (char &c : bytes)
        if (c == '\r' || c == '\n')
            c = kLineBreakByte;
    return bytes;
}

void addProperty(std::vector<std::string> &lines, std::string_view name, const std::string &value)
{
    // Empty values are not written at all, so reading the file back leaves them empty.
    if (!value.empty())
        lines.push_back("\t" + std::string(name) + "=" + encodeValue(value));
}

} // namespace

bool TOABContact::SetProperty(std::string_view name, const std::string &value)
{
    // Names match exactly and case-sensitively; an unknown name leaves every field unchanged.
    std::string *field = name == "NAME"            ? &NAME
                         : name == "URL"           ? &URL
                         : name == "DESCRIPTION"   ? &DESCRIPTION
                         : name == "MAIL"          ? &MAIL
                         : name == "PHONE"         ? &PHONE
                         : name == "FAX"           ? &FAX
                         : name == "POSTALADDRESS" ? &POSTALADDRESS
                                                   : nullptr;
    if (!field)
        return false;
    *field = value;
    return true;
}

void TOABContact::WriteProperties(std::vector<std::string> &lines) const
{
    addProperty(lines, "NAME", NAME);
    addProperty(lines, "URL", URL);
    addProperty(lines, "DESCRIPTION", DESCRIPTION);
    addProperty(lines, "MAIL", MAIL);
    addProperty(lines, "PHONE", PHONE);
    addProperty(lines, "FAX", FAX);
    addProperty(lines, "POSTALADDRESS", POSTALADDRESS);
}

void TOABContact::readProperties(const std::vector<std::string> &lines, size_t &index)
{
    for (;;) {
        // index starts on the header line ("#CONTACT" or "#FOLDER"), so the first property line
        // read is the one after it.
        ++index;
        // Stopping here leaves index on the empty line, or at lines.size() when the file ends
        // first.
        if (index >= lines.size() || lines[index].empty())
            return;
        // Whatever the first character is, it is the indent.
        const std::string_view line = std::string_view(lines[index]).substr(1);
        const size_t eq = line.find('=');
        // Lines without '=' are skipped, and so are unknown names, because SetProperty's result is
        // ignored.
        if (eq == std::string_view::npos)
            continue;
        // The split is at the first '=', so a value may itself contain '='.
        SetProperty(line.substr(0, eq), decodeValue(line.substr(eq + 1)));
    }
}

void TOABContact::ReadFrom(const std::vector<std::string> &lines, size_t &index) { readProperties(lines, index); }

void TOABContact::WriteTo(std::vector<std::string> &lines) const
{
    WriteProperties(lines);
    // This empty line ends the block for readProperties when the file is read back.
    lines.emplace_back();
}

TOABFolder::~TOABFolder()
{
    // Free nested folders from a work list: a deep file must not exhaust the stack.
    TOABFolderList work = std::move(Folders);
    while (!work.empty()) {
        // Each popped folder has its children moved into the work list before it is destroyed at
        // the end of this iteration. A folder's destructor therefore finds its Folders empty and
        // never recurses more than one level.
        std::unique_ptr<TOABFolder> folder = std::move(work.back());
        work.pop_back();
        for (auto &sub : folder->Folders)
            work.push_back(std::move(sub));
        folder->Folders.clear();
    }
}

bool TOABFolder::SetProperty(std::string_view name, const std::string &value)
{
    if (name == "TRASH FOLDER") {
        // Only the exact value "YES" sets Trash; any other value clears it.
        Trash = value == "YES";
        return true;
    }
    return TOABContact::SetProperty(name, value);
}

void TOABFolder::WriteProperties(std::vector<std::string> &lines) const
{
    TOABContact::WriteProperties(lines);
    if (Trash)
        lines.emplace_back("\tTRASH FOLDER=YES");
}

void TOABFolder::ReadFrom(const std::vector<std::string> &lines, size_t &index)
{
    Contacts.clear();
    Folders.clear();
    readProperties(lines, index);
    // Subfolders are not read through ReadFrom. Their contents are read by this loop via the open
    // stack, so a deep file never nests calls.
    std::vector<TOABFolder *> open{this};
    while (!open.empty()) {
        ++index;
        if (index >= lines.size())
            return; // the end of the file ends every open folder
        const std::string &line = lines[index];
        TOABFolder *folder = open.back();
        // "-" closes the innermost open folder. Once it closes this folder the stack is empty, the
        // loop ends, and index is left on that "-".
        if (line == "-") {
            open.pop_back();
        } else if (line == "#CONTACT") {
            auto contact = std::make_unique<TOABContact>();
            contact->ReadFrom(lines, index);
            folder->Contacts.push_back(std::move(contact));
        } else if (line == "#FOLDER") {
            auto sub = std::make_unique<TOABFolder>();
            // Only the subfolder's properties are read here. Pushing it makes the following lines
            // go into it until its own "-".
            sub->readProperties(lines, index);
            open.push_back(sub.get());
            folder->Folders.push_back(std::move(sub));
        }
    }
}

// The output has the shape ReadFrom expects: properties, an empty line, contacts, then each
// subfolder as "#FOLDER" with its contents, and finally "-" and an empty line. The caller writes
// this folder's own "#FOLDER".
void TOABFolder::WriteTo(std::vector<std::string> &lines) const
{
    // Each open folder remembers how far its contents have been written.
    struct Frame {
        const TOABFolder *folder;
        size_t nextFolder;
    };
    auto writeHead = [&lines](const TOABFolder &folder) {
        folder.WriteProperties(lines);
        lines.emplace_back();
        for (const auto &contact : folder.Contacts) {
            lines.emplace_back("#CONTACT");
            contact->WriteTo(lines);
        }
    };
    writeHead(*this);
    std::vector<Frame> open{{this, 0}};
    while (!open.empty()) {
        Frame &frame = open.back();
        // nextFolder is advanced before the push; frame is not used after push_back, which may
        // reallocate the vector.
        if (frame.nextFolder < frame.folder->Folders.size()) {
            const TOABFolder &sub = *frame.folder->Folders[frame.nextFolder++];
            lines.emplace_back("#FOLDER");
            writeHead(sub);
            open.push_back({&sub, 0});
        } else {
            // This "-" is written only after every subfolder of the frame's folder has been
            // closed, which keeps the nesting balanced.
            lines.emplace_back("-");
            lines.emplace_back();
            open.pop_back();
        }
    }
}

void TOAB::Clear()
{
    Contacts.clear();
    Folders.clear();
}

void TOAB::LoadFromFile(const std::string &path)
{
    struct stat st;
    // Type and size are checked before reading, so a directory or a huge file fails with a message
    // instead of being read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Opera address book " + path + " is not a readable file");
    if (static_cast<size_t>(st.st_size) > kMaxFileBytes)
        throw std::runtime_error("Opera address book " + path + " is too large");
    const auto text = platform::readFile(path, kMaxFileBytes);
    if (!text)
        throw std::runtime_error("Opera address book " + path + " cannot be read");
    LoadFromText(*text);
}

void TOAB::LoadFromText(std::string_view text)
{
    // Anything loaded before is dropped first.
    Clear();
    std::vector<std::string> lines;
    size_t start = 0;
    // The text is split at LF, and one trailing CR is removed from each line. "a\r\nb" gives "a"
    // and "b", and "a\r\n" gives only "a", because an empty piece after the last LF is not kept.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            std::string_view line = text.substr(start, i - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (i < text.size() || !line.empty())
                lines.emplace_back(line);
            start = i + 1;
        }
    }
    // At the top level only "#CONTACT" and "#FOLDER" start a record. ReadFrom moves index to the
    // end of the record, and the loop continues after it.
    for (size_t index = 0; index < lines.size(); ++index) {
        if (lines[index] == "#CONTACT") {
            auto contact = std::make_unique<TOABContact>();
            contact->ReadFrom(lines, index);
            Contacts.push_back(std::move(contact));
        } else if (lines[index] == "#FOLDER") {
            auto folder = std::make_unique<TOABFolder>();
            folder->ReadFrom(lines, index);
            Folders.push_back(std::move(folder));
        }
    }
}

std::string TOAB::SaveToText() const
{
    std::vector<std::string> lines;
    for (const auto &contact : Contacts) {
        lines.emplace_back("#CONTACT");
        contact->WriteTo(lines);
    }
    // All top-level contacts are written before any folder, whatever their order in the loaded
    // file.
    for (const auto &folder : Folders) {
        lines.emplace_back("#FOLDER");
        folder->WriteTo(lines);
    }
    std::string text;
    // Every line, the last included, ends with CR LF.
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}
