// One registry hive in memory and its text form; see RegistryTree.h.
//
// The file is plain ASCII: every byte outside the printable range, and the few
// bytes that carry meaning in a line ("%", "=", "\" and the brackets), is written
// as %HH, so any name or value of 8-bit text survives a round trip unchanged.
#include "platform/RegistryTree.h"

#include "platform/PercentText.h"

#include <charconv>

namespace platform {

namespace {

// The header is written as the first line; parse skips any line equal to it and does not require
// it, so a file without it still reads.
constexpr std::string_view kHeader = "ZELVO-REGISTRY 1";

// ASCII A to Z and the Latin-1 capitals 0xC0 to 0xDE, except 0xD7, the multiplication sign, move
// 0x20 up to their small forms: 'A' (0x41) gives 0x61 and 0xC9 gives 0xE9. Every other byte, 0xDF
// and 0xFF included, stays as it is.
unsigned char foldCase(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

// Space is left alone: a value line's type word ends at the first space and its name at the first
// '=', and an escaped '=' cannot be mistaken for that separator. An escaped backslash cannot split
// a path, and escaped brackets cannot end a key line early.
bool needsEscape(unsigned char c)
{
    return c < 0x20 || c >= 0x7F || c == '%' || c == '=' || c == '\\' || c == '[' || c == ']';
}

void appendEscaped(std::string &out, std::string_view text) { appendPercentEncoded(out, text, needsEscape); }

// Two lowercase digits per byte, high nibble first, so 0x1F gives "1f" and empty input gives an
// empty string.
std::string toHex(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// An odd length or any pair that is not two hex digits gives nothing, and parseValueLine then
// drops the whole line. An empty string gives empty data.
std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

// Subkeys are held by unique_ptr and cannot be copied, so the copy rebuilds every level
// recursively. Names and values are copied as they are.
std::unique_ptr<RegistryTree::Key> cloneKey(const RegistryTree::Key &key)
{
    auto copy = std::make_unique<RegistryTree::Key>();
    copy->name = key.name;
    copy->values = key.values;
    copy->subkeys.reserve(key.subkeys.size());
    for (const auto &sub : key.subkeys)
        copy->subkeys.push_back(cloneKey(*sub));
    return copy;
}

// The path arrives already escaped, and keys are written parent before child in stored order, so
// parse rebuilds the same tree in the same order.
void serializeKey(const RegistryTree::Key &key, const std::string &path, std::string &out)
{
    // The root gets a line only when it holds values; every other key always gets
    // one, so empty keys survive.
    if (!path.empty() || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const RegistryValue &value : key.values) {
        switch (value.type) {
        case ValueType::Text:
            out += "sz ";
            appendEscaped(out, value.name);
            out += '=';
            appendEscaped(out, value.data);
            break;
        case ValueType::Integer:
            out += "dword ";
            appendEscaped(out, value.name);
            out += '=';
            // Written as signed decimal, so -1 gives "-1", which from_chars reads back into the
            // same int32_t.
            out += std::to_string(value.number);
            break;
        case ValueType::Binary:
            out += "hex ";
            appendEscaped(out, value.name);
            out += '=';
            out += toHex(value.data);
            break;
        }
        out += '\n';
    }
    for (const auto &sub : key.subkeys) {
        // Each name is escaped before it is joined, so a backslash inside a name cannot act as a
        // separator when the line is read back.
        std::string subPath = path;
        if (!subPath.empty())
            subPath += '\\';
        appendEscaped(subPath, sub->name);
        serializeKey(*sub, subPath, out);
    }
}

// "dword Count=42" gives type "dword", name "Count" and data "42". A line with no space, no '=',
// or an '=' before the first space is rejected.
std::optional<RegistryValue> parseValueLine(std::string_view line)
{
    const size_t space = line.find(' ');
    const size_t equals = line.find('=');
    if (space == std::string_view::npos || equals == std::string_view::npos || equals < space)
        return std::nullopt;
    const std::string_view type = line.substr(0, space);
    const std::string_view data = line.substr(equals + 1);
    RegistryValue value;
    value.name = percentDecoded(line.substr(space + 1, equals - space - 1));
    if (type == "sz") {
        value.type = ValueType::Text;
        value.data = percentDecoded(data);
    } else if (type == "dword") {
        value.type = ValueType::Integer;
        // The number must take up the whole data. "42x", an empty value, or a number outside the
        // int32_t range all drop the line.
        const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), value.number);
        if (ec != std::errc() || end != data.data() + data.size())
            return std::nullopt;
    } else if (type == "hex") {
        value.type = ValueType::Binary;
        auto bytes = fromHex(data);
        if (!bytes)
            return std::nullopt;
        value.data = std::move(*bytes);
    } else {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The lengths are compared first, then each byte is compared after folding, one byte at a time.
bool sameRegistryName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The loop runs while start is at most the size, so the last piece is kept when there is no
// trailing backslash. For "A\\B": piece "A", then an empty piece that is skipped, then "B". An
// empty path gives no pieces, which callers read as the root.
std::vector<std::string> splitKeyPath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Returns the first match in stored order. The method is const but returns a mutable pointer,
// because each subkey is owned through its unique_ptr and not through the Key itself.
RegistryTree::Key *RegistryTree::Key::findSubkey(std::string_view subkeyName) const
{
    for (const auto &sub : subkeys) {
        if (sameRegistryName(sub->name, subkeyName))
            return sub.get();
    }
    return nullptr;
}

const RegistryValue *RegistryTree::Key::findValue(std::string_view valueName) const
{
    for (const RegistryValue &value : values) {
        if (sameRegistryName(value.name, valueName))
            return &value;
    }
    return nullptr;
}

RegistryTree::RegistryTree() : m_root(std::make_unique<Key>()) {}

RegistryTree::RegistryTree(const RegistryTree &other) : m_root(cloneKey(*other.m_root)) {}

RegistryTree &RegistryTree::operator=(const RegistryTree &other)
{
    if (this != &other)
        m_root = cloneKey(*other.m_root);
    return *this;
}

// Walks one piece at a time and stops at the first missing piece, so no key is ever created here.
const RegistryTree::Key *RegistryTree::findKey(std::string_view path) const
{
    const Key *key = m_root.get();
    for (const std::string &part : splitKeyPath(path)) {
        key = key->findSubkey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// The mutable version reuses the const walk, so both versions match names the same way.
RegistryTree::Key *RegistryTree::findKey(std::string_view path)
{
    return const_cast<Key *>(static_cast<const RegistryTree *>(this)->findKey(path));
}

// Missing pieces are appended at the end of their parent's subkeys, spelled as in the path. Keys
// that exist keep their spelling: "Software\\NEW" over an existing "software" reuses "software"
// and adds "NEW".
RegistryTree::Key &RegistryTree::createKey(std::string_view path)
{
    Key *key = m_root.get();
    for (const std::string &part : splitKeyPath(path)) {
        Key *sub = key->findSubkey(part);
        if (!sub) {
            key->subkeys.push_back(std::make_unique<Key>());
            sub = key->subkeys.back().get();
            sub->name = part;
        }
        key = sub;
    }
    return *key;
}

// The empty path empties the root and returns whether it held anything. Erasing a subkey's
// unique_ptr destroys its whole subtree.
bool RegistryTree::deleteKey(std::string_view path)
{
    std::vector<std::string> parts = splitKeyPath(path);
    if (parts.empty()) {
        const bool hadContent = !m_root->values.empty() || !m_root->subkeys.empty();
        m_root->values.clear();
        m_root->subkeys.clear();
        return hadContent;
    }
    // The last piece is copied before pop_back, which destroys the string it was read from.
    const std::string last = parts.back();
    parts.pop_back();
    Key *parent = m_root.get();
    for (const std::string &part : parts) {
        parent = parent->findSubkey(part);
        if (!parent)
            return false;
    }
    for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
        if (sameRegistryName((*it)->name, last)) {
            parent->subkeys.erase(it);
            return true;
        }
    }
    return false;
}

// createKey makes any missing keys. Replacing the value in place keeps its position in the key's
// value order.
void RegistryTree::setValue(std::string_view path, RegistryValue value)
{
    Key &key = createKey(path);
    for (RegistryValue &existing : key.values) {
        if (sameRegistryName(existing.name, value.name)) {
            // The stored name keeps the spelling it was made with.
            value.name = existing.name;
            existing = std::move(value);
            return;
        }
    }
    key.values.push_back(std::move(value));
}

// False when either the key or the value is missing. A key left with no values stays in the tree.
bool RegistryTree::deleteValue(std::string_view path, std::string_view name)
{
    Key *key = findKey(path);
    if (!key)
        return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (sameRegistryName(it->name, name)) {
            key->values.erase(it);
            return true;
        }
    }
    return false;
}

// serializeKey starts with an empty path, so the root gets the bare "[]" line when it holds
// values.
std::string RegistryTree::serialize() const
{
    std::string out(kHeader);
    out += '\n';
    serializeKey(*m_root, std::string(), out);
    return out;
}

// Both LF and CRLF line endings are read, and a last line without a newline is still handled
// because end falls back to the text size.
RegistryTree RegistryTree::parse(std::string_view text)
{
    RegistryTree tree;
    Key *current = nullptr; // values before the first key line have no home
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line == kHeader)
            continue;
        // "[]" selects the root, matching the line serializeKey writes for root values.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // Pieces are unescaped one by one, so a name never splits at an escaped byte.
            Key *key = tree.m_root.get();
            for (const std::string &part : splitKeyPath(line.substr(1, line.size() - 2))) {
                const std::string name = percentDecoded(part);
                Key *sub = key->findSubkey(name);
                if (!sub) {
                    key->subkeys.push_back(std::make_unique<Key>());
                    sub = key->subkeys.back().get();
                    sub->name = name;
                }
                key = sub;
            }
            current = key;
            continue;
        }
        if (!current)
            continue;
        // Value lines that do not parse are dropped silently, and the rest of the file is still
        // read.
        if (auto value = parseValueLine(line)) {
            // A name met twice keeps its first place and its last value.
            bool replaced = false;
            for (RegistryValue &existing : current->values) {
                if (sameRegistryName(existing.name, value->name)) {
                    existing.type = value->type;
                    existing.data = std::move(value->data);
                    existing.number = value->number;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                current->values.push_back(std::move(*value));
        }
    }
    return tree;
}

} // namespace platform
