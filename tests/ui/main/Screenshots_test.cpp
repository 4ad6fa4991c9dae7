// Renders the main window offscreen, offline and online after a scripted login, and keeps
// the pictures in the build folder's test artefacts for people to look at.
#include "tests/ui/main/MainFormFixture.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

namespace {

QString saveShot(QWidget &window, const QString &name)
{
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    const QPixmap shot = window.grab();
    return shot.save(path, "PNG") ? path : QString();
}

// How many different colours the picture holds: a blank or half-drawn window has few.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST_F(MainFormTest, ScreenshotsOfTheOfflineAndTheOnlineWindow)
{
    answerLogins();
    TMainForm &offline = start();
    offline.resize(300, 460);
    QApplication::processEvents();
    const QString offlineShot = saveShot(offline, QStringLiteral("main-offline.png"));
    ASSERT_FALSE(offlineShot.isEmpty());
    EXPECT_GT(colourCount(QImage(offlineShot)), 20);

    m_form.reset();
    TMainForm &online = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    online.resize(300, 460);
    QApplication::processEvents();
    const QString onlineShot = saveShot(online, QStringLiteral("main-online.png"));
    ASSERT_FALSE(onlineShot.isEmpty());
    EXPECT_GT(colourCount(QImage(onlineShot)), 20);
    EXPECT_NE(QImage(offlineShot), QImage(onlineShot));
}

} // namespace
