// The tolerant XML reader.
#include "platform/XmlReader.h"

#include <gtest/gtest.h>

#include <string>

using platform::XmlReader;

namespace {

// Every token as text: "+NAME[a=v,b=w]'text'", "-NAME", "$" for the end, "!" for a fault.
std::string trace(std::string_view text, int maxDepth = XmlReader::kDefaultMaxDepth)
{
    XmlReader reader(text, maxDepth);
    std::string out;
    for (int guard = 0; guard < 1000; ++guard) {
        if (!out.empty())
            out += ' ';
        switch (reader.next()) {
        case XmlReader::Token::StartElement: {
            out.append("+").append(reader.name());
            if (!reader.attributes().empty()) {
                out += '[';
                for (size_t i = 0; i < reader.attributes().size(); ++i) {
                    const auto &a = reader.attributes()[i];
                    out.append(i ? "," : "").append(a.name).append("=").append(a.value);
                }
                out += ']';
            }
            out.append("'").append(reader.text()).append("'");
            break;
        }
        case XmlReader::Token::EndElement: out.append("-").append(reader.name()); break;
        case XmlReader::Token::EndOfDocument: return out + "$";
        case XmlReader::Token::Fault: return out + "!";
        }
    }
    return out + "(runaway)";
}

TEST(XmlReader, Leniency)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"<TRANS TYPE=\"202\" ID=\"9\"><UID>5</UID></TRANS>", "+TRANS[TYPE=202,ID=9]'' +UID'5' -UID -TRANS $"},
        // An unescaped "<" ends the text; what follows cannot be read.
        {"<TRANS><TEXT>a<b</TEXT></TRANS>", "+TRANS'' +TEXT'a' !"},
        {"<A><![CDATA[ x<y&z ]]></A>", "+A'x<y&z' -A $"},
        {"<A>  <![CDATA[x]]>tail</A>", "+A'x' -A $"},
        {"<R><A/><B x='1' />t</R>", "+R'' +A'' -A +B[x=1]'' -B -R $"},
        {"<A x='say \"hi\"' y=\"it's\"/>", "+A[x=say \"hi\",y=it's]'' -A $"},
        {"<A>&lt;b&gt; &amp;</A>", "+A'&lt;b&gt; &amp;' -A $"},
        {"<A> \t\x01 12 \r\n</A>", "+A'12' -A $"},
        // Only the first run of text belongs to an element.
        {"<A>x<B/>y</A>", "+A'x' +B'' -B -A $"},
        {"<A><!-- <B>1</B> --><C>2</C><?pi x?></A>", "+A'' +C'2' -C -A $"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE A [<!ELEMENT A ANY>]><!--c--> <A/>", "+A'' -A $"},
        {"<A/>\r\n trailing <junk", "+A'' -A $"},
        {"<trans Type = \"1\" >x</trans >", "+trans[Type=1]'x' -trans $"},
        // Cut-off lines keep what was complete; a value without its end is not handed out.
        {"<TRANS TYPE=\"202\"><UID>5</UID><STATUS>1", "+TRANS[TYPE=202]'' +UID'5' -UID !"},
        {"<TRANS TYPE=\"202\"><UID>5</UID><STA", "+TRANS[TYPE=202]'' +UID'5' -UID !"},
        {"<TRANS TYPE=\"20", "!"},
        {"<A>text", "!"},
        {"<A><![CDATA[open", "!"},
        {"<A><!-- open", "+A'' !"},
        {"<A x=1/>", "!"},
        {"<A x></A>", "!"},
        {"<A x=\"1></A>", "!"},
        {"<A><!DOCTYPE x><B/></A>", "+A'' !"},
        {"<A></>", "+A'' !"},
        {"<>", "!"},
        {"junk<A/>", "!"},
        {"</A>", "!"},
        {"", "!"},
        {"   ", "!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trace(c.text), c.expected) << c.text;
}

TEST(XmlReader, EndTagsCloseTheInnermostMatchingElement)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"<TRANS TYPE=\"-1\"><RESULT>200</RESULT><UID>5</Uid><GENDER>1</GENDER></TRANS>",
         "+TRANS[TYPE=-1]'' +RESULT'200' -RESULT +UID'5' -UID +GENDER'1' -GENDER -TRANS $"},
        // Closing an outer element closes what is still open inside it.
        {"<A><B><C>1</A><D>2</D>", "+A'' +B'' +C'1' -C -B -A $"},
        {"<R><A><B>1</A><C>2</C></R>", "+R'' +A'' +B'1' -B -A +C'2' -C -R $"},
        // An end tag that matches nothing open is passed over.
        {"<R><A>1</X><B>2</B></R>", "+R'' +A'1' +B'2' -B -A -R $"},
        {"<R><A>1</A></A><B>2</B></R>", "+R'' +A'1' -A +B'2' -B -R $"},
        {"<R><A>1</></A></R>", "+R'' +A'1' -A -R $"},
        // The innermost of two open elements of that name.
        {"<A><a><A>x</a>y</A></A>", "+A'' +a'' +A'x' -A -a -A $"},
        {"<trans><uid>5</UID></TRANS>", "+trans'' +uid'5' -uid -trans $"},
        // Case folds letters only.
        {"<R><A_1>x</a_1><A@>y</a`><B/></R>", "+R'' +A_1'x' -A_1 +A@'y' +B'' -B -A@ -R $"},
        // Skipping never makes up for a missing end: the text still ends inside the root.
        {"<R><A>1</X>", "+R'' +A'1' !"},
        {"<R><A>1</A", "+R'' +A'1' !"},
        {"<R><A>1</A x>", "+R'' +A'1' !"},
        {"<R><A>1</X><B>2", "+R'' +A'1' !"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trace(c.text), c.expected) << c.text;
}

TEST(XmlReader, DepthCap)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<E>";
        text += "x";
        for (int i = 0; i < depth; ++i)
            text += "</E>";
        return text;
    };
    const std::string deepest = nested(64);
    const std::string tooDeep = nested(65);
    XmlReader reader(deepest);
    int starts = 0;
    XmlReader::Token token;
    while ((token = reader.next()) != XmlReader::Token::EndOfDocument && token != XmlReader::Token::Fault)
        starts += token == XmlReader::Token::StartElement;
    EXPECT_EQ(token, XmlReader::Token::EndOfDocument);
    EXPECT_EQ(starts, 64);

    reader.reset(tooDeep);
    starts = 0;
    while ((token = reader.next()) == XmlReader::Token::StartElement)
        ++starts;
    EXPECT_EQ(token, XmlReader::Token::Fault);
    EXPECT_EQ(starts, 64); // the elements above the cap stay read
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.next(), XmlReader::Token::Fault); // sticky

    EXPECT_EQ(trace("<A><B><C/></B></A>", 2), "+A'' +B'' !");
    // A passed-over end tag closes nothing, so it makes no room below the cap.
    EXPECT_EQ(trace("<A></X><B></Y><C/></B></A>", 2), "+A'' +B'' !");
}

TEST(XmlReader, AttributeLookupIsExact)
{
    XmlReader reader("<TRANS type=\"1\" TYPE=\"2\" TYPE=\"3\" ID=''></TRANS>");
    ASSERT_EQ(reader.next(), XmlReader::Token::StartElement);
    ASSERT_NE(reader.findAttribute("TYPE"), nullptr);
    EXPECT_EQ(reader.findAttribute("TYPE")->value, "2");
    EXPECT_EQ(reader.findAttribute("type")->value, "1");
    EXPECT_EQ(reader.findAttribute("Type"), nullptr);
    ASSERT_NE(reader.findAttribute("ID"), nullptr);
    EXPECT_EQ(reader.findAttribute("ID")->value, "");
    EXPECT_EQ(reader.depth(), 1);
}

// Texts, attribute values and the gaps between tags of every length around the reader's
// word-at-a-time search and its hand-over to the library search: each ends where it
// should, whether the character sought comes early, late or right after a look-alike.
TEST(XmlReader, ValuesOfEveryLengthEndWhereTheyShould)
{
    for (size_t length = 0; length < 150; ++length) {
        std::string value;
        for (size_t i = 0; i < length; ++i)
            value += static_cast<char>(i % 7 == 6 ? '>' : 'a' + static_cast<char>(i % 26)); // '>' beside '<'
        const std::string gap(length % 70, ' ');
        const std::string text =
            "<R><V A=\"" + value + "\" B='" + value + "'>" + value + "</V>" + gap + "<W>x</W>" + gap + "</R>";
        const std::string expected =
            "+R'' +V[A=" + value + ",B=" + value + "]'" + value + "' -V +W'x' -W -R $";
        ASSERT_EQ(trace(text), expected) << length;
    }
}

} // namespace
