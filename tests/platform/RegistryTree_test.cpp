// The registry stand-in's tree and its text form.
#include "platform/RegistryTree.h"

#include <gtest/gtest.h>

using platform::RegistryTree;
using platform::RegistryValue;
using platform::ValueType;

namespace {

// Returns the key's value names in stored order, or an empty list when the key does not exist.
std::vector<std::string> valueNames(const RegistryTree &tree, std::string_view path)
{
    std::vector<std::string> names;
    if (const auto *key = tree.findKey(path)) {
        for (const RegistryValue &value : key->values)
            names.push_back(value.name);
    }
    return names;
}

// Key paths match without regard to letter case or to leading and trailing backslashes, so the
// first three writes all land in one key.
TEST(RegistryTree, NamesIgnoreLetterCaseAndKeepTheirOrder)
{
    RegistryTree tree;
    tree.setValue("Software\\Zelvo", {"Zeta", ValueType::Text, "z", 0});
    tree.setValue("SOFTWARE\\zelvo", {"alpha", ValueType::Integer, {}, 7});
    tree.setValue("\\software\\ZELVO\\", {"Mid", ValueType::Text, "m", 0});
    // Replacing a value keeps its place and the spelling it was made with.
    tree.setValue("Software\\Zelvo", {"ZETA", ValueType::Integer, {}, 5});
    // The later lookup "\xE5SA" finds this name, which shows that Latin-1 bytes fold as well as
    // ASCII.
    tree.setValue("Software\\Zelvo", {"\xC5sa", ValueType::Text, "latin", 0});

    // "ZETA" replaced "Zeta" in place. Its type and number changed, but its position and first
    // spelling stayed, so the order is Zeta, alpha, Mid, then the new value.
    EXPECT_EQ(valueNames(tree, "software\\zelvo"), (std::vector<std::string>{"Zeta", "alpha", "Mid", "\xC5sa"}));
    const auto *key = tree.findKey("Software\\Zelvo");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->findValue("zeta")->number, 5);
    EXPECT_EQ(key->findValue("zeta")->type, ValueType::Integer);
    EXPECT_NE(key->findValue("\xE5SA"), nullptr); // Latin-1 letters fold too
    // Every spelling of Software\Zelvo made the same single subkey.
    EXPECT_EQ(tree.findKey("Software")->subkeys.size(), 1u);
}

TEST(RegistryTree, DeletingAKeyTakesItsSubkeys)
{
    RegistryTree tree;
    tree.setValue("A\\B\\C", {"x", ValueType::Text, "1", 0});
    tree.createKey("A\\D");
    // deleteKey also ignores case, and it removes B together with C while leaving the sibling D.
    EXPECT_TRUE(tree.deleteKey("a\\b"));
    EXPECT_EQ(tree.findKey("A\\B\\C"), nullptr);
    EXPECT_NE(tree.findKey("A\\D"), nullptr);
    // Deleting a key or value that is not there returns false.
    EXPECT_FALSE(tree.deleteKey("A\\B"));
    EXPECT_FALSE(tree.deleteValue("A\\D", "missing"));
}

// serialize and parse must carry names and data made of any bytes, including '=', '\\', '%',
// brackets, CR, LF, NUL and 0xFF. The round trip also covers an empty value name, INT32_MIN, a key
// with no values and a value on the root key.
TEST(RegistryTree, TextFormRoundTripsAnyBytes)
{
    RegistryTree tree;
    const std::string awkward = std::string("a=b\\c%d[e]\r\n\t\x01\xFF end ") + '\0' + "tail";
    tree.setValue("Software\\Zel=vo", {awkward, ValueType::Text, awkward, 0});
    tree.setValue("Software\\Zel=vo", {"", ValueType::Text, "default value", 0});
    tree.setValue("Software\\Zel=vo", {"n", ValueType::Integer, {}, INT32_MIN});
    tree.setValue("Software\\Zel=vo", {"bin", ValueType::Binary, std::string("\x00\x10\xFF", 3), 0});
    tree.createKey("Software\\Empty");
    // The empty path names the root key, which can hold values of its own.
    tree.setValue("", {"rootvalue", ValueType::Integer, {}, 1});

    const std::string text = tree.serialize();
    // No raw carriage return may appear in the text, so a CR inside a name or data must be written
    // in escaped form.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const RegistryTree back = RegistryTree::parse(text);
    // Serializing the parsed tree reproduces the same text exactly.
    EXPECT_EQ(back.serialize(), text);
    const auto *key = back.findKey("Software\\Zel=vo");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 4u);
    EXPECT_EQ(key->values[0].name, awkward);
    EXPECT_EQ(key->values[0].data, awkward);
    EXPECT_EQ(key->values[1].name, "");
    EXPECT_EQ(key->values[2].number, INT32_MIN);
    EXPECT_EQ(key->values[3].data, std::string("\x00\x10\xFF", 3));
    EXPECT_NE(back.findKey("Software\\Empty"), nullptr);
    EXPECT_EQ(back.findKey("")->findValue("rootvalue")->number, 1);
}

TEST(RegistryTree, DamagedTextIsReadAsFarAsItMakesSense)
{
    // The parser skips each line it cannot read: text before the first header, an unknown type, a
    // dword with trailing characters, the hex value "abc" and the escape "%4". A header that ends
    // in CRLF still opens its key.
    const RegistryTree tree = RegistryTree::parse("garbage line\n"
                                                  "sz before=any key\n"
                                                  "[Software\\Zelvo]\r\n"
                                                  "dword n=12x\n"
                                                  "dword m=12\n"
                                                  "hex b=abc\n"
                                                  "weird t=1\n"
                                                  "sz s=%4\n"
                                                  "sz s=second wins\n");
    const auto *key = tree.findKey("Software\\Zelvo");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(valueNames(tree, "Software\\Zelvo"), (std::vector<std::string>{"m", "s"}));
    EXPECT_EQ(key->findValue("m")->number, 12);
    // A repeated name replaces the earlier value, so the last line read wins.
    EXPECT_EQ(key->findValue("s")->data, "second wins");
    // The value line that came before any header was dropped rather than stored on the root key.
    EXPECT_TRUE(tree.findKey("")->values.empty());
}

} // namespace
