// The XML tree reader: subtree texts, caps, and one copy of the text per document.
#include "platform/XmlTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::readXmlDocument;

// Fields of the tree's element API are used as the test reads them: the version from the prolog,
// children by index, child lookup by name, attributes and text.
TEST(XmlTree, EveryElementSeesItsSubtreeTextInDocumentOrder)
{
    const auto document = readXmlDocument(
        "<?xml version=\"1.1\"?><rss><channel><title>A &amp; <b>bold</b> <![CDATA[<raw>]]></title>"
        "<item n=\"1\">one</item><item>two</item></channel></rss>");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->version, "1.1");
    const platform::XmlElement &channel = document->root.children.at(0);
    // childText joins all text below the named child in order, with entities decoded and CDATA
    // kept literal: "A & " then "bold" then " " then "<raw>".
    EXPECT_EQ(channel.childText("title"), "A & bold <raw>");
    EXPECT_EQ(channel.child("title")->children.at(0).text(), "bold");
    EXPECT_EQ(channel.children.at(1).attribute("n"), "1");
    // The root's text runs through every descendant with nothing put between siblings, so "one"
    // and "two" touch.
    EXPECT_EQ(document->root.text(), "A & bold <raw>onetwo");
    // A child that does not exist gives an empty text rather than a failure.
    EXPECT_EQ(channel.childText("missing"), "");
}

// Deep nesting used to copy the text of every level into each ancestor.
TEST(XmlTree, NestedTextIsStoredOnceForTheWholeDocument)
{
    std::string xml = "<r>";
    // 200 nested levels of 1000 letters each give 200000 characters of text in all.
    for (int i = 0; i < 200; ++i)
        xml += "<d>" + std::string(1000, char('a' + i % 26));
    for (int i = 0; i < 200; ++i)
        xml += "</d>";
    xml += "</r>";
    const auto document = readXmlDocument(xml);
    ASSERT_TRUE(document);
    const std::string_view all = document->root.text();
    EXPECT_EQ(all.size(), 200000u);
    const platform::XmlElement *element = &document->root;
    // Every descendant's text view must lie inside the root's buffer, which shows the levels share
    // one copy.
    while (!element->children.empty()) {
        element = &element->children.front();
        const std::string_view part = element->text();
        ASSERT_GE(part.data(), all.data());
        ASSERT_LE(part.data() + part.size(), all.data() + all.size());
    }
    EXPECT_EQ(element->text(), std::string(1000, char('a' + 199 % 26)));
}

TEST(XmlTree, CapsHoldForTextsAndElements)
{
    // Texts are cut to 4 characters and only 2 elements below the root are kept, so c is dropped.
    const auto capped = readXmlDocument("<r><a>0123456789</a><b>abcdef</b><c>xyz</c></r>", 4, 2);
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->root.children.size(), 2u);
    EXPECT_EQ(capped->root.children[0].text(), "0123");
    EXPECT_EQ(capped->root.children[1].text(), "abcd");
    EXPECT_EQ(capped->root.text(), "0123"); // the root's own text is capped the same way

    // With room for the whole text, c's "xyz" still reaches the root's text although c itself is
    // not kept as a child.
    const auto uncapped = readXmlDocument("<r><a>0123456789</a><b>abcdef</b><c>xyz</c></r>", 100, 2);
    ASSERT_TRUE(uncapped);
    EXPECT_EQ(uncapped->root.text(), "0123456789abcdefxyz"); // elements past the cap still give text

    // Empty input and input without any element give no document.
    EXPECT_FALSE(readXmlDocument(""));
    EXPECT_FALSE(readXmlDocument("no markup"));
}

} // namespace
