// The close notice: "OK" with the box ticked turns the notice off for good.
#include "core/settings/ObjPersistent.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/TempHome.h"
#include "ui/dialogs/dlg_CloseNotice.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Execute blocks until the notice closes, so the answer is queued to run inside its loop: it sets
// the hide_mess box as asked and then clicks OK.
void answer(TfrmCloseNotice &notice, bool tick)
{
    QTimer::singleShot(0, &notice, [&notice, tick] {
        notice.findChild<QCheckBox *>(QStringLiteral("hide_mess"))->setChecked(tick);
        notice.findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    });
}

TEST(CloseNotice, TickedBoxTurnsTheNoticeOff)
{
    // TempHome keeps the settings files in a throwaway folder, and the fake secret store stands in
    // for the store that TObjPersistent takes through its options.
    TempHome home;
    FakeSecretStore secrets;
    TObjPersistent::Options options;
    options.secretStore = &secrets;
    TObjPersistent store(options);
    store.SetAccount(42); // a per-account value
    ASSERT_TRUE(store.GetCloseNotice());

    TfrmCloseNotice keep(QStringLiteral("Zelvo"), 1);
    answer(keep, false);
    keep.Execute(store);
    // OK with the box unticked leaves the notice on.
    EXPECT_TRUE(store.GetCloseNotice());

    TfrmCloseNotice off(QStringLiteral("Zelvo"), 2);
    EXPECT_EQ(off.windowTitle(), QStringLiteral("Zelvo"));
    answer(off, true);
    off.Execute(store);
    EXPECT_FALSE(store.GetCloseNotice());
    // A fresh store on the same options reads false, so the choice was written out, not only held
    // in memory.
    TObjPersistent reread(options);
    reread.SetAccount(42);
    EXPECT_FALSE(reread.GetCloseNotice());
}

} // namespace
