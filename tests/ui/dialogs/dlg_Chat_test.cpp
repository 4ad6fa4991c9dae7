// The chat window's view (which links it opens, which pictures it loads) and the topic
// dialog.
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_chatTopic.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(ChatView, WebAndFtpLinksOnly)
{
    struct Case {
        const char *href;
        const char *opened;
    } cases[] = {
        {"WEB:www.zelvo.example", "http://www.zelvo.example"},
        {"WEB:http://a.example/x?y=1", "http://a.example/x?y=1"},
        {"WEB:HTTPS://a.example", "HTTPS://a.example"},
        {"web:http://a.example/Path", "http://a.example/Path"},
        {"web:www.zelvo.example", "http://www.zelvo.example"},
        {"web:javascript:alert(1)", ""},
        {"WEB:ftp://a.example/pub/a.txt", "ftp://a.example/pub/a.txt"},
        {"WEB:FTP://a.example", "FTP://a.example"},
        {"WEB:javascript:alert(1)", ""},
        {"WEB:file:///etc/passwd", ""},
        {"WEB:", ""},
        {"http://a.example", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TChatView::WebTarget(c.href), c.opened) << c.href;
}

// Only image resources named "0" to "6" load, each as an 18 by 18 pixmap. Names outside that
// range, file or web URLs, a name with an extension and any non-image resource type all give an
// invalid QVariant.
TEST(ChatView, OnlyEmoticonPictures)
{
    TChatView view;
    for (int i = 0; i <= 6; ++i) {
        const QVariant picture = view.loadResource(QTextDocument::ImageResource, QUrl(QString::number(i)));
        ASSERT_TRUE(picture.canConvert<QPixmap>()) << i;
        EXPECT_EQ(picture.value<QPixmap>().size(), QSize(18, 18));
    }
    for (const char *name : {"7", "-1", "file:///etc/passwd", "http://a.example/x.png", "0.png"})
        EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(name))).isValid())
            << name;
    EXPECT_FALSE(view.loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("0"))).isValid());
}

TEST(ChatTopicDialog, EnterMeansOkAndCancelKeepsTheTopic)
{
    TChatTopic dialog(1, nullptr);
    // The topic edit accepts at most 40 characters.
    EXPECT_EQ(dialog.Edit().maxLength(), 40);
    QString topic = QStringLiteral("old");
    // EditTopic blocks in the dialog's own loop, so the test queues its actions on a zero-delay
    // timer that fires inside that loop. The edit must start with the passed topic, and Return
    // accepts the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.Edit().text(), QStringLiteral("old"));
        dialog.Edit().setText(QStringLiteral("new"));
        QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/chat-topic.png"), "PNG"));
        QTest::keyClick(&dialog.Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.EditTopic(topic));
    EXPECT_EQ(topic, QStringLiteral("new"));
    // Rejecting makes EditTopic return false and leaves the caller's string as it was.
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    EXPECT_FALSE(dialog.EditTopic(topic));
    EXPECT_EQ(topic, QStringLiteral("new"));
}

} // namespace
