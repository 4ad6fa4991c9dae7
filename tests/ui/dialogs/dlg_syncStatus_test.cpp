// The synchronisation dialog offscreen: success only once the reloaded phonebook arrived,
// a refusal, the time-out, abort with both answers, going offline.
#include "ui/dialogs/dlg_syncStatus.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"
#include "ui/widgets/PromptService.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SyncStatus : public ::testing::Test {
protected:
    // The phonebook model shares the queue and exec with the dialog, so it reloads on kPhonebook
    // and posts what the dialog waits for. The sender is cleared just before Start, so the first
    // line sent is the dialog's own.
    void SetUp() override
    {
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        phonebook = std::make_unique<TObjPhonebook>(queue, exec, lang);
        dialog = new TfrmSyncStatus(lang, prompt, queue, exec, scheduler);
        dialog->OnClosed = [this] { ++closed; };
        sender.sent.clear();
        dialog->Start();
    }
    void TearDown() override
    {
        // The QPointer is null once the dialog deleted itself, so only a dialog still alive is
        // deleted here.
        if (dialog)
            delete dialog.data();
    }
    // A negative status means the event carries no STATUS tag.
    void post(int32_t id, int status = -1)
    {
        auto event = std::make_unique<TObjEvent>(id);
        if (status >= 0)
            event->AddIntTag("STATUS", status);
        queue.Post(std::move(event));
    }
    bool gone()
    {
        return QTest::qWaitFor([&] { return dialog.isNull(); }, kEventWaitMs);
    }

    TLangMod lang;
    FakePromptService prompt;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec exec{sender};
    ManualScheduler scheduler;
    std::unique_ptr<TObjPhonebook> phonebook;
    QPointer<TfrmSyncStatus> dialog;
    int closed = 0;
};

TEST_F(SyncStatus, SucceedsOnlyOnceTheReloadedPhonebookArrived)
{
    // Start asks with 516, and status 200 makes the dialog send 511.
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"516\"></TRANS>");
    EXPECT_EQ(dialog->StatusText(), lang.GetText(LangKey::TfrmSyncStatus_info_1));
    post(EventId::kPhonebookSyncStatus, 200);
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"511\"></TRANS>");
    EXPECT_TRUE(prompt.boxes().empty());
    // No box after 10 s shows that status 200 stopped the time-out.
    scheduler.advance(10000); // the time-out was stopped
    EXPECT_TRUE(prompt.boxes().empty());
    post(EventId::kPhonebook); // the model reloads and posts 113
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_success)));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(gone());
}

TEST_F(SyncStatus, RefusedTimedOutOffline)
{
    // 401 gives a non-blocking Yes/No box with the authorisation text, its "#13" turned into a
    // real line break, and the dialog closes.
    post(EventId::kPhonebookSyncStatus, 401);
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].buttons, PromptService::Buttons::YesNo);
    EXPECT_FALSE(prompt.boxes()[0].blocking);
    EXPECT_EQ(prompt.boxes()[0].text, BoxText(lang.GetText(LangKey::info_auth_req)));
    EXPECT_FALSE(prompt.boxes()[0].text.contains("#13"));
    EXPECT_TRUE(gone());

    dialog = new TfrmSyncStatus(lang, prompt, queue, exec, scheduler);
    dialog->Start();
    // When the time-out runs out, the dialog shows the failure box and the third status text, and
    // a later kPhonebookLoaded brings no success.
    scheduler.advance(TfrmSyncStatus::kTimeoutMs);
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_op_fail)));
    EXPECT_EQ(dialog->StatusText(), lang.GetText(LangKey::TfrmSyncStatus_info_3));
    post(EventId::kPhonebookLoaded); // ignored once timed out
    EXPECT_FALSE(prompt.shown(lang.GetText(LangKey::info_success)));
    EXPECT_TRUE(gone());

    dialog = new TfrmSyncStatus(lang, prompt, queue, exec, scheduler);
    dialog->Start();
    const size_t boxes = prompt.boxes().size();
    // Going offline closes the dialog without any box.
    post(EventId::kOffline);
    EXPECT_TRUE(gone());
    EXPECT_EQ(prompt.boxes().size(), boxes);
}

TEST_F(SyncStatus, AbortAsksAndNoGoesOnWaiting)
{
    // "No" keeps the dialog and restarts its time-out. "Yes" closes the dialog at once.
    prompt.answer(PromptService::Answer::No);
    dialog->AbortButton()->click();
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_abort)));
    ASSERT_FALSE(dialog.isNull());
    scheduler.advance(TfrmSyncStatus::kTimeoutMs); // the timer runs again
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_op_fail)));
    EXPECT_TRUE(gone());

    dialog = new TfrmSyncStatus(lang, prompt, queue, exec, scheduler);
    dialog->Start();
    prompt.answer(PromptService::Answer::Yes);
    dialog->AbortButton()->click();
    EXPECT_TRUE(gone());
}

} // namespace
