// The registry of one-of-a-kind dialogs: what is added, what a second open finds, what
// leaves the list and when.
#include "ui/main/DialogRegistry.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// A registry entry boiled down to plain values so that a whole listing can be compared with
// EXPECT_EQ. form is the entry's position among the test's four dialogs, or -1 when its form is
// none of them.
struct Entry {
    int kind;
    int form; // index into the test's forms
    int32_t id;
    bool operator==(const Entry &) const = default;
};

// Walks Entries() in registry order and maps each form pointer back to its index by searching
// forms. It also checks that HasId agrees with Id >= 0, so -1 stands for "no id" in every case
// below.
std::vector<Entry> listed(const TDialogRegistry &registry, const std::array<QDialog *, 4> &forms)
{
    std::vector<Entry> out;
    for (const OpenDialogRec &rec : registry.Entries()) {
        const auto it = std::find(forms.begin(), forms.end(), rec.Form.data());
        EXPECT_EQ(rec.HasId, rec.Id >= 0);
        out.push_back({rec.Kind, it == forms.end() ? -1 : static_cast<int>(it - forms.begin()), rec.Id});
    }
    return out;
}

// Each case runs its steps on a fresh registry and four fresh dialogs, then compares the listing
// and the open kinds. For example, registering (9, form 0, id 5), then (9, form 1, -1) and (9,
// form 2, -1) lists only the first two entries: a second id-less dialog of kind 9 is not added.
TEST(DialogRegistry, Rules)
{
    // Unregister steps ignore form: UnregisterDialogId gets only the kind and the id.
    enum Op { Register, Unregister };
    struct Step {
        Op op;
        int kind;
        int form;
        int32_t id;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        std::vector<Entry> after;
        // The kinds for which IsDialogOpen must be true; any other checked kind must be false.
        std::vector<int> openKinds;
    };
    const Case cases[] = {
        {"one entry per kind without id", {{Register, 10, 0, -1}, {Register, 10, 1, -1}}, {{10, 0, -1}}, {10}},
        {"kinds are apart", {{Register, 10, 0, -1}, {Register, 11, 1, -1}}, {{10, 0, -1}, {11, 1, -1}}, {10, 11}},
        {"entries with an id are not counted as open",
         {{Register, 9, 0, 5}, {Register, 9, 1, 7}},
         {{9, 0, 5}, {9, 1, 7}},
         {}},
        {"a new-entry dialog beside entry editors",
         {{Register, 9, 0, 5}, {Register, 9, 1, -1}, {Register, 9, 2, -1}},
         {{9, 0, 5}, {9, 1, -1}},
         {9}},
        {"an id goes with its entry only",
         {{Register, 9, 0, 5}, {Register, 9, 1, 7}, {Unregister, 9, 0, 7}},
         {{9, 0, 5}},
         {}},
        {"an unknown id removes nothing", {{Register, 9, 0, 5}, {Unregister, 9, 0, 6}}, {{9, 0, 5}}, {}},
        {"without id the first of the kind goes",
         {{Register, 9, 0, 5}, {Register, 9, 1, -1}, {Unregister, 9, 0, -1}},
         {{9, 1, -1}},
         {9}},
        {"the kind can be opened again once it left",
         {{Register, 10, 0, -1}, {Unregister, 10, 0, -1}, {Register, 10, 1, -1}},
         {{10, 1, -1}},
         {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The owners are declared before the registry, so the registry is destroyed first and
        // never outlives a dialog it lists. forms keeps the same order, so a step's form index and
        // a listed index name the same dialog.
        std::array<std::unique_ptr<QDialog>, 4> owned;
        std::array<QDialog *, 4> forms{};
        for (size_t i = 0; i < owned.size(); ++i) {
            owned[i] = std::make_unique<QDialog>();
            forms[i] = owned[i].get();
        }
        TDialogRegistry registry;
        for (const Step &step : c.steps) {
            if (step.op == Register)
                registry.RegisterDialogId(forms[static_cast<size_t>(step.form)], step.kind, step.id);
            else
                registry.UnregisterDialogId(step.kind, step.id);
        }
        EXPECT_EQ(listed(registry, forms), c.after);
        // Only kinds 9, 10 and 11 are checked, which covers every kind the cases use.
        for (int kind : {9, 10, 11})
            EXPECT_EQ(registry.IsDialogOpen(kind),
                      std::find(c.openKinds.begin(), c.openKinds.end(), kind) != c.openKinds.end())
                << kind;
    }
}

// Find with an id matches that id only. Find without an id returns the id-less entry even beside
// an entry of the same kind that has one.
TEST(DialogRegistry, AnOpenDialogIsFoundAndBroughtBack)
{
    TDialogRegistry registry;
    QDialog editor5;
    QDialog fresh;
    registry.RegisterDialogId(&editor5, 9, 5);
    registry.RegisterDialog(&fresh, 9);
    EXPECT_EQ(registry.Find(9, 5), &editor5);
    EXPECT_EQ(registry.Find(9), &fresh);
    EXPECT_EQ(registry.Find(9, 6), nullptr);
    EXPECT_EQ(registry.Find(10), nullptr);
    EXPECT_FALSE(registry.BringToFront(9, 6));

    editor5.showMinimized();
    ASSERT_TRUE(registry.BringToFront(9, 5));
    EXPECT_TRUE(editor5.isVisible());
    EXPECT_FALSE(editor5.isMinimized());
    fresh.hide();
    ASSERT_TRUE(registry.BringToFront(9));
    EXPECT_TRUE(fresh.isVisible());
}

// A delete-on-close dialog leaves the list as soon as it is rejected, before its deferred deletion
// runs. A plain widget stays listed after close() and leaves only when CloseAll deletes it.
TEST(DialogRegistry, ADialogLeavesWhenItEndsOrIsDestroyed)
{
    TDialogRegistry registry;
    auto *closing = new QDialog;
    closing->setAttribute(Qt::WA_DeleteOnClose);
    auto *destroyed = new QDialog;
    QPointer<QWidget> plain = new QWidget; // a window that is no dialog leaves when destroyed only
    registry.RegisterDialog(closing, 10);
    registry.RegisterDialogId(destroyed, 9, 3);
    registry.RegisterDialog(plain, 19);
    ASSERT_EQ(registry.Entries().size(), 3u);

    // Deleted later, but a second open at once must not find the closing one.
    closing->show();
    closing->reject();
    EXPECT_FALSE(registry.IsDialogOpen(10));
    EXPECT_EQ(registry.Find(10), nullptr);
    delete destroyed;
    EXPECT_EQ(registry.Find(9, 3), nullptr);
    ASSERT_EQ(registry.Entries().size(), 1u);
    // Runs the closed dialog's pending deletion now, so it is gone before the rest of the test.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    plain->close();
    EXPECT_EQ(registry.Find(19), plain.data());
    registry.CloseAll();
    EXPECT_TRUE(plain.isNull());
    EXPECT_TRUE(registry.Entries().empty());
}

// CloseAll deletes each listed form, so both guarded pointers go null. A form registered
// afterwards outlives the registry: rejecting and deleting it must not reach the destroyed
// registry.
TEST(DialogRegistry, CloseAllDeletesTheFormsAndOutlivingFormsAreSafe)
{
    QPointer<QDialog> a = new QDialog;
    QPointer<QDialog> b = new QDialog;
    auto kept = std::make_unique<QDialog>();
    {
        TDialogRegistry registry;
        registry.RegisterDialog(a, 10);
        registry.RegisterDialogId(b, 9, 1);
        registry.CloseAll();
        EXPECT_TRUE(a.isNull());
        EXPECT_TRUE(b.isNull());
        EXPECT_TRUE(registry.Entries().empty());
        registry.RegisterDialog(kept.get(), 11);
    }
    // The registry went first: ending the dialog now calls nothing of it.
    kept->reject();
    kept.reset();
}

} // namespace
