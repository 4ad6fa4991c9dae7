// The news item view: its page, what it refuses to load, and where links go.
#include "ui/widgets/RssTopicView.h"

#include "tests/support/FakeShell.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Returns every line after the "<body>" line of the generated page, joined with newlines; it also
// checks that the head before it is exactly 27 lines, so any change to the header shows up here.
QString pageBody(const TRssTopic &topic)
{
    const QStringList lines = TRssTopicView::PageLines(topic);
    const qsizetype body = lines.indexOf(QStringLiteral("<body>"));
    EXPECT_EQ(body, 27);
    return lines.mid(body + 1).join(QLatin1Char('\n'));
}

TEST(RssTopicView, GoldenPages)
{
    // An empty topic gives only the centred placeholder text.
    EXPECT_EQ(pageBody({}), "<div valign=\"middle\" align=\"center\" class=\"title\">\n"
                            "No topic have been selected\n</div>\n</div>\n</body>\n</html>");

    // The expected page shows how each field is escaped: the title's markup becomes entities, the
    // link's & and quotes are escaped inside the attribute, and the description loses its tags but
    // keeps its existing &amp;.
    const TRssTopic topic{"A <b>&", "http://x.example/?a=1&b=\"2\"", "<p>Hello <i>world</i> &amp; more</p>",
                          "http://x.example/a.mp3", "Mon <today>"};
    EXPECT_EQ(pageBody(topic),
              "<div style=\"padding-bottom: 4px;\" class=\"title\">\n"
              "<a href=\"http://x.example/?a=1&amp;b=&quot;2&quot;\" title=\"Read more...\" target=\"_new\">\n"
              "A &lt;b&gt;&amp;\n</a></div>\n"
              "<div style=\"border-top: gray dotted 1px;\"></div>\n"
              "<div style=\"padding: 5px;\">\nHello world &amp; more\n</div>\n"
              "<div style=\"position: relative; padding-top: 5px;\n border-bottom: gray dotted 1px;\"></div>\n"
              "<table style=\"padding-top: 5px;\" width=\"100%\" cellspacing=\"0\"\n"
              " cellpadding=\"0\" border=\"0\">\n<tr>\n"
              "<td><div style=\"font-size: 8pt; color: gray;\">\nMon &lt;today&gt;\n</div></td>\n"
              "<td align=\"right\"><div style=\"font-size: 8pt;\">\n"
              "<a href=\"http://x.example/a.mp3\" target=\"_new\">http://x.example/a.mp3</a>\n</td>\n"
              "</tr>\n</table>\n</div>\n</body>\n</html>");

    // With the last three fields empty, only one table cell is left in the page.
    const TRssTopic bare{"T", "http://x.example/", "", "", ""};
    EXPECT_EQ(pageBody(bare).count(QStringLiteral("<td")), 1);
}

TEST(RssTopicView, HostileDescriptionShowsAsTextAndLoadsNothing)
{
    TRssTopicView view;
    view.resize(400, 300);
    view.show();
    const TRssTopic topic{"Title", "https://x.example/",
                          "<script>alert(1)</script><img src=\"file:///etc/passwd\"><a href=\"javascript:evil()\">"
                          "click</a><link rel=\"stylesheet\" href=\"http://127.0.0.1:1/s.css\">",
                          "", ""};
    view.ShowTopic(topic);
    (void)view.grab();
    // The grab above paints the view, so any image or stylesheet it tried to fetch would already
    // be counted.
    EXPECT_EQ(view.ResourceRequests(), 0);
    // The link's words survive as plain text even though the anchor itself is dropped.
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("click")));
    EXPECT_FALSE(view.toHtml().contains(QStringLiteral("javascript:")));
    EXPECT_FALSE(view.toHtml().contains(QStringLiteral("<img")));
}

// Deeply nested or huge descriptions are read only so far and so deep; their text stays.
TEST(RssTopicView, DescriptionIsCappedInSizeAndNesting)
{
    // Each of the 5000 rounds opens two more elements and adds one word, so the nesting is far
    // deeper than the text is long.
    QString nested;
    for (int i = 0; i < 5000; ++i)
        nested += QStringLiteral("<div><span>w%1 ").arg(i);
    const QString plain = TRssTopicView::PlainDescription(nested);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("w0")));
    EXPECT_TRUE(plain.contains(QStringLiteral("w100 "))); // past the nesting cap, as text
    EXPECT_LE(plain.size(), TRssTopicView::kMaxDescriptionChars);
    EXPECT_FALSE(plain.contains(QLatin1Char('<')));

    // A single run of 200000 characters is cut to exactly three characters below
    // kMaxDescriptionChars.
    const QString flat = QStringLiteral("<p>") + QString(200000, QLatin1Char('x')) + QStringLiteral("</p>");
    EXPECT_EQ(TRssTopicView::PlainDescription(flat).size(), TRssTopicView::kMaxDescriptionChars - 3);
}

TEST(RssTopicView, OnlyWebLinksReachTheDesktopAndTheViewStays)
{
    // The fake shell records the calls that would open a link on the desktop.
    FakeShell shell;
    TRssTopicView view;
    view.ShowTopic({"Title", "https://x.example/story", "", "", ""});
    const QString before = view.toHtml();
    emit view.anchorClicked(QUrl(QStringLiteral("javascript:evil()")));
    emit view.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit view.anchorClicked(QUrl(QStringLiteral("https://x.example/story")));
    // Waiting for one call and then finding exactly one shows that the javascript: and file: links
    // were dropped and only the https link went through.
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{"https://x.example/story"});
    // A click never navigates the view itself; its page stays the same.
    EXPECT_EQ(view.toHtml(), before);
}

} // namespace
