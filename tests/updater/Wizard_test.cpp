// The update wizard end to end, offscreen: a temporary program folder, an update server on
// the loopback, and the window driven through its buttons.
#include "updater/dlg_Main.h"

#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "tests/support/FakeShell.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text as bytes, truncating any old content, then sets the mode with chmod. That gives
// the exact mode, whether the file is new and subject to the umask or already existed with another
// mode.
void writeFile(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// Returns only the permission bits, so results compare directly with values like 0755. A missing
// file reads as 0, because st stays zeroed.
mode_t fileMode(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Copies a test program into the program folder and marks it executable, so the wizard or a
// QProcess can start it by that name.
void copyProgram(const std::string &from, const std::string &to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

// Answers questions from a list (No when it runs out), or leaves them open while hold is
// set, and keeps every text it was shown.
class FakePrompt : public WizardPrompt {
public:
    // Every call is recorded first. With hold set, a question is recorded but never answered, so
    // the wizard stays waiting. Other kinds of prompt are answered yes. A question takes the next
    // queued answer, and an empty queue answers No. The answer callback runs before show returns.
    void show(Kind kind, const QString &text, Answer answered) override
    {
        shown.push_back({kind, text});
        if (hold && kind == Kind::Question)
            return;
        bool yes = true;
        if (kind == Kind::Question) {
            yes = !answers.empty() && answers.front();
            if (!answers.empty())
                answers.pop_front();
        }
        if (answered)
            answered(yes);
    }

    struct Shown {
        Kind kind;
        QString text;
    };
    // Every prompt in the order shown, including questions that were held.
    std::vector<Shown> shown;
    // Queued answers for questions, used front first.
    std::deque<bool> answers;
    // While true, questions get no answer at all.
    bool hold = false;
};

// One index entry, with size and crc kept as the exact texts written, so tests can put non-numbers
// like "12kb" in them.
struct File {
    std::string name, size, crc;
};

// A body's length as decimal text, to be used as its listed size.
std::string sizeOf(const std::string &content) { return std::to_string(content.size()); }

// An index file: the settings the wizard reads, servers, files and their sections.
std::string indexText(const std::vector<std::pair<std::string, std::string>> &servers, const std::vector<File> &files,
                      const std::string &changeLog = {})
{
    // With update_path "upd" and cust_id "12", the base path is "/upd/12/", where serve() places
    // files. The empty app_path makes the application folder the wizard's own folder. Every line
    // ends in CR LF.
    std::string text = "[GENERALINFORMATION]\r\nupdate_path=upd\r\napp_name=Zelvo\r\napp_path=\r\nexename=Zelvo\r\n"
                       "cust_id=12\r\n";
    if (!changeLog.empty())
        text += "change_log=" + changeLog + "\r\n";
    text += "\r\n[UPDATESERVERS]\r\n";
    for (const auto &[name, url] : servers)
        text += name + "=" + url + "\r\n";
    text += "\r\n[FILES]\r\n";
    // FILE keys are numbered from 1, in list order.
    for (size_t i = 0; i < files.size(); ++i)
        text += "FILE" + std::to_string(i + 1) + "=" + files[i].name + "\r\n";
    // Each file gets its own section, after [FILES], holding its size and crc.
    for (const File &file : files)
        text += "\r\n[" + file.name + "]\r\nsize=" + file.size + "\r\ncrc=" + file.crc + "\r\n";
    return text;
}

class WizardTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Each test works in a "prog/" folder inside the temporary home, so a write outside it,
        // such as "evil" in the home, can be detected.
        m_folder = m_home.path() + "prog/";
        fs::create_directories(m_folder);
    }

    std::string server(const std::string &path = "/") const { return m_server.url(path); }
    // Where the wizard looks for files: the base URL of update_path "upd" and cust_id 12.
    void serve(const std::string &name, const std::string &body, int status = 200)
    {
        LoopbackHttpResponse response;
        response.status = status;
        response.body = body;
        // The server keeps each answer under its path until it is replaced, so one serve call
        // covers every window that a test starts.
        m_server.serve("/upd/12/" + name, response);
    }

    void writeLocalIndex(const std::vector<File> &files, std::vector<std::pair<std::string, std::string>> servers = {})
    {
        // By default the local index names just the loopback server root, where the files wait
        // under "/upd/12/".
        if (servers.empty())
            servers = {{"Loopback", server()}};
        writeFile(m_folder + "update.idx", indexText(servers, files));
    }

    // With messageBoxes the wizard asks through its own message boxes, as Plimtrek does.
    std::unique_ptr<TfrmMain> start(int clientQuitTimeoutMs = 10000, bool messageBoxes = false)
    {
        WizardOptions options;
        options.folder = m_folder;
        options.ownFileName = "Plimtrek";
        // A null prompt is how messageBoxes reaches the wizard; otherwise every prompt goes to
        // m_prompt and is answered at once.
        options.prompt = messageBoxes ? nullptr : &m_prompt;
        // This bounds the wait for a running client to quit. Tests with a client that never quits
        // shorten it to 1000 ms.
        options.clientQuitTimeoutMs = clientQuitTimeoutMs;
        auto window = std::make_unique<TfrmMain>(options);
        window->show();
        return window;
    }

    static QString page(TfrmMain &window)
    {
        // Pages are told apart by the object name of the current page, such as "Tab1" at the
        // start, "Tab3" with the files found, "Tab4" for no updates and "TabDone" at the end.
        return window.findChild<QStackedWidget *>("PageControl")->currentWidget()->objectName();
    }
    static bool waitForPage(TfrmMain &window, const QString &name)
    {
        // Spins the event loop while it polls, so network replies and timers keep running. Returns
        // false after kEventWaitMs.
        return QTest::qWaitFor([&] { return page(window) == name; }, kEventWaitMs);
    }
    static void click(TfrmMain &window, const char *button)
    {
        QPushButton *found = window.findChild<QPushButton *>(button);
        // An ASSERT inside a void helper only leaves the helper. The calling test goes on, but the
        // failure is still recorded.
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }
    static QString heading(TfrmMain &window)
    {
        // The heading label of whichever page is current.
        return window.findChild<QStackedWidget *>("PageControl")
            ->currentWidget()
            ->findChild<QLabel *>("lbl_heading")
            ->text();
    }
    static QStringList log(TfrmMain &window)
    {
        QStringList lines;
        const QListWidget *list = window.findChild<QListWidget *>("LogList");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    // Checks for updates on the selected server and installs what it found.
    void checkAndInstall(TfrmMain &window)
    {
        click(window, "btn_checkUpdates");
        // Printing the page on failure shows where the wizard stopped, for instance "Tab1" after
        // an index it could not read.
        ASSERT_TRUE(waitForPage(window, "Tab3")) << page(window).toStdString();
        click(window, "btn_install");
        ASSERT_TRUE(waitForPage(window, "TabDone")) << page(window).toStdString();
    }

    // Offers a new "Zelvo" that the server's index lists with listedSize and the server
    // answers with body, installs it, and checks what the wizard made of it.
    void installZelvo(const std::string &listedSize, const std::string &body, bool installed)
    {
        writeFile(m_folder + "Zelvo", "old zelvo", 0755);
        writeLocalIndex({{"Zelvo", "9", "1"}});
        // The remote crc "2" differs from the local "1", so Zelvo is always offered, whatever
        // listedSize says.
        serve("update.idx", indexText({}, {{"Zelvo", listedSize, "2"}}));
        serve("Zelvo", body);
        auto window = start();
        checkAndInstall(*window);
        if (installed) {
            EXPECT_EQ(heading(*window).toStdString(), "Update Finished");
        } else {
            EXPECT_EQ(heading(*window).toStdString(), "Update Failed");
            EXPECT_EQ(log(*window).join('|').toStdString(), "Failed to download \"Zelvo\"");
        }
        // The window is destroyed before the folder is checked, so the work folders are checked
        // only after the window is gone.
        window.reset();
        EXPECT_EQ(contentOf(m_folder + "Zelvo"), installed ? body : "old zelvo");
        EXPECT_TRUE(workFoldersGone());
    }

    // The message box open over the window, once it shows; null when none comes.
    static QMessageBox *waitForBox(TfrmMain &window)
    {
        // Keeps the last visible QMessageBox among the window's children. The wait's result is
        // ignored, because a null return already says that no box appeared within kEventWaitMs.
        QMessageBox *open = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QMessageBox *box : window.findChildren<QMessageBox *>())
                    if (box->isVisible())
                        open = box;
                return open != nullptr;
            },
            kEventWaitMs);
        return open;
    }
    // Checks for updates and installs what was found, up to the first message box.
    static QMessageBox *installUntilAsked(TfrmMain &window)
    {
        // Clicks the buttons directly instead of using click(), so this helper can return null
        // instead of asserting. Null means either that the check never reached Tab3 or that no box
        // came.
        window.findChild<QPushButton *>("btn_checkUpdates")->click();
        if (!waitForPage(window, "Tab3"))
            return nullptr;
        window.findChild<QPushButton *>("btn_install")->click();
        return waitForBox(window);
    }
    // As the window manager closes a window (its frame's close button, Alt+F4): a close
    // event to the window, not a call on the widget.
    static void closeFromFrame(QWidget *widget)
    {
        QCloseEvent event;
        // A widget has a windowHandle only once it has been shown, so this is meant for visible
        // windows and boxes.
        QCoreApplication::sendEvent(widget->windowHandle(), &event);
    }
    // Lets an answer that was posted take effect.
    static void settle() { QTest::qWait(100); }

    bool workFoldersGone() const
    {
        // True only when none of the three work paths is left: "~update", "~backup", or the
        // fetched "remoteIndex.idx".
        return !fs::exists(m_folder + "~update") && !fs::exists(m_folder + "~backup")
               && !fs::exists(m_folder + "remoteIndex.idx");
    }

    DirectConnection m_direct;
    // Records every request, so tests can prove that a file was never fetched and count the open
    // connections.
    LoopbackHttpServer m_server;
    FakePrompt m_prompt;
    std::string m_folder;
};

TEST_F(WizardTest, InstallsChangedFilesAndRecordsThem)
{
    // FakeShell records the programs started through it. Here the change log is opened by one
    // call, with the URL as its only argument.
    FakeShell shell;
    writeFile(m_folder + "Zelvo", "old zelvo", 0755);
    // Mode 0640 is checked after the update, to show that a replaced file keeps its mode.
    writeFile(m_folder + "lang_pack.sib", "old texts", 0640);
    writeFile(m_folder + "keep.dat", "local only");
    writeFile(m_folder + "same.dat", "unchanged");
    // The log already lists Zelvo and keep.dat in CR LF lines, so only lang_pack.sib and notes.txt
    // should be appended.
    writeFile(m_folder + "uninstall.log", m_folder + "Zelvo\r\n" + m_folder + "keep.dat\r\n");
    writeLocalIndex(
        {{"Zelvo", "9", "1"}, {"lang_pack.sib", "9", "2"}, {"keep.dat", "10", "3"}, {"same.dat", "9", "4"}});
    const std::string zelvo = "new zelvo program", texts = "new texts", notes = "release notes";
    // Compared with the local index, Zelvo and lang_pack.sib change and notes.txt is new. same.dat
    // matches exactly, and keep.dat exists only locally.
    serve("update.idx", indexText({},
                                  {{"Zelvo", sizeOf(zelvo), "11"},
                                   {"same.dat", "9", "4"},
                                   {"lang_pack.sib", sizeOf(texts), "12"},
                                   {"notes.txt", sizeOf(notes), "13"}},
                                  "https://www.zelvo.example/changes.html"));
    serve("Zelvo", zelvo);
    serve("lang_pack.sib", texts);
    serve("notes.txt", notes);
    // same.dat is served anyway, so fetching it would succeed. The request count below is what
    // shows it was skipped.
    serve("same.dat", "must not be fetched");

    auto window = start();
    EXPECT_EQ(page(*window), "Tab1");
    EXPECT_EQ(window->windowTitle(), "Zelvo Update Wizard");
    EXPECT_TRUE(window->findChild<QPushButton *>("btn_checkUpdates")->isEnabled());
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(waitForPage(*window, "Tab3"));
    // The three rows are Zelvo, lang_pack.sib and notes.txt. same.dat is equal, and keep.dat is
    // not on the server.
    EXPECT_EQ(window->findChild<QTreeWidget *>("FileView")->topLevelItemCount(), 3);
    ASSERT_TRUE(window->findChild<QPushButton *>("btn_changeLog")->isEnabled());
    click(*window, "btn_changeLog");
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{"https://www.zelvo.example/changes.html"});

    click(*window, "btn_install");
    ASSERT_TRUE(waitForPage(*window, "TabDone"));
    EXPECT_EQ(heading(*window), "Update Finished");
    // The log shows every download finishing before any file is replaced, each group in the
    // server's order.
    EXPECT_EQ(log(*window),
              QStringList({"Zelvo successfully downloaded", "lang_pack.sib successfully downloaded",
                           "notes.txt successfully downloaded", "File \"Zelvo\" have been successfully updated",
                           "File \"lang_pack.sib\" have been successfully updated",
                           "File \"notes.txt\" have been successfully updated"}));
    EXPECT_EQ(window->findChild<QPushButton *>("btn_finish")->text(), "Finish");
    EXPECT_EQ(m_server.requestCount("/upd/12/same.dat"), 0);
    for (const LoopbackHttpRequest &request : m_server.requests())
        EXPECT_EQ(request.header("User-Agent"), "Tarnwick HTTPGet") << request.path;
    window.reset();

    EXPECT_EQ(fileText(m_folder + "Zelvo"), zelvo);
    EXPECT_EQ(fileText(m_folder + "lang_pack.sib"), texts);
    EXPECT_EQ(fileText(m_folder + "notes.txt"), notes);
    EXPECT_EQ(fileText(m_folder + "keep.dat"), "local only");
    // Zelvo keeps its 0755. notes.txt did not exist before, so it gets 0644.
    EXPECT_EQ(fileMode(m_folder + "Zelvo"), 0755u);
    EXPECT_EQ(fileMode(m_folder + "lang_pack.sib"), 0640u); // a replaced file keeps its mode
    EXPECT_EQ(fileMode(m_folder + "notes.txt"), 0644u);
    EXPECT_TRUE(workFoldersGone());

    TStreamIniFile index;
    ASSERT_TRUE(LoadIndexFile(m_folder + "update.idx", index));
    std::vector<UpdateFileRecord> files;
    ReadFileList(index, files);
    // Local order is kept and changed records are updated in place. keep.dat and same.dat keep
    // their old records, and notes.txt is appended.
    EXPECT_EQ(files, (std::vector<UpdateFileRecord>{{"Zelvo", sizeOf(zelvo), "11"},
                                                    {"lang_pack.sib", sizeOf(texts), "12"},
                                                    {"keep.dat", "10", "3"},
                                                    {"same.dat", "9", "4"},
                                                    {"notes.txt", sizeOf(notes), "13"}}));
    // notes.txt takes FILE5, the first number after the four existing entries.
    EXPECT_EQ(index.ReadString("FILES", "FILE5", ""), "notes.txt");
    // Only the two new paths are appended, with the log's CR LF endings. Zelvo is already listed
    // and is not written again.
    EXPECT_EQ(fileText(m_folder + "uninstall.log"), m_folder + "Zelvo\r\n" + m_folder + "keep.dat\r\n" + m_folder
                                                        + "lang_pack.sib\r\n" + m_folder + "notes.txt\r\n");
}

TEST_F(WizardTest, AFailedDownloadChangesNothing)
{
    struct Case {
        const char *what;
        std::vector<File> remote;            // the server's index; every file but "../evil" is served
        std::map<std::string, int> statuses; // files answered with another status
        std::string wrongBody;               // a file served with a body other than its index size says
        QStringList log;
    };
    // Once one download fails, the files after it are not requested and are logged as "Ignored". A
    // 404 or 500 status, a body shorter than the listed size, and a name that leaves the folder
    // all count as failed downloads.
    const Case cases[] = {
        {"second missing",
         {{"a.dat", "5", "1"}, {"b.dat", "5", "1"}, {"c.dat", "5", "1"}},
         {{"b.dat", 404}},
         {},
         {"a.dat successfully downloaded", "Failed to download \"b.dat\"", "Ignored file \"c.dat\""}},
        {"second short",
         {{"a.dat", "5", "1"}, {"b.dat", "5", "1"}, {"c.dat", "5", "1"}},
         {},
         "b.dat",
         {"a.dat successfully downloaded", "Failed to download \"b.dat\"", "Ignored file \"c.dat\""}},
        {"last missing",
         {{"a.dat", "5", "1"}, {"b.dat", "5", "1"}, {"c.dat", "5", "1"}},
         {{"c.dat", 500}},
         {},
         {"a.dat successfully downloaded", "b.dat successfully downloaded", "Failed to download \"c.dat\""}},
        {"name outside the folder",
         {{"a.dat", "5", "1"}, {"../evil", "5", "1"}, {"c.dat", "5", "1"}},
         {},
         {},
         {"a.dat successfully downloaded", "Failed to download \"../evil\"", "Ignored file \"c.dat\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"a.dat", "b.dat", "c.dat"})
            writeFile(m_folder + name, "old " + std::string(name));
        // Every local crc "0" differs from the remote "1", so all three files count as changed.
        writeLocalIndex({{"a.dat", "1", "0"}, {"b.dat", "1", "0"}, {"c.dat", "1", "0"}});
        // Saved so the test can show the local index is left byte for byte.
        const std::string localIndex = fileText(m_folder + "update.idx");
        serve("update.idx", indexText({}, c.remote));
        for (const File &file : c.remote) {
            const auto status = c.statuses.find(file.name);
            // "new!!" is five bytes and matches the listed size 5. "x" is one byte, so the file
            // named by wrongBody fails the size check.
            serve(file.name, file.name == c.wrongBody ? "x" : "new!!",
                  status == c.statuses.end() ? 200 : status->second);
        }

        auto window = start();
        checkAndInstall(*window);
        EXPECT_EQ(heading(*window), "Update Failed");
        EXPECT_EQ(log(*window), c.log);
        window.reset();

        for (const char *name : {"a.dat", "b.dat", "c.dat"})
            EXPECT_EQ(fileText(m_folder + name), "old " + std::string(name)) << name;
        EXPECT_EQ(fileText(m_folder + "update.idx"), localIndex);
        // From "prog/", "../evil" would land in the home folder, and nothing may appear there.
        EXPECT_FALSE(fs::exists(m_home.path() + "evil"));
        EXPECT_TRUE(workFoldersGone());
    }
    // No request ever names "evil", so that file is refused before it is downloaded.
    for (const LoopbackHttpRequest &request : m_server.requests())
        EXPECT_EQ(request.path.find("evil"), std::string::npos) << request.path;
}

TEST_F(WizardTest, AnEmptyDownloadIsNeverInstalled)
{
    struct Case {
        const char *what;
        std::string listedSize;
    };
    // Every answer is a 200 with Content-Length 0.
    const Case cases[] = {
        {"listed as 0", "0"},
        {"listed as -1", "-1"},
        {"listed with a size", "18"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty body is refused whatever size is listed, so each case ends with "old zelvo"
        // still in place.
        installZelvo(c.listedSize, "", false);
    }

    // An empty index is no index.
    SCOPED_TRACE("empty index");
    writeLocalIndex({{"Zelvo", "9", "1"}});
    serve("update.idx", "");
    m_prompt.shown.clear();
    auto window = start();
    click(*window, "btn_checkUpdates");
    // An empty index gets the same message as a server that cannot be reached, and the wizard
    // stays on Tab1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.shown.empty(); }, kEventWaitMs));
    EXPECT_EQ(m_prompt.shown[0].text, "Unable to retrieve update information from server.");
    EXPECT_EQ(page(*window), "Tab1");
}

TEST_F(WizardTest, OnlyAPositiveListedSizeThatMatchesIsInstalled)
{
    struct Case {
        const char *what;
        std::string listedSize;
        bool installed;
    };
    const std::string body = "eighteen bytes!!!!";
    ASSERT_EQ(body.size(), 18u);
    // The sizes surround the body's 18 bytes from both sides (5 and 19) and include zero and a
    // negative value, so only an exact positive match installs.
    const Case cases[] = {
        {"matches", "18", true}, {"negative", "-1", false}, {"zero", "0", false},
        {"smaller", "5", false}, {"larger", "19", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        installZelvo(c.listedSize, body, c.installed);
    }
}

TEST_F(WizardTest, ARemoteIndexPastItsCapIsStoppedWhileItArrives)
{
    // 64 MiB, far past the cap on an index.
    constexpr int64_t kHuge = int64_t(64) << 20;
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
        writeLocalIndex({{"Zelvo", "9", "1"}});
        LoopbackHttpResponse huge;
        huge.body = "[FILES]\r\n";
        // Run both with and without Content-Length, so the cap has to work on bytes as they
        // arrive, not only on the announced length.
        huge.sendContentLength = announced;
        huge.generatedLength = kHuge;
        m_server.serve("/upd/12/update.idx", huge);
        // Bytes sent before this case, so the limit below counts only this download.
        const int64_t sentBefore = m_server.bodyBytesSent();
        m_prompt.shown.clear();
        auto window = start();
        click(*window, "btn_checkUpdates");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.shown.empty(); }, kEventWaitMs));
        EXPECT_EQ(m_prompt.shown[0].text, "Unable to retrieve update information from server.");
        EXPECT_EQ(page(*window), "Tab1");
        // The wizard has to drop the connection itself; a cancelled read that kept the socket open
        // would fail this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == 0; }, kEventWaitMs));
        // What the sockets' buffers held may have gone out too, but nowhere near all of it.
        EXPECT_LT(m_server.bodyBytesSent() - sentBefore, int64_t(kMaxIndexBytes) + (int64_t(16) << 20));
        // The check on the file name also catches partial names such as
        // "remoteIndex.idx.part-...".
        for (const auto &entry : fs::directory_iterator(m_folder))
            EXPECT_EQ(entry.path().filename().string().find("remoteIndex.idx"), std::string::npos) << entry.path();
    }
}

TEST_F(WizardTest, AFailedIndexReturnsToTheServersAndAnotherServerIsTried)
{
    FakeShell shell;
    // Zelvo is a copy of the fake shell's xdg-open, so starting the client is recorded as a call
    // to "Zelvo".
    copyProgram(shell.folder() + "xdg-open", m_folder + "Zelvo");
    // "Broken" answers nothing under "/broken", so the first check fails. "Good" is the server
    // root.
    writeLocalIndex({{"Zelvo", "5", "1"}}, {{"Broken", server("/broken")}, {"Good", server()}});
    // The remote index matches the local one, so the good server has no updates. The change_log of
    // "/etc/passwd" is there for the check that the change log button stays disabled.
    serve("update.idx", indexText({}, {{"Zelvo", "5", "1"}}, "/etc/passwd"));

    auto window = start();
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.shown.empty(); }, kEventWaitMs));
    EXPECT_EQ(m_prompt.shown[0].text, "Unable to retrieve update information from server.");
    EXPECT_EQ(page(*window), "Tab1");
    // A failed check goes back to Idle, so the same button can be pressed again.
    EXPECT_EQ(window->WizardState(), TWizardState::Idle);

    QTreeWidget *servers = window->findChild<QTreeWidget *>("ServerView");
    // The selected row of ServerView decides which server the next check uses.
    servers->setCurrentItem(servers->topLevelItem(1));
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(waitForPage(*window, "Tab4"));
    EXPECT_EQ(heading(*window), "No updates were found");
    EXPECT_FALSE(window->findChild<QPushButton *>("btn_changeLog")->isEnabled());
    const std::vector<LoopbackHttpRequest> requests = m_server.requests();
    // One request per server: the failed server is not asked again.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/broken/upd/12/update.idx");
    EXPECT_EQ(requests[1].path, "/upd/12/update.idx");

    // "Finish" with "Launch Zelvo" ticked starts the application (a running one takes
    // it as a second start and comes to the front).
    ASSERT_EQ(window->findChild<QPushButton *>("btn_finish")->text(), "Finish");
    EXPECT_TRUE(window->findChild<QCheckBox *>("cb_launch")->isChecked());
    click(*window, "btn_finish");
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].program, "Zelvo");
    EXPECT_TRUE(shell.calls()[0].arguments.empty());
    // Finish hides the window after starting the client.
    EXPECT_FALSE(window->isVisible());
    window.reset();
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(WizardTest, FinishOnTheResultPageLaunchesTheClientWhenTicked)
{
    FakeShell shell;
    copyProgram(shell.folder() + "xdg-open", m_folder + "Zelvo");
    // The crc changes from 1 to 3, so notes.txt is the only file installed.
    writeLocalIndex({{"notes.txt", "2", "1"}});
    serve("update.idx", indexText({}, {{"notes.txt", "2", "3"}}));
    serve("notes.txt", "hi");
    auto window = start();
    checkAndInstall(*window);
    // checkAndInstall asserts only inside itself, so this stops the test if that helper failed.
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(heading(*window), "Update Finished");
    auto *launch = window->findChild<QCheckBox *>("cb_launch");
    EXPECT_TRUE(launch->isVisible());
    EXPECT_TRUE(launch->isChecked());
    click(*window, "btn_finish");
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].program, "Zelvo");
    EXPECT_TRUE(shell.calls()[0].arguments.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WizardTest, SizesThatAreNotNumbersStopBeforeAnyDownloadAndExitAsks)
{
    writeLocalIndex({});
    // "12kb" is not a number, so the install stops with an error before any download, and the
    // wizard stays on Tab3.
    serve("update.idx", indexText({}, {{"a.dat", "12kb", "1"}}));
    serve("a.dat", "content");
    auto window = start();
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(waitForPage(*window, "Tab3"));
    click(*window, "btn_install");
    ASSERT_EQ(m_prompt.shown.size(), 1u);
    EXPECT_EQ(m_prompt.shown[0].kind, WizardPrompt::Kind::Error);
    EXPECT_EQ(m_prompt.shown[0].text, "'12kb' is not a valid integer value");
    EXPECT_EQ(page(*window), "Tab3");
    EXPECT_EQ(m_server.requestCount("/upd/12/a.dat"), 0);

    // "Exit" asks first.
    ASSERT_EQ(window->findChild<QPushButton *>("btn_finish")->text(), "Exit");
    // The first Exit question is answered No, the second Yes.
    m_prompt.answers = {false, true};
    click(*window, "btn_finish");
    ASSERT_EQ(m_prompt.shown.size(), 2u);
    EXPECT_EQ(m_prompt.shown[1].text, "Exit the Update program?");
    // Flushing here makes the visibility check reflect the No answer, not an answer that is still
    // waiting in the queue.
    QCoreApplication::sendPostedEvents(); // the answer arrives as a posted call
    EXPECT_TRUE(window->isVisible());
    click(*window, "btn_finish");
    // After Yes, the window hides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kEventWaitMs));
}

TEST_F(WizardTest, ARunningClientIsAskedToQuitFirst)
{
    // The miniature client quits when it is handed "zelvo://QUIT_FOR_UPDATE".
    copyProgram(ZELVO_INSTANCE_HELPER, m_folder + "Zelvo");
    QProcess client;
    client.start(QString::fromStdString(m_folder + "Zelvo"), {});
    QByteArray said;
    // Waits until the helper prints READY before the wizard starts.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return said.append(client.readAllStandardOutput()).contains("READY"); }, kEventWaitMs));
    writeLocalIndex({{"Zelvo", "1", "1"}});
    const std::string zelvo = "the new client";
    // notes.txt does not exist locally, so it is new. Zelvo changes crc.
    serve("update.idx", indexText({}, {{"Zelvo", sizeOf(zelvo), "2"}, {"notes.txt", "2", "3"}}));
    serve("Zelvo", zelvo);
    serve("notes.txt", "hi");
    // Yes to the question about closing the client.
    m_prompt.answers = {true};

    auto window = start();
    checkAndInstall(*window);
    ASSERT_GE(m_prompt.shown.size(), 1u);
    EXPECT_EQ(m_prompt.shown[0].text, "To install the updates, your Zelvo application needs to be closed.\n"
                                      "Do you wish to close the application and continue?");
    EXPECT_EQ(heading(*window), "Update Finished");
    EXPECT_TRUE(window->findChild<QCheckBox *>("cb_launch")->isChecked());
    // The wizard went on only once the client had gone.
    ASSERT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(kEventWaitMs));
    said.append(client.readAllStandardOutput());
    // The helper prints the arguments it is handed, so this shows it received the quit request.
    EXPECT_TRUE(said.contains("ARG zelvo://QUIT_FOR_UPDATE")) << said.toStdString();
    window.reset();
    EXPECT_EQ(fileText(m_folder + "Zelvo"), zelvo);
    EXPECT_EQ(fileMode(m_folder + "Zelvo"), 0755u);
    EXPECT_EQ(fileText(m_folder + "notes.txt"), "hi");
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(WizardTest, TheRealClientQuitsForTheUpdateOfItsOwnFile)
{
    // The client as installed: its program, translation pack and branding archive in the
    // wizard's folder, running from there with this test's home.
    copyProgram(ZELVO_CLIENT_PROGRAM, m_folder + "Zelvo");
    for (const char *file : {"lang_pack.sib", "resdata.zlr"})
        fs::copy_file(platform::programDir() + file, m_folder + file);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client is started without ZELVO_PROGRAM_DIR, and the offscreen platform lets it run with
    // no display.
    env.remove(QStringLiteral("ZELVO_PROGRAM_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QString::fromStdString(m_folder + "Zelvo"), {QStringLiteral("SILENT")});
    // The socket appears once the client is up, and a normal shutdown removes it again. The wait
    // for it allows up to a minute.
    const std::string socket = platform::handOverSocketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socket); }, 60000));

    const std::string zelvo = "the new client";
    writeLocalIndex({{"Zelvo", "1", "1"}});
    serve("update.idx", indexText({}, {{"Zelvo", sizeOf(zelvo), "2"}}));
    serve("Zelvo", zelvo);
    m_prompt.answers = {true};
    // Gives the real client 30 s to quit.
    auto window = start(30000);
    checkAndInstall(*window);
    ASSERT_EQ(m_prompt.shown.size(), 1u);
    EXPECT_EQ(m_prompt.shown[0].text, "To install the updates, your Zelvo application needs to be closed.\n"
                                      "Do you wish to close the application and continue?");
    EXPECT_EQ(heading(*window), "Update Finished");
    EXPECT_EQ(log(*window).join('|').toStdString(),
              "Zelvo successfully downloaded|File \"Zelvo\" have been successfully updated");
    EXPECT_TRUE(window->findChild<QCheckBox *>("cb_launch")->isChecked());
    // The client went the normal way: its loop ended and it gave up its socket.
    ASSERT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(kEventWaitMs));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    // The socket is gone, so the client removed it as it shut down.
    EXPECT_FALSE(fs::exists(socket));
    window.reset();
    EXPECT_EQ(contentOf(m_folder + "Zelvo"), zelvo);
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(WizardTest, AClientThatStaysRunningStopsTheInstallation)
{
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed, but the client does not quit" : "refused");
        // The stand-in listens for nothing and runs until its input closes.
        copyProgram(ZELVO_STANDIN_PROGRAM, m_folder + "Zelvo");
        // The program's bytes are kept to show it was not replaced.
        const std::string program = fileText(m_folder + "Zelvo");
        writeFile(m_folder + "notes.txt", "old notes");
        QProcess client;
        client.start(QString::fromStdString(m_folder + "Zelvo"), {});
        ASSERT_TRUE(client.waitForStarted(kEventWaitMs));
        writeLocalIndex({{"Zelvo", "1", "1"}, {"notes.txt", "1", "1"}});
        // Both files change. notes.txt comes first, yet neither file is replaced while Zelvo runs.
        serve("update.idx", indexText({}, {{"notes.txt", "9", "2"}, {"Zelvo", "11", "2"}}));
        serve("notes.txt", "new notes");
        serve("Zelvo", "new program");
        m_prompt.shown.clear();
        // Refusing, or agreeing while the client never quits, must end the same way.
        m_prompt.answers = {agree};

        // With a 1000 ms limit, the agreed case gives up quickly.
        auto window = start(1000);
        checkAndInstall(*window);
        EXPECT_EQ(heading(*window), "Update Failed");
        EXPECT_EQ(log(*window).last(), "Update could not continue since Zelvo was running.");
        EXPECT_FALSE(window->findChild<QCheckBox *>("cb_launch")->isChecked());
        window.reset();
        EXPECT_EQ(fileText(m_folder + "Zelvo"), program);
        EXPECT_EQ(fileText(m_folder + "notes.txt"), "old notes");
        EXPECT_TRUE(workFoldersGone());
        client.closeWriteChannel();
        ASSERT_TRUE(client.waitForFinished(kEventWaitMs));
    }
}

TEST_F(WizardTest, AnInstallationStoppedHalfWayPutsTheOriginalsBack)
{
    // A folder where "b.dat" should go: nothing can be moved over it.
    fs::create_directories(m_folder + "b.dat/inside");
    // Only the server side is set up here. The local files and index are reset on each pass.
    serve("update.idx", indexText({}, {{"a.dat", "5", "2"}, {"b.dat", "5", "2"}, {"c.dat", "5", "2"}}));
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
        serve(name, "new " + std::string(1, name[0]));

    // One pass answers Yes once and then No. The other leaves the first question unanswered and
    // destroys the window while it is still open.
    for (const bool closedWhileAsking : {false, true}) {
        SCOPED_TRACE(closedWhileAsking ? "window closed while asking" : "gave up after trying again");
        // Mode 0600 shows that the replaced a.dat keeps the mode of the file it replaced.
        writeFile(m_folder + "a.dat", "old a", 0600);
        writeFile(m_folder + "c.dat", "old c", 0600);
        writeLocalIndex({{"a.dat", "5", "1"}, {"b.dat", "5", "1"}, {"c.dat", "5", "1"}});
        m_prompt.shown.clear();
        m_prompt.answers = {true, false}; // try again once, then give up
        // With hold set, the question stays open until window.reset().
        m_prompt.hold = closedWhileAsking;

        auto window = start();
        click(*window, "btn_checkUpdates");
        ASSERT_TRUE(waitForPage(*window, "Tab3"));
        click(*window, "btn_install");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.shown.empty(); }, kEventWaitMs));
        // Files are replaced in order, so a.dat is already new when b.dat fails.
        EXPECT_TRUE(m_prompt.shown[0].text.startsWith("File \"b.dat\" Could not be updated"));
        if (!closedWhileAsking) {
            ASSERT_TRUE(waitForPage(*window, "TabDone"));
            EXPECT_EQ(heading(*window), "Update Failed");
            // Two questions: the first is answered Yes and tried again, the second is answered No.
            EXPECT_EQ(m_prompt.shown.size(), 2u);
            EXPECT_EQ(log(*window).join('|').toStdString(),
                      "a.dat successfully downloaded|b.dat successfully downloaded|c.dat successfully downloaded|"
                      "File \"b.dat\" could not be updated");
        }
        window.reset();

        // a.dat stays replaced and c.dat is put back, whichever way the install stopped.
        EXPECT_EQ(fileText(m_folder + "a.dat"), "new a");
        EXPECT_EQ(fileMode(m_folder + "a.dat"), 0600u);
        EXPECT_TRUE(fs::is_directory(m_folder + "b.dat/inside"));
        EXPECT_EQ(fileText(m_folder + "c.dat"), "old c");
        // The replaced original stays in "~backup"; the downloads go.
        EXPECT_EQ(fileText(m_folder + "~backup/a.dat"), "old a");
        EXPECT_FALSE(fs::exists(m_folder + "~backup/c.dat"));
        EXPECT_FALSE(fs::exists(m_folder + "~update"));
        TStreamIniFile index;
        ASSERT_TRUE(LoadIndexFile(m_folder + "update.idx", index));
        // The index records the new crc only for a.dat, the one file actually replaced.
        EXPECT_EQ(index.ReadString("a.dat", "crc", ""), "2");
        EXPECT_EQ(index.ReadString("b.dat", "crc", ""), "1");
        EXPECT_EQ(index.ReadString("c.dat", "crc", ""), "1");
    }
}

TEST_F(WizardTest, ASignalWhileAskingPutsTheOriginalsBack)
{
    // As above: "b.dat" cannot be replaced, so the wizard asks whether to try again while
    // the original of "c.dat" waits in "~backup" alone.
    fs::create_directories(m_folder + "b.dat/inside");
    serve("update.idx", indexText({}, {{"a.dat", "5", "2"}, {"b.dat", "5", "2"}, {"c.dat", "5", "2"}}));
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
        serve(name, "new " + std::string(1, name[0]));

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        writeFile(m_folder + "a.dat", "old a");
        writeFile(m_folder + "c.dat", "old c");
        writeLocalIndex({{"a.dat", "5", "1"}, {"b.dat", "5", "1"}, {"c.dat", "5", "1"}});

        QProcess wizard;
        // Runs the wizard in a process of its own on this folder. It prints "ASKING" and the
        // question text when it asks.
        wizard.start(QStringLiteral(ZELVO_SIGNAL_WIZARD), {QString::fromStdString(m_folder)});
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.append(wizard.readAllStandardOutput()).contains("ASKING"); },
                                    kEventWaitMs))
            << said.toStdString() << wizard.readAllStandardError().toStdString();
        EXPECT_TRUE(said.contains("ASKING File \"b.dat\" Could not be updated")) << said.toStdString();
        // While the question is open, c.dat has been moved to "~backup" and its place is empty.
        ASSERT_FALSE(fs::exists(m_folder + "c.dat"));
        ASSERT_EQ(contentOf(m_folder + "~backup/c.dat"), "old c");

        ASSERT_EQ(::kill(static_cast<pid_t>(wizard.processId()), signal), 0);
        ASSERT_TRUE(wizard.waitForFinished(kEventWaitMs));
        EXPECT_EQ(wizard.exitStatus(), QProcess::NormalExit);
        // The wizard ends normally with exit code 128 plus the signal number, for example 143 for
        // SIGTERM (15), after putting c.dat back.
        EXPECT_EQ(wizard.exitCode(), 128 + signal);
        EXPECT_EQ(contentOf(m_folder + "c.dat"), "old c");
        EXPECT_FALSE(fs::exists(m_folder + "~backup/c.dat"));
        // The replaced file stays replaced, its original kept, as after a failed installation.
        EXPECT_EQ(contentOf(m_folder + "a.dat"), "new a");
        EXPECT_EQ(contentOf(m_folder + "~backup/a.dat"), "old a");
        EXPECT_FALSE(fs::exists(m_folder + "~update"));
    }
}

TEST_F(WizardTest, AtStartWhatAKilledWizardLeftIsSettledFirst)
{
    // Sets up what a killed run might leave behind, before the window is created.
    writeLocalIndex({{"a.dat", "5", "1"}, {"c.dat", "5", "1"}});
    fs::create_directories(m_folder + "~backup");
    fs::create_directories(m_folder + "~update");
    writeFile(m_folder + "~backup/c.dat", "old c"); // its place is empty: it goes back
    writeFile(m_folder + "~backup/a.dat", "old a"); // replaced by a newer one: stays
    writeFile(m_folder + "a.dat", "new a");
    // ".part-" files of the index and of downloads are the wizard's own and are removed. A
    // ".part-" file under any other name is kept.
    writeFile(m_folder + "remoteIndex.idx.part-Ab12Cd", "half an index");
    writeFile(m_folder + "~update/a.dat.part-Zz9Zz9", "half a file");
    writeFile(m_folder + "notes.part-Ab12Cd", "not ours");

    auto window = start();
    // All of this is settled while the window is constructed, before any button is pressed.
    EXPECT_EQ(contentOf(m_folder + "c.dat"), "old c");
    EXPECT_FALSE(fs::exists(m_folder + "~backup/c.dat"));
    EXPECT_EQ(contentOf(m_folder + "a.dat"), "new a");
    EXPECT_EQ(contentOf(m_folder + "~backup/a.dat"), "old a");
    EXPECT_FALSE(fs::exists(m_folder + "remoteIndex.idx.part-Ab12Cd"));
    EXPECT_FALSE(fs::exists(m_folder + "~update/a.dat.part-Zz9Zz9"));
    EXPECT_TRUE(fs::exists(m_folder + "notes.part-Ab12Cd"));
    window.reset();
    // After the window is destroyed, c.dat stays restored and the work folders, "~backup/a.dat"
    // included, are gone.
    EXPECT_EQ(contentOf(m_folder + "c.dat"), "old c");
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(WizardTest, LongNamesGetTheWidthOfTheFileList)
{
    const std::string longName = "a_rather_long_language_pack_name_for_the_client.sib";
    writeLocalIndex({});
    // Pairs a one-letter name with a long one, so column widths have to come from the longest
    // entry.
    serve("update.idx", indexText({}, {{"x", "1", "1"}, {longName, "123456", "1"}}));
    auto window = start();
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(waitForPage(*window, "Tab3"));
    const QTreeWidget *files = window->findChild<QTreeWidget *>("FileView");
    const QFontMetrics metrics(files->font());
    EXPECT_GE(files->columnWidth(0), metrics.horizontalAdvance(QString::fromStdString(longName)));
    EXPECT_GE(files->columnWidth(1), metrics.horizontalAdvance(QStringLiteral("123456")));
    // Both columns together stay narrower than the viewport.
    EXPECT_LT(files->columnWidth(0) + files->columnWidth(1), files->viewport()->width());
}

TEST_F(WizardTest, QuestionsBreakOnlyBetweenTheirLines)
{
    // The try-again question as the wizard shows it, with %1 standing for the file name.
    const QString tryAgain = QStringLiteral("File \"%1\" Could not be updated, please verify that the file is not in "
                                            "use\nand that you have sufficient permissions to overwrite the file, Try "
                                            "again?");
    const QString texts[] = {
        tryAgain.arg("b.dat"),
        tryAgain.arg("lang_pack.sib"),
        QStringLiteral("To install the updates, your Zelvo application needs to be closed.\n"
                       "Do you wish to close the application and continue?"),
        QStringLiteral("Exit the Update program?"),
    };
    QWidget parent;
    parent.resize(640, 400);
    parent.show();
    // The prompt is tested on its own, under a plain parent widget, with no wizard involved.
    MessageBoxPrompt prompt(&parent, kWizardTitle);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        prompt.show(WizardPrompt::Kind::Question, text);
        QMessageBox *box = parent.findChild<QMessageBox *>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        const QLabel *label = box->findChild<QLabel *>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        // Each line fits the label whole: the box breaks only where the text does.
        const QFontMetrics metrics(label->font());
        // Each line of the text must fit the label's width, so the box never wraps inside a line.
        for (const QString &line : text.split('\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        box->button(QMessageBox::No)->click();
        // Deletes the answered box now, so findChild on the next pass finds the new box and not
        // this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WizardTest, ANewWizardReplacesTheRunningOneAsItEnds)
{
    copyProgram(ZELVO_STANDIN_PROGRAM, m_folder + "Plimtrek");
    QProcess running;
    running.start(QString::fromStdString(m_folder + "Plimtrek"), {});
    ASSERT_TRUE(running.waitForStarted(kEventWaitMs));
    writeLocalIndex({{"Plimtrek", "1", "1"}});
    const std::string wizard = "#!/bin/sh\necho new wizard\n";
    serve("update.idx", indexText({}, {{"Plimtrek", sizeOf(wizard), "2"}}));
    serve("Plimtrek", wizard);

    auto window = start();
    checkAndInstall(*window);
    EXPECT_EQ(heading(*window), "Update Finished");
    // While the window exists, the new wizard is written beside the old one as "Plimtrek.new".
    EXPECT_EQ(fileText(m_folder + "Plimtrek.new"), wizard);
    window.reset();

    // Once the window is destroyed, the new file has taken Plimtrek's place as an executable and
    // ".new" is gone.
    EXPECT_EQ(fileText(m_folder + "Plimtrek"), wizard);
    EXPECT_EQ(fileMode(m_folder + "Plimtrek"), 0755u);
    EXPECT_FALSE(fs::exists(m_folder + "Plimtrek.new"));
    TStreamIniFile index;
    ASSERT_TRUE(LoadIndexFile(m_folder + "update.idx", index));
    // The index already records the new crc.
    EXPECT_EQ(index.ReadString("Plimtrek", "crc", ""), "2");
    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished(kEventWaitMs));
}

TEST_F(WizardTest, StartNeedsTheIndexAndTheArchive)
{
    // StartProblem checks for the index first and then for resdata.zlr. It returns an empty text
    // when both are present.
    EXPECT_EQ(TfrmMain::StartProblem(m_folder),
              "The update information file \"update.idx\" is missing, update can not continue");
    writeLocalIndex({});
    EXPECT_EQ(TfrmMain::StartProblem(m_folder), "A required resource file is missing, please re-install the program.");
    fs::copy_file(platform::programDir() + "resdata.zlr", m_folder + "resdata.zlr");
    EXPECT_TRUE(TfrmMain::StartProblem(m_folder).isEmpty());

    auto window = start();
    window->LoadResources(m_folder + "resdata.zlr");
    // The banner takes its picture from the archive loaded just before.
    const QLabel *banner = window->findChild<QLabel *>("img_banner");
    EXPECT_FALSE(banner->pixmap().isNull());
    EXPECT_TRUE(banner->isVisible());
}

// The questions as the user meets them, in the wizard's own message boxes: a box closed
// from its frame or with Escape leaves things as No does; only Yes goes on.
enum class Dismissal { Frame, Escape };

// A label for SCOPED_TRACE.
const char *nameOf(Dismissal way) { return way == Dismissal::Frame ? "closed from the frame" : "Escape"; }

// Closes the box either through a close event to its window or with the Escape key. Tests expect
// both to act as No.
void dismiss(QMessageBox *box, Dismissal way)
{
    if (way == Dismissal::Frame) {
        QCloseEvent event;
        QCoreApplication::sendEvent(box->windowHandle(), &event);
    } else {
        QTest::keyClick(box, Qt::Key_Escape);
    }
}

TEST_F(WizardTest, ExitClosedWithoutYesKeepsTheWindowWhicheverWayItIsAsked)
{
    writeLocalIndex({});
    for (const Dismissal way : {Dismissal::Frame, Dismissal::Escape}) {
        SCOPED_TRACE(nameOf(way));
        // messageBoxes is set, so the wizard's own boxes ask the questions.
        auto window = start(10000, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Asked by the button, then by the window's own close button.
        click(*window, "btn_finish");
        QMessageBox *box = waitForBox(*window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Exit the Update program?");
        dismiss(box, way);
        // Lets the posted answer take effect before the window is checked.
        settle();
        EXPECT_TRUE(window->isVisible());

        closeFromFrame(window.get());
        box = waitForBox(*window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Exit the Update program?");
        EXPECT_TRUE(window->isVisible());
        dismiss(box, way);
        settle();
        EXPECT_TRUE(window->isVisible());
        // The wizard stays on its first page.
        EXPECT_EQ(page(*window), "Tab1");

        // Return takes the default button, Yes.
        closeFromFrame(window.get());
        box = waitForBox(*window);
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kEventWaitMs));
    }
}

TEST_F(WizardTest, ClosingTheWindowDuringADownloadAsksFirst)
{
    writeLocalIndex({});
    serve("update.idx", indexText({}, {{"big.dat", "100000", "1"}}));
    LoopbackHttpResponse stalled;
    stalled.body = std::string(100000, 'x');
    stalled.stallAfter = 2000; // the download goes on until the wizard gives it up
    m_server.serve("/upd/12/big.dat", stalled);

    auto window = start(10000, true);
    click(*window, "btn_checkUpdates");
    ASSERT_TRUE(waitForPage(*window, "Tab3"));
    click(*window, "btn_install");
    ASSERT_TRUE(waitForPage(*window, "TabDownload"));
    // Waits until the request has arrived, so the close happens in the middle of the download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.requestCount("/upd/12/big.dat") == 1; }, kEventWaitMs));

    closeFromFrame(window.get());
    QMessageBox *box = waitForBox(*window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Exit the Update program?");
    EXPECT_TRUE(window->isVisible());
    // Closing the question from its frame acts as No: the download goes on and its connection
    // stays open.
    closeFromFrame(box);
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(page(*window), "TabDownload");
    EXPECT_EQ(window->WizardState(), TWizardState::Downloading);
    EXPECT_EQ(m_server.openConnections(), 1);

    closeFromFrame(window.get());
    box = waitForBox(*window);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kEventWaitMs));
    window.reset();
    // Destroying the window closes the stalled connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == 0; }, kEventWaitMs));
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(WizardTest, ClosingTheClientClosedWithoutYesKeepsItRunning)
{
    // The miniature client, which would quit if it were asked to.
    copyProgram(ZELVO_INSTANCE_HELPER, m_folder + "Zelvo");
    // The program's bytes are kept to show it was not replaced.
    const std::string program = fileText(m_folder + "Zelvo");
    // Only notes.txt changes. The client question still comes even though Zelvo itself is not
    // updated.
    serve("update.idx", indexText({}, {{"notes.txt", "9", "2"}}));
    serve("notes.txt", "new notes");
    for (const Dismissal way : {Dismissal::Frame, Dismissal::Escape}) {
        SCOPED_TRACE(nameOf(way));
        writeFile(m_folder + "notes.txt", "old notes");
        writeLocalIndex({{"Zelvo", "1", "1"}, {"notes.txt", "1", "1"}});
        QProcess client;
        client.start(QString::fromStdString(m_folder + "Zelvo"), {});
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.append(client.readAllStandardOutput()).contains("READY"); },
                                    kEventWaitMs));

        auto window = start(10000, true);
        QMessageBox *box = installUntilAsked(*window);
        ASSERT_NE(box, nullptr) << page(*window).toStdString();
        EXPECT_EQ(box->text(), "To install the updates, your Zelvo application needs to be closed.\n"
                               "Do you wish to close the application and continue?");
        dismiss(box, way);
        ASSERT_TRUE(waitForPage(*window, "TabDone"));
        EXPECT_EQ(heading(*window), "Update Failed");
        EXPECT_EQ(log(*window).last(), "Update could not continue since Zelvo was running.");
        window.reset();
        // The client was not asked to quit and is still running.
        EXPECT_EQ(client.state(), QProcess::Running);
        said.append(client.readAllStandardOutput());
        EXPECT_FALSE(said.contains("QUIT_FOR_UPDATE")) << said.toStdString();
        EXPECT_EQ(fileText(m_folder + "Zelvo"), program);
        EXPECT_EQ(fileText(m_folder + "notes.txt"), "old notes");
        client.kill();
        ASSERT_TRUE(client.waitForFinished(kEventWaitMs));
    }
}

TEST_F(WizardTest, TryAgainClosedWithoutYesGivesUpAndNamesTheFile)
{
    // A folder where "b.dat" should go: nothing can be moved over it.
    fs::create_directories(m_folder + "b.dat/inside");
    serve("update.idx", indexText({}, {{"a.dat", "5", "2"}, {"b.dat", "5", "2"}}));
    serve("a.dat", "new a");
    serve("b.dat", "new b");
    for (const Dismissal way : {Dismissal::Frame, Dismissal::Escape}) {
        SCOPED_TRACE(nameOf(way));
        writeFile(m_folder + "a.dat", "old a");
        writeLocalIndex({{"a.dat", "5", "1"}, {"b.dat", "5", "1"}});
        auto window = start(10000, true);
        QMessageBox *box = installUntilAsked(*window);
        ASSERT_NE(box, nullptr) << page(*window).toStdString();
        EXPECT_TRUE(box->text().startsWith("File \"b.dat\" Could not be updated")) << box->text().toStdString();
        dismiss(box, way);
        ASSERT_TRUE(waitForPage(*window, "TabDone"));
        // Gives a second box time to appear if one were coming.
        settle();
        // Asked once: no second try, no second box.
        for (QMessageBox *open : window->findChildren<QMessageBox *>())
            EXPECT_FALSE(open->isVisible()) << open->text().toStdString();
        EXPECT_EQ(heading(*window), "Update Failed");
        EXPECT_EQ(log(*window).join('|').toStdString(),
                  "a.dat successfully downloaded|b.dat successfully downloaded|File \"b.dat\" could not be updated");
        window.reset();
        EXPECT_TRUE(fs::is_directory(m_folder + "b.dat/inside"));
    }
}

TEST_F(WizardTest, AnIndexWithoutFilesCouldNotBeReadButOneWithNothingNewHasNoUpdates)
{
    writeLocalIndex({{"Zelvo", "5", "1"}});
    struct Case {
        const char *what;
        std::string body;
        bool readable;
    };
    // An HTML page that mentions "[FILES]" in its markup, binary bytes, and a settings section
    // with an empty [FILES] all count as unreadable. An index of unchanged files is readable and
    // simply has no updates. The binary case is built with an explicit length so its zero bytes
    // stay in the body.
    const Case cases[] = {
        {"an HTML page",
         "<!DOCTYPE html>\n<html><head><title>Welcome</title></head>\n<body><p>[FILES]</p>"
         "<p>FILE1=Zelvo</p></body></html>\n",
         false},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[\x01]\n=\n", 24), false},
        {"settings without a file", "[GENERALINFORMATION]\r\napp_name=Zelvo\r\n\r\n[FILES]\r\n", false},
        {"nothing new", indexText({}, {{"Zelvo", "5", "1"}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        serve("update.idx", c.body);
        m_prompt.shown.clear();
        auto window = start();
        click(*window, "btn_checkUpdates");
        if (c.readable) {
            ASSERT_TRUE(waitForPage(*window, "Tab4"));
            EXPECT_EQ(heading(*window), "No updates were found");
            EXPECT_TRUE(m_prompt.shown.empty());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.shown.empty(); }, kEventWaitMs));
        EXPECT_EQ(m_prompt.shown[0].text, "Unable to retrieve update information from server.");
        EXPECT_EQ(page(*window), "Tab1");
        EXPECT_EQ(window->WizardState(), TWizardState::Idle);
        // With no check done, the button still reads "Exit".
        EXPECT_EQ(window->findChild<QPushButton *>("btn_finish")->text(), "Exit");
    }
}

// Makes a folder that this process cannot write, for as long as it exists. Permission
// bits stop everybody but root; for root the folder is made immutable, which the kernel
// holds against root too.
class UnwritableFolder {
public:
    // m_chmodded and m_immutable record what was actually done, so makeWritable undoes only that.
    // If both attempts fail, nothing is recorded and holds() reports it.
    explicit UnwritableFolder(std::string path) : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(m_path.c_str(), 0555) == 0;
        } else if (const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            int flags = 0;
            // The current flags are read first, so setting the immutable flag keeps the other
            // attributes. The |= updates flags before its address is passed.
            m_immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                          && ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
            ::close(fd);
        }
    }
    // Undoes the change, so the temporary home can still be removed.
    ~UnwritableFolder() { makeWritable(); }
    // Copies are not allowed, so the change is undone only once.
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    // True when no file can be made in the folder.
    bool holds() const
    {
        const std::string probe = m_path + "/probe";
        // O_EXCL makes the probe a fresh file. If it cannot be created, the folder counts as
        // unwritable. If it can, it is removed again.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

    void makeWritable()
    {
        if (m_chmodded)
            ::chmod(m_path.c_str(), 0755);
        if (const int fd = m_immutable ? ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1; fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
                ::ioctl(fd, FS_IOC_SETFLAGS, &(flags &= ~FS_IMMUTABLE_FL));
            ::close(fd);
        }
        // Cleared so that the destructor does nothing after an explicit call.
        m_chmodded = m_immutable = false;
    }

private:
    std::string m_path;
    bool m_chmodded = false;
    bool m_immutable = false;
};

TEST_F(WizardTest, AFolderThatCannotBeWrittenIsNamedBeforeAnyRequest)
{
    serve("update.idx", indexText({}, {{"Zelvo", "5", "1"}}));
    struct Case {
        const char *what;
        std::string appPath;
        std::string unwritable; // the folder named, without its trailing "/"
    };
    const Case cases[] = {
        {"the wizard's folder", "", m_folder.substr(0, m_folder.size() - 1)},
        {"the application's folder", "app", m_folder + "app"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(m_folder + c.appPath);
        std::string index = indexText({{"Loopback", server()}}, {{"Zelvo", "5", "1"}});
        // Replaces the 9 characters of the first "app_path=", the one in the settings section,
        // with the key and the chosen path.
        index.replace(index.find("app_path="), 9, "app_path=" + c.appPath);
        writeFile(m_folder + "update.idx", index);
        // The server keeps its record across cases, so only requests after this point are
        // compared.
        const size_t requestsBefore = m_server.requests().size();
        m_prompt.shown.clear();

        UnwritableFolder folder(c.unwritable);
        if (!folder.holds())
            GTEST_SKIP() << "no folder can be made unwritable to this process: as root that takes the immutable flag "
                            "(CAP_LINUX_IMMUTABLE and a file system that keeps it)";
        auto window = start();
        click(*window, "btn_checkUpdates");
        // The error is shown during the click itself, before any request is made.
        ASSERT_EQ(m_prompt.shown.size(), 1u);
        EXPECT_EQ(m_prompt.shown[0].kind, WizardPrompt::Kind::Error);
        EXPECT_EQ(m_prompt.shown[0].text.toStdString(),
                  "The installation folder \"" + c.unwritable + "\" can not be written, update can not continue.");
        EXPECT_EQ(page(*window), "Tab1");
        EXPECT_EQ(window->WizardState(), TWizardState::Idle);
        EXPECT_EQ(m_server.requests().size(), requestsBefore);

        // Once it can be written, the same button checks the server.
        folder.makeWritable();
        click(*window, "btn_checkUpdates");
        ASSERT_TRUE(waitForPage(*window, "Tab4"));
        // The one new request is for the index, and the same window now reaches "No updates were
        // found".
        EXPECT_EQ(m_server.requests().size(), requestsBefore + 1);
        window.reset();
        EXPECT_TRUE(workFoldersGone());
    }
}

} // namespace
