// Every dialog with a header box draws it the same way: the skin's white to light grey
// gradient, no bevel, dark text on it.
#include "core/brand/LangMod.h"
#include "tests/support/FakePromptService.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_Login.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Wbocx.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(DialogHeaders, OneLookForEveryHeaderBox)
{
    TLangMod lang;
    FakePromptService prompt;
    const std::pair<const char *, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"TfrmSendSMS", [&] { return std::make_unique<TfrmSendSMS>(lang, prompt); }},
        {"TfrmCallForward", [&] { return std::make_unique<TfrmCallForward>(lang, prompt); }},
        {"TfrmActVoiceMail", [&] { return std::make_unique<TfrmActVoiceMail>(lang, prompt); }},
        {"TfrmLogin", [&] { return std::make_unique<TfrmLogin>(lang, prompt, QStringLiteral("Zelvo"), QString()); }},
    };
    for (const auto &[name, make] : dialogs) {
        const std::unique_ptr<QWidget> dialog = make();
        const auto *header = dialog->findChild<TKPanelMvGrad *>(QStringLiteral("infoBox"));
        ASSERT_NE(header, nullptr) << name;
        EXPECT_EQ(header->BeginColor(), TWbocx::Color(TWbocx::kHeaderBeginColor)) << name;
        EXPECT_EQ(header->EndColor(), TWbocx::Color(TWbocx::kHeaderEndColor)) << name;
        for (const QLabel *label : header->findChildren<QLabel *>())
            EXPECT_LT(label->palette().color(label->foregroundRole()).lightness(), 128) << name;
    }
}

} // namespace
