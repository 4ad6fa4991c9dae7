// The news item view; see RssTopicView.h.
#include "ui/widgets/RssTopicView.h"

#include "platform/Shell.h"

#include <QTextDocumentFragment>

// Links are not followed by the browser itself; a click only emits anchorClicked, which
// LinkClicked checks before anything leaves the view.
TRssTopicView::TRssTopicView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("rssTopicView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The default sender hands the URL to the desktop through the platform layer; tests replace
    // OpenLink.
    OpenLink = [](const QString &url) { platform::openLink(url.toStdString()); };
    connect(this, &QTextBrowser::anchorClicked, this, &TRssTopicView::LinkClicked);
}

namespace {

// Elements that never hold others, so they do not count as nesting.
bool isVoidElement(QStringView name)
{
    // Built once on first call and compared without regard to case, so "BR" and "Img" count as
    // void too.
    static const QStringList kVoid = {QStringLiteral("br"),   QStringLiteral("img"),  QStringLiteral("hr"),
                                      QStringLiteral("meta"), QStringLiteral("link"), QStringLiteral("input"),
                                      QStringLiteral("wbr"),  QStringLiteral("area"), QStringLiteral("col"),
                                      QStringLiteral("base"), QStringLiteral("source")};
    for (const QString &each : kVoid)
        if (name.compare(each, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The markup cut to its first kMaxDescriptionChars, with every tag below the nesting
// cap left out; one pass over the text.
QString flattened(const QString &html, int maxChars, int maxNesting)
{
    // The cap is applied before scanning, so the work is bounded by maxChars whatever the feed
    // sends.
    const QStringView in = QStringView(html).left(maxChars);
    QString out;
    out.reserve(in.size());
    // depth counts open elements; it stays at least 0, so a stray closing tag at the top neither
    // drops later tags nor goes negative.
    int depth = 0;
    qsizetype i = 0;
    while (i < in.size()) {
        // Text outside tags is always copied, so dropping a deep tag keeps the words inside it.
        if (in[i] != QLatin1Char('<')) {
            out += in[i++];
            continue;
        }
        const qsizetype end = in.indexOf(QLatin1Char('>'), i);
        // A "<" with no ">" after it ends the scan, and the rest of the capped text is left out.
        if (end < 0)
            break; // a tag cut off by the cap
        const QStringView tag = in.mid(i, end - i + 1);
        i = end + 1;
        // "<!" and "<?" cover comments, doctypes and processing instructions; like self-closing
        // and void tags, they never change the depth and are always kept.
        const bool closing = tag.size() > 1 && tag[1] == QLatin1Char('/');
        const bool special = tag.size() > 1 && (tag[1] == QLatin1Char('!') || tag[1] == QLatin1Char('?'));
        qsizetype nameStart = closing ? 2 : 1;
        qsizetype nameEnd = nameStart;
        // The name is the run of letters and digits after "<" or "</": "<img src=x>" gives "img",
        // "</p>" gives "p". An empty name, as in "< b>", is not void, so such a tag counts as
        // nesting.
        while (nameEnd < tag.size() && tag[nameEnd].isLetterOrNumber())
            ++nameEnd;
        const bool opensNesting = !closing && !special && !tag.endsWith(QStringLiteral("/>"))
                               && !isVoidElement(tag.mid(nameStart, nameEnd - nameStart));
        // A closing tag is judged at the depth it closes, before the decrement, so it meets the
        // same fate as its opening tag. With maxNesting 16, the 17th nested opening tag reaches
        // depth 17 and is dropped, and so is its closing tag, which then brings the depth back to
        // 16.
        bool keep = true;
        if (closing) {
            keep = depth <= maxNesting;
            depth = std::max(0, depth - 1);
        } else if (opensNesting) {
            ++depth;
            keep = depth <= maxNesting;
        }
        if (keep)
            out += tag;
    }
    return out;
}

} // namespace

QString TRssTopicView::PlainDescription(const QString &html)
{
    // The fragment parser only reads the markup; nothing it names is ever loaded.
    return QTextDocumentFragment::fromHtml(flattened(html, kMaxDescriptionChars, kMaxNesting)).toPlainText();
}

// Every feed text enters the page through toHtmlEscaped, which also escapes quotes, so a link or
// enclosure cannot leave its href attribute. The description is first reduced to plain text, then
// escaped, so any markup left in it shows as text.
QStringList TRssTopicView::PageLines(const TRssTopic &topic)
{
    QStringList lines = {QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"),
                         QStringLiteral("<html>"),
                         QStringLiteral("<head>"),
                         QStringLiteral("\t<title>Zelvo RSS</title>"),
                         QStringLiteral("\t<style type=\"text/css\">"),
                         QStringLiteral("\tBODY {"),
                         QStringLiteral("\tbackground-color: #FFFFFF;"),
                         QStringLiteral("\tfont-size: 9pt;"),
                         QStringLiteral("\tcolor: #000000;"),
                         QStringLiteral("\tfont-family: verdana;"),
                         QStringLiteral("\t}"),
                         QStringLiteral("\tA {"),
                         QStringLiteral("\tcolor: #3366cc;"),
                         QStringLiteral("\ttext-decoration: none;"),
                         QStringLiteral("\t}"),
                         QStringLiteral("\tA:hover {"),
                         QStringLiteral("\tcolor: #3366cc;"),
                         QStringLiteral("\ttext-decoration: underline;"),
                         QStringLiteral("\t}"),
                         QStringLiteral("\t.title {"),
                         QStringLiteral("\tfont-size: 10pt;"),
                         QStringLiteral("\tcolor: blue;"),
                         QStringLiteral("\tfont-weight: bold;"),
                         QStringLiteral("\tfont-family: verdana;"),
                         QStringLiteral("\t}"),
                         QStringLiteral("</style>"),
                         QStringLiteral("</head>"),
                         QStringLiteral("<body>")};
    // Without a title the placeholder page is built, even when the item has a link or description.
    if (!topic.title.isEmpty()) {
        // Escaped once and used twice below through the repeated %1, as both the target and the
        // visible text.
        const QString enclosure = topic.enclosure.toHtmlEscaped();
        lines
            << QStringLiteral("<div style=\"padding-bottom: 4px;\" class=\"title\">")
            << QStringLiteral("<a href=\"%1\" title=\"Read more...\" target=\"_new\">").arg(topic.link.toHtmlEscaped())
            << topic.title.toHtmlEscaped() << QStringLiteral("</a></div>")
            << QStringLiteral("<div style=\"border-top: gray dotted 1px;\"></div>")
            << QStringLiteral("<div style=\"padding: 5px;\">") << PlainDescription(topic.description).toHtmlEscaped()
            << QStringLiteral("</div>") << QStringLiteral("<div style=\"position: relative; padding-top: 5px;")
            << QStringLiteral(" border-bottom: gray dotted 1px;\"></div>")
            << QStringLiteral("<table style=\"padding-top: 5px;\" width=\"100%\" cellspacing=\"0\"")
            << QStringLiteral(" cellpadding=\"0\" border=\"0\">") << QStringLiteral("<tr>")
            << QStringLiteral("<td><div style=\"font-size: 8pt; color: gray;\">") << topic.date.toHtmlEscaped()
            << QStringLiteral("</div></td>");
        // The enclosure cell appears only when the item has one; otherwise the row holds just the
        // date.
        if (!topic.enclosure.isEmpty())
            lines << QStringLiteral("<td align=\"right\"><div style=\"font-size: 8pt;\">")
                  << QStringLiteral("<a href=\"%1\" target=\"_new\">%1</a>").arg(enclosure) << QStringLiteral("</td>");
        lines << QStringLiteral("</tr>") << QStringLiteral("</table>");
    } else {
        lines << QStringLiteral("<div valign=\"middle\" align=\"center\" class=\"title\">")
              << QStringLiteral("No topic have been selected") << QStringLiteral("</div>");
    }
    lines << QStringLiteral("</div>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines;
}

// setHtml goes through loadResource for anything the page refers to, so showing a topic fetches
// nothing.
void TRssTopicView::ShowTopic(const TRssTopic &topic) { setHtml(PageLines(topic).join(QLatin1Char('\n'))); }

// Every request is counted and answered with an empty value, so no picture, style sheet or page is
// loaded; tests read the count through ResourceRequests.
QVariant TRssTopicView::loadResource(int, const QUrl &)
{
    // Neither pictures nor style sheets nor pages: the view shows what it was given.
    ++m_resourceRequests;
    return QVariant();
}

void TRssTopicView::LinkClicked(const QUrl &url)
{
    // The fully encoded form is checked and passed on, so the desktop receives exactly the string
    // that passed the check.
    const QString text = url.toString(QUrl::FullyEncoded);
    // A link that fails the check, or a view without a sender, does nothing; the view itself never
    // navigates.
    if (platform::isOpenableLink(text.toStdString()) && OpenLink)
        OpenLink(text);
}
