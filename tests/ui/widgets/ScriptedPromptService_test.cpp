// The black-box prompt mode: answers and files from the script, the log, and clicks on
// named buttons of named windows.

#include "core/brand/LangMod.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/widgets/ScriptedPromptService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each test gets its own hand-driven scheduler and a log file inside the temporary home.
class ScriptedPrompts : public TempHomeTest {
protected:
    // Reads the whole log back so the tests can compare it with the expected lines.
    std::string logText()
    {
        std::ifstream in(logPath.toStdString());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ManualScheduler scheduler;
    QString logPath = QString::fromStdString(m_home.path() + "prompts.log");
};

TEST_F(ScriptedPrompts, AnswersFilesAndLog)
{
    // The comment and blank lines are skipped; "answer yes" serves the first question and the file
    // line serves the save dialog.
    ScriptedPromptService prompt(scheduler, "# a comment\nanswer yes\n\nfile /tmp/x.bin\n", logPath);
    EXPECT_EQ(prompt.ask(nullptr, PromptService::Kind::Question, "T", "Sure?", PromptService::Buttons::YesNo),
              PromptService::Answer::Yes);
    // The second question gets No, since the script has no further answer for it.
    EXPECT_EQ(prompt.ask(nullptr, PromptService::Kind::Question, "T", "Again?", PromptService::Buttons::YesNo),
              PromptService::Answer::No);
    EXPECT_EQ(prompt.saveFileName(nullptr, "Save file As...", "/home/u", "x.bin", "bin"), "/tmp/x.bin");
    // The open dialog also finds no script line for itself and returns an empty name.
    EXPECT_EQ(prompt.openFileName(nullptr, "Open", "/home/u", "*"), "");

    int answered = 0;
    // The message box answers through its callback, and only when the posted tasks run.
    prompt.show(nullptr, PromptService::Kind::Error, "E", "Broken", PromptService::Buttons::Ok,
                [&](PromptService::Answer a) { answered += a == PromptService::Answer::Ok; });
    EXPECT_EQ(answered, 0) << "no answer inside show";
    scheduler.runPosted();
    EXPECT_EQ(answered, 1);
    // The log keeps every prompt in call order, with the chosen file after "->", left empty when
    // nothing was chosen.
    EXPECT_EQ(logText(), "ask 3 T|Sure?\nask 3 T|Again?\nsave Save file As...|/home/u|x.bin -> /tmp/x.bin\n"
                         "open Open|/home/u -> \nbox 2 E|Broken\n");
}

TEST_F(ScriptedPrompts, FontsFromTheScript)
{
    // The font line gives size, colour and style, and the family takes the rest of the line, space
    // included.
    ScriptedPromptService prompt(scheduler, "font 12 #800000 bolditalic DejaVu Sans\n", logPath);
    const FontDialogTexts texts{"Font", "", "", "", "", "", "", "", "", ""};
    const FontChoice start{"Verdana", 10, false, false, Qt::black};
    const std::optional<FontChoice> font = prompt.chooseFont(nullptr, texts, start, {8, 14});
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family, "DejaVu Sans");
    EXPECT_EQ(font->pointSize, 12);
    EXPECT_TRUE(font->bold);
    EXPECT_TRUE(font->italic);
    EXPECT_EQ(font->colour, QColor(0x80, 0, 0));
    // Without another line the dialog is closed as cancelled.
    EXPECT_FALSE(prompt.chooseFont(nullptr, texts, start, {8, 14}).has_value());
    // A cancelled font dialog is logged with nothing after "->".
    EXPECT_EQ(logText(), "font Font|Verdana 10 -> DejaVu Sans 12 #800000\nfont Font|Verdana 10 -> \n");
}

TEST_F(ScriptedPrompts, NamedButtonsOfNamedWindowsAreClicked)
{
    // The click line names a window and a button, and is carried out only once that window is
    // shown.
    ScriptedPromptService prompt(scheduler, "click frmAcceptFile Cancel\n", logPath);
    TLangMod lang;
    auto *dialog = new TfrmAcceptFile(lang, prompt);
    dialog->TransID = 5;
    QSignalSpy rejected(dialog, &TfrmAcceptFile::fileRejected);
    // The script is checked once every kPollMs on the scheduler; before Start the dialog is not
    // shown, so nothing is clicked.
    scheduler.advance(ScriptedPromptService::kPollMs);
    EXPECT_EQ(rejected.count(), 0) << "not shown yet";
    dialog->Start("bob", "/tmp", "a.txt");
    scheduler.advance(ScriptedPromptService::kPollMs);
    ASSERT_EQ(rejected.count(), 1);
    // The rejection signal carries the dialog's TransID, here 5.
    EXPECT_EQ(rejected[0][0].toInt(), 5);
    EXPECT_NE(logText().find("click frmAcceptFile Cancel"), std::string::npos);
    // The dialog was created with new and no parent, so the test deletes it itself.
    delete dialog;
}

} // namespace
