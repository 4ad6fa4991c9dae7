// Every dialog with a header box draws it the same way: the skin's white to light grey
// gradient, no bevel, dark text on it; where a bevel line goes under it, it follows
// without a gap.
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_Login.h"
#include "ui/dialogs/dlg_RssChnlAdd.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Wbocx.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers every lookup with nothing: no usernames, an empty name, status 0 and -1 for a search.
// That is enough for TAddWContact to be built without real contacts.
class EmptyDirectory : public ContactDirectory {
public:
    std::vector<std::string> UsernameList() const override { return {}; }
    std::string GetUsername(int32_t) const override { return {}; }
    int32_t GetStatus(int32_t) const override { return 0; }
    int32_t FindUidByUsername(std::string_view) const override { return -1; }
};

// Gives an empty path for every source and ignores the setter, so the import dialog can be built
// without touching files.
class NoImportSources : public ImportSources {
public:
    std::string addressBookFile() override { return {}; }
    void setAddressBookFile(const std::string &) override {}
    std::string operaFile() override { return {}; }
};

// The factory builds a new dialog for each run, name is used only in failure messages, and headers
// lists the object names of the TKPanelMvGrad boxes to check.
struct HeadedDialog {
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::vector<const char *> headers;
    // The header with a bevel line under it.
    bool bevel = false;
};

// The collaborators are stack objects that the lambdas capture by reference. They outlive every
// dialog, because each dialog is destroyed at the end of its loop pass.
TEST(DialogHeaders, OneLookForEveryHeaderBox)
{
    TLangMod lang;
    FakePromptService prompt;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec exec(sender);
    TObjPhonebook phonebook(queue, exec, lang);
    EmptyDirectory contacts;
    NoImportSources sources;
    const HeadedDialog dialogs[] = {
        {"TfrmSendSMS", [&] { return std::make_unique<TfrmSendSMS>(lang, prompt); }, {"infoBox"}},
        {"TfrmCallForward",
         [&] { return std::make_unique<TfrmCallForward>(lang, prompt, QStringLiteral("Zelvo")); },
         {"infoBox"}},
        {"TfrmActVoiceMail", [&] { return std::make_unique<TfrmActVoiceMail>(lang, prompt); }, {"infoBox"}},
        {"TfrmLogin",
         [&] { return std::make_unique<TfrmLogin>(lang, prompt, QStringLiteral("Zelvo"), QString()); },
         {"infoBox"}},
        {"TfrmVCard", [&] { return std::make_unique<TfrmVCard>(lang, queue); }, {"infoBox"}},
        {"TfrmAddRSSChannel", [&] { return std::make_unique<TfrmAddRSSChannel>(lang); }, {"infoBox"}, true},
        {"TfrmImportContacts",
         [&] { return std::make_unique<TfrmImportContacts>(lang, prompt, queue, sender, exec, phonebook, sources); },
         {"infoBox"},
         true},
        {"TAddWContact",
         [&] { return std::make_unique<TAddWContact>(lang, prompt, queue, sender, phonebook, contacts); },
         {"infoBox1", "infoBox2", "infoBox3", "infoBox4", "infoBox5"}},
    };
    for (const HeadedDialog &dialog : dialogs) {
        const std::unique_ptr<QWidget> window = dialog.make();
        for (const char *name : dialog.headers) {
            const auto *header = window->findChild<TKPanelMvGrad *>(QString::fromLatin1(name));
            ASSERT_NE(header, nullptr) << dialog.name << " " << name;
            // Both ends of the gradient must match the skin's header constants exactly.
            EXPECT_EQ(header->BeginColor(), TWbocx::Color(TWbocx::kHeaderBeginColor)) << dialog.name;
            EXPECT_EQ(header->EndColor(), TWbocx::Color(TWbocx::kHeaderEndColor)) << dialog.name;
            const QList<QLabel *> labels = header->findChildren<QLabel *>();
            EXPECT_FALSE(labels.isEmpty()) << dialog.name << " " << name;
            // Lightness runs from 0 to 255, so a value under 128 counts as dark text on the light
            // gradient.
            for (const QLabel *label : labels)
                EXPECT_LT(label->palette().color(label->foregroundRole()).lightness(), 128) << dialog.name;
        }
        if (dialog.bevel) {
            // The dialog is shown and its events processed so that layouts give the widgets real
            // geometry before the positions are compared.
            window->show();
            QApplication::processEvents();
            // Only the box named "infoBox" is checked against the bevel, so a dialog marked with
            // bevel must have a header box by that name.
            const auto *header = window->findChild<TKPanelMvGrad *>(QStringLiteral("infoBox"));
            const auto *bevel = window->findChild<QFrame *>(QStringLiteral("Bevel1"));
            ASSERT_NE(bevel, nullptr) << dialog.name;
            EXPECT_EQ(bevel->frameShape(), QFrame::HLine) << dialog.name;
            // QRect::bottom() is top plus height minus 1, so bottom + 1 is the first row under the
            // header, which leaves neither a gap nor an overlap.
            EXPECT_EQ(bevel->geometry().top(), header->geometry().bottom() + 1) << dialog.name;
            EXPECT_EQ(bevel->width(), header->width()) << dialog.name;
        }
    }
}

} // namespace
