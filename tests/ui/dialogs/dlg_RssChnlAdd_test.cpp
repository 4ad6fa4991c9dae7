// The add-feed dialog against a loopback web server.
#include "ui/dialogs/dlg_RssChnlAdd.h"

#include "core/brand/LangMod.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs TfrmAddRSSChannel and its static CheckFeedUrl against LoopbackHttpServer, with reply
// building canned responses that have status 200 unless told otherwise. The first test types
// addresses without a scheme and clicks OK: an address the server does not serve leaves the dialog
// open, and a served one closes it accepted, with the text kept as typed. The second test calls
// CheckFeedUrl directly over a table of addresses.
LoopbackHttpResponse reply(std::string body, int status = 200)
{
    LoopbackHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TEST(dlg_RssChnlAdd, AcceptsAnAnsweredAddressAsTypedAndStaysOpenOtherwise)
{
    DirectConnection direct;
    LoopbackHttpServer server;
    server.serve("/feed.xml", reply("<rss/>"));
    TLangMod lang;
    lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
    TfrmAddRSSChannel dialog(lang);
    EXPECT_EQ(dialog.windowTitle(), "Add RSS News Channel");
    dialog.open();
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("edt_url"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btn_ok"));
    ASSERT_TRUE(edit && ok);
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/dlg-rss-add.png"), "PNG"));

    edit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server.port()) + "/missing.xml"));
    ok->click();
    // OK is disabled while the address is checked; its return marks the check as done, with the
    // dialog still open and no result set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, kEventWaitMs));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    const QString typed = QString::fromStdString("127.0.0.1:" + std::to_string(server.port()) + "/feed.xml");
    edit->setText(typed);
    ok->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kEventWaitMs));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The accepted address is returned exactly as typed, without an added scheme.
    EXPECT_EQ(dialog.URL(), typed);
    const std::vector<LoopbackHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/feed.xml");
    // One request per click; the second fetched the typed path and sent the client's fixed
    // User-Agent.
    EXPECT_EQ(requests[1].header("User-Agent"), "InetURL:/1.0");
}

TEST(dlg_RssChnlAdd, CheckFeedUrlTable)
{
    DirectConnection direct;
    LoopbackHttpServer server;
    server.serve("/ok", reply("x"));
    server.redirect("/moved", "/moved");
    server.serve("/gone", reply("", 500));
    // Accepted: a served path, the same without a scheme, and a redirecting path. Rejected: a 500
    // answer, a non-HTTP scheme, and the loopback address on port 1.
    const std::pair<std::string, bool> cases[] = {
        {server.url("/ok"), true},    {"127.0.0.1:" + std::to_string(server.port()) + "/ok", true},
        {server.url("/moved"), true}, {server.url("/gone"), false},
        {"ftp://127.0.0.1/x", false}, {"http://127.0.0.1:1/", false},
    };
    for (const auto &[url, valid] : cases) {
        platform::HttpClient client;
        EXPECT_EQ(TfrmAddRSSChannel::CheckFeedUrl(url, client), valid) << url;
    }
}

} // namespace
