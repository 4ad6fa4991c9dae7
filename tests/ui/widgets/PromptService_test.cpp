// Qt's file dialog as the prompt service opens it: its list writes sizes and dates as the
// program's language does, not as the desktop's locale does.
#include "core/brand/LangMod.h"
#include "core/brand/QtTranslations.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tests/support/TempHome.h"
#include "ui/widgets/PromptService.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Upper bound in milliseconds for the wait inside the dialog callback until the file system model
// has read the test file's modified time.
constexpr int kWaitMs = 10000;

TEST(QtPromptService, FileDialogsListSizesAndDatesInTheLanguage)
{
    TempHome home;
    const QString folder = QString::fromStdString(home.path());
    const std::string file = home.path() + "notes.txt";
    // The 20000 bytes written here are the same figure the expected size text is formatted from
    // below, so both must change together.
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string(20000, 'x')));
    TLangMod lang;
    lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
    QtTranslations qtTexts(lang);
    QtPromptService prompt;

    // Each case names the program language to switch to, the locale whose formatting the dialog's
    // list must match, and whether the save or the open dialog is shown.
    struct Case {
        int language;
        QLocale locale;
        bool save;
    };
    const Case cases[] = {
        {TLangMod::kSwedish, QLocale(QLocale::Swedish, QLocale::Sweden), false},
        {TLangMod::kSwedish, QLocale(QLocale::Swedish, QLocale::Sweden), true},
        {TLangMod::kEnglish, QLocale(QLocale::English, QLocale::UnitedStates), false},
    };
    for (const Case &c : cases) {
        // Packs language and dialog kind into one number so a failure names its case; for example,
        // language 3 with save gives 31.
        SCOPED_TRACE(c.language * 10 + c.save);
        lang.SetActiveLanguage(c.language);
        QString size;
        QString date;
        QDateTime modified;
        // A zero-delay single shot runs only once the blocking dialog call below spins the event
        // loop, so it must be queued before that call to find the dialog open.
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = nullptr;
            // Scans the top-level windows for a visible file dialog; if there are several, the
            // last one found is used.
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<QFileDialog *>(window); found && found->isVisible())
                    dialog = found;
            ASSERT_NE(dialog, nullptr);
            // The texts are read through the dialog's proxy model, so they are what its list
            // actually shows.
            QAbstractProxyModel *list = dialog->proxyModel();
            ASSERT_NE(list, nullptr);
            auto *files = qobject_cast<QFileSystemModel *>(list->sourceModel());
            ASSERT_NE(files, nullptr);
            const QModelIndex entry = files->index(QString::fromStdString(file));
            // The modified time is filled in asynchronously; until it is valid, the date column
            // has nothing to compare.
            EXPECT_TRUE(QTest::qWaitFor([&] { return files->lastModified(entry).isValid(); }, kWaitMs));
            modified = files->lastModified(entry);
            // In QFileSystemModel, column 1 holds the size and column 3 the modified date; each
            // source index is mapped to the proxy before its text is read.
            size = list->mapFromSource(entry.siblingAtColumn(1)).data().toString();
            date = list->mapFromSource(entry.siblingAtColumn(3)).data().toString();
            // Rejecting closes the dialog, so the prompt call returns an empty name, which the
            // check after it expects.
            dialog->reject();
        });
        const QString chosen = c.save ? prompt.saveFileName(nullptr, QStringLiteral("Save"), folder, "x.txt", QString())
                                      : prompt.openFileName(nullptr, QStringLiteral("Open"), folder, "*");
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_EQ(size, c.locale.formattedDataSize(20000));
        EXPECT_EQ(date, c.locale.toString(modified, QLocale::ShortFormat));
    }
}

} // namespace
