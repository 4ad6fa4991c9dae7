// The transfer list offscreen: size texts, row texts and links per state, the speed,
// the gauge's range rules and its XOR picture.

#include "core/brand/LangMod.h"
#include "platform/Paths.h"
#include "ui/widgets/FileGauge.h"
#include "ui/widgets/FileTransView.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TransferView : public ::testing::Test {
protected:
    // Loads the language module from the program folder before any row is added.
    TransferView()
    {
        lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        view.resize(400, 300);
    }

    TLangMod lang;
    int64_t now = 1000;
    // Declared after lang and now so both exist when the view is built; the clock returns now, so
    // a test moves time by changing it.
    TFileTransView view{lang, nullptr, [this] { return now; }};
};

TEST(FileSizeText, NumbersAndUnits)
{
    // Each case is (bytes, shown number, unit), and the number is truncated: 10000 B is 9.77 KB,
    // shown as 9 KB. A value moves to the next unit once it reaches 10000 of the current one, so
    // 10240000 B is 9 MB. 10737418240000 B (10000 GB) comes back as raw bytes with an empty unit.
    const std::tuple<int64_t, int64_t, const char *> cases[] = {
        {0, 0, "B"},
        {9999, 9999, "B"},
        {10000, 9, "KB"},
        {10239999, 9999, "KB"},
        {10240000, 9, "MB"},
        {2000000000, 1907, "MB"},
        {10485760000LL, 9, "GB"},
        {10737418240000LL, 10737418240000LL, ""},
    };
    for (const auto &[bytes, number, unit] : cases) {
        const auto [n, u] = FileSizeText(bytes);
        EXPECT_EQ(n, number) << bytes;
        EXPECT_EQ(u, QString::fromLatin1(unit)) << bytes;
    }
}

TEST_F(TransferView, RowsShowTheirStateAndTheRightLinks)
{
    // Transfer id 7 with the true flag, which gives "Receiving" in the gauge text, for 10000
    // bytes.
    view.AddTransfer("bob", "/tmp/report.pdf", 7, true, 10000);
    TFileTransPanel *row = view.FindTransferRow(7);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Title().text(), "bob : report.pdf");
    EXPECT_EQ(row->Gauge().Text(), "Connecting...");
    view.SetTransferProgress(7, 5000);
    // 5000 is below 10000, so it stays in bytes, while the total of 10000 shows as 9KB; 5000 of
    // 10000 gives 50%.
    EXPECT_EQ(row->Gauge().Text(), "Receiving 5000 B of 9KB (50%)");

    auto crcFailed = [](TFileTransView &v, int32_t id) { v.SetTransferCrcFailed(id, 1, 2); };
    view.SetTransferProgress(7, 10000);
    // At 10000 bytes the done part also switches to KB: 10000 / 1024 truncates to 9.
    EXPECT_EQ(row->Gauge().Text(), "Receiving 9 KB of 9KB (100%)");
    EXPECT_FALSE(row->CancelLink().isHidden());
    EXPECT_TRUE(row->OpenLink().isHidden());
    EXPECT_TRUE(row->RemoveLink().isHidden());

    view.SetTransferDone(7);
    EXPECT_EQ(row->Gauge().Text(), "Done (9KB)");
    EXPECT_TRUE(row->CancelLink().isHidden());
    EXPECT_FALSE(row->OpenLink().isHidden());
    EXPECT_FALSE(row->RemoveLink().isHidden());
    // Both links show when done, with Remove to the right of Open.
    EXPECT_GT(row->RemoveLink().x(), row->OpenLink().x());

    view.AddTransfer("carol", "/tmp/a.bin", 8, false, 0);
    TFileTransPanel *sending = view.FindTransferRow(8);
    // A size of 0 leaves the gauge at its default maximum of 100.
    EXPECT_EQ(sending->Gauge().MaxValue(), 100) << "a size of 0 is no change";
    crcFailed(view, 8);
    EXPECT_EQ(sending->Gauge().Text(), "Failed: the file arrived damaged");
    EXPECT_TRUE(sending->OpenLink().isHidden());
    EXPECT_FALSE(sending->RemoveLink().isHidden());
    // With Open hidden, Remove moves to the title's left edge.
    EXPECT_EQ(sending->RemoveLink().x(), sending->Title().x());

    view.AddTransfer("dave", "/tmp/b.bin", 9, false, 2000000000);
    view.SetTransferProgress(9, 1000000000);
    view.SetTransferCancelled(9);
    // 1000000000 / 1048576 = 953.67, which truncates to 953 MB; 2000000000 bytes gives 1907MB.
    EXPECT_EQ(view.FindTransferRow(9)->Gauge().Text(), "Cancelled after 953 MB of 1907MB");
    EXPECT_TRUE(view.FindTransferRow(9)->OpenLink().isHidden());

    // Links reach the view's signals with the row's TransID.
    QSignalSpy open(&view, &TFileTransView::openRequested);
    QSignalSpy remove(&view, &TFileTransView::removeRequested);
    QTest::mouseClick(&row->OpenLink(), Qt::LeftButton);
    QTest::mouseClick(&row->RemoveLink(), Qt::LeftButton);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open[0][0].toInt(), 7);
    EXPECT_EQ(open[0][1].toString(), "/tmp/report.pdf");
    EXPECT_EQ(remove.count(), 1);
    // Of rows 7, 8 and 9 this leaves two.
    view.RemoveTransferRow(7);
    EXPECT_EQ(view.FindTransferRow(7), nullptr);
    EXPECT_EQ(view.RowCount(), 2);
    // An id with no row is ignored.
    view.SetTransferDone(7); // gone: nothing happens
}

TEST_F(TransferView, SpeedIsTheAverageSinceTheFirstProgress)
{
    view.AddTransfer("bob", "/tmp/x.bin", 1, true, 100000000);
    TFileTransPanel *row = view.FindTransferRow(1);
    view.SetTransferProgress(1, 1000);
    // The clock has not moved since the first progress, so no time has elapsed and no speed is
    // shown.
    view.SetTransferProgress(1, 5000); // same tick: no speed yet
    EXPECT_EQ(row->SpeedLabel().text(), "");
    now += 2000;
    // The speed is measured from the first progress: (1049576 - 1000) / 2 s = 524288 B/s = 512
    // KB/s.
    view.SetTransferProgress(1, 1049576); // 1,049,576 bytes in 2 s
    EXPECT_EQ(row->SpeedLabel().text(), "512 KB/s");
}

TEST(FileGauge, RangeRulesAndClamping)
{
    TFileGauge gauge;
    // The default range 0..100 clamps 150 to 100 and -5 to 0.
    gauge.SetProgress(150);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetProgress(-5);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.SetProgress(80);
    // Lowering the maximum below the current progress pulls the progress down to 50.
    gauge.SetMaxValue(50);
    EXPECT_EQ(gauge.Progress(), 50);
    gauge.SetMinValue(20);
    gauge.SetProgress(0);
    EXPECT_EQ(gauge.Progress(), 20);
    // In the range 20..50, a progress of 20 is 0%.
    EXPECT_EQ(gauge.PercentDone(), 0);
    try {
        gauge.SetMaxValue(10);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        // A new maximum must exceed the minimum of 20, and a new minimum must stay below the
        // maximum of 50.
        EXPECT_STREQ(e.what(), "Value must be between 21 and 2147483647");
    }
    try {
        gauge.SetMinValue(60);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Value must be between -2147483647 and 49");
    }
    // While loading, a maximum below the minimum is accepted without an error.
    gauge.SetLoading(true);
    gauge.SetMaxValue(10);
    EXPECT_EQ(gauge.MaxValue(), 10);
}

TEST(FileGauge, BarAndTextAreCombinedByXor)
{
    TFileGauge gauge;
    // A width of 102 leaves 100 px inside the 1 px border, so a progress of 50 fills 50 px.
    gauge.resize(102, 20);
    gauge.SetForeColor(QColor(0, 0, 128));
    gauge.SetBackColor(Qt::white);
    gauge.SetProgress(50);
    gauge.SetText(QString());
    QImage plain = gauge.Render();
    // Border pixel 1 px in; fill covers the left half of the 100 px inside.
    EXPECT_EQ(plain.pixelColor(10, 10), QColor(0, 0, 128));
    EXPECT_EQ(plain.pixelColor(90, 10), QColor(Qt::white));
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::black));

    // A run of solid block characters gives a wide area of text over both halves of the bar.
    gauge.SetText(QStringLiteral("\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"));
    QImage text = gauge.Render();
    // Where the text is white, the bar shows inverted: navy becomes (255,255,127), white black.
    int inverted = 0;
    for (int x = 1; x < 101; ++x) {
        const QColor under = plain.pixelColor(x, 10);
        const QColor now = text.pixelColor(x, 10);
        // Pixels that are the exact inverse of the plain picture count as inverted; any other
        // pixel must be unchanged or differ in red, as happens at glyph edges.
        if (now == QColor(255 - under.red(), 255 - under.green(), 255 - under.blue()))
            ++inverted;
        else
            EXPECT_TRUE(now == under || now.red() != under.red()) << x;
    }
    EXPECT_GT(inverted, 10);
}

} // namespace
