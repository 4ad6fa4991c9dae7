// The voice-mail settings dialog against a bare event queue and a recording sender.
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>
#include <optional>

namespace {

// The dialog is driven by a plain event queue and a sender that records each transaction it sends.
class ActVoiceMailTest : public ::testing::Test {
protected:
    ActVoiceMailTest() { m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    // Start sends the settings request at once, which is the first test's opening check. The
    // callback stores the reported state, so m_active stays empty until an activation succeeds.
    QPointer<TfrmActVoiceMail> open()
    {
        auto *dialog = new TfrmActVoiceMail(m_lang, m_prompt);
        dialog->Start(m_queue, m_sender, "+4670", [this](bool active) { m_active = active; });
        return dialog;
    }
    // The body is wrapped in TRANS and posted to the queue. Sending the posted DeferredDelete
    // events afterwards means a dialog that deleteLater()s in response is already gone when post
    // returns.
    void post(int32_t id, const std::string &body)
    {
        auto event = std::make_unique<TObjEvent>(id);
        event->LoadXml("<TRANS>" + body + "</TRANS>");
        m_queue.Post(std::move(event));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Finds a child widget by object name; returns null if none matches.
    template <typename W>
    static W *child(QDialog *dialog, const char *name)
    {
        return dialog->findChild<W *>(QString::fromLatin1(name));
    }

    FakePromptService m_prompt;
    TLangMod m_lang;
    TObjEventQue m_queue;
    FakeTransSender m_sender;
    std::optional<bool> m_active;
};

TEST_F(ActVoiceMailTest, AsksForTheSettingsAndChecksInput)
{
    QPointer<TfrmActVoiceMail> dialog = open();
    // The selected number is sent as Base64.
    EXPECT_EQ(m_sender.takeOne(),
              "<TRANS TYPE=\"121\"><SELECTED_NUMBER>" + StrToBase64("+4670") + "</SELECTED_NUMBER></TRANS>");
    auto *ok = child<QPushButton>(dialog, "btn_ok");
    // Until the settings reply arrives, OK is disabled and shows btn_act, and the disable box
    // cannot be used.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(ok->text(), m_lang.GetText(LangKey::btn_act));
    EXPECT_FALSE(child<QCheckBox>(dialog, "chk_disable")->isEnabled());

    // The EMAIL in the reply is Base64 and shows decoded; a successful reply enables OK and
    // relabels it btn_ok.
    post(EventId::kVoiceMailSettings,
         "<SUCCESS>1</SUCCESS><PIN>1234</PIN><EMAIL>" + StrToBase64("a@b.se") + "</EMAIL><ATTACH>1</ATTACH>");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(ok->text(), m_lang.GetText(LangKey::btn_ok));
    EXPECT_EQ(child<QLineEdit>(dialog, "edt_email")->text(), QStringLiteral("a@b.se"));
    EXPECT_EQ(child<QLineEdit>(dialog, "edt_pin")->text(), QStringLiteral("1234"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "chk_attach")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chk_disable")->isEnabled());
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/dlg_ActVoiceMail.png")));

    struct Case {
        const char *email;
        const char *pin;
        // The input cases: "12a4" fails the digits check even at length 4, "123" and an empty PIN
        // are too short, and an empty email is accepted while "not an address" is refused.
        std::string_view key; // empty: sent
    };
    const Case cases[] = {
        {"a@b.se", "12a4", LangKey::info_pin_err_digits},
        {"a@b.se", "123", LangKey::info_pin_too_short},
        {"a@b.se", "", LangKey::info_pin_too_short},
        {"not an address", "1234", LangKey::info_email_invalid},
        {"", "1234", {}},
    };
    for (const Case &c : cases) {
        child<QLineEdit>(dialog, "edt_email")->setText(QString::fromLatin1(c.email));
        child<QLineEdit>(dialog, "edt_pin")->setText(QString::fromLatin1(c.pin));
        // The box count is taken before each click so that the one new box for that case can be
        // found.
        const size_t boxes = m_prompt.boxes().size();
        ok->click();
        if (c.key.empty()) {
            // The PIN goes out plain rather than Base64, ATTACH stays 1 from the settings reply,
            // and an empty email is sent as an empty EMAIL tag.
            EXPECT_EQ(m_sender.takeOne(), "<TRANS TYPE=\"120\"><SELECTED_NUMBER>" + StrToBase64("+4670")
                                              + "</SELECTED_NUMBER><ACTIVATE>1</ACTIVATE><PIN>1234</PIN><EMAIL>"
                                                "</EMAIL><ATTACH>1</ATTACH></TRANS>")
                << c.pin;
        } else {
            // Invalid input sends nothing; takeOne has emptied the list from the earlier sends.
            EXPECT_TRUE(m_sender.sent.empty()) << c.pin;
            ASSERT_EQ(m_prompt.boxes().size(), boxes + 1) << c.pin;
            EXPECT_EQ(m_prompt.boxes().back().text, BoxText(m_lang.GetText(c.key))) << c.pin;
        }
    }
    // Refused: the dialog stays and can send again.
    post(EventId::kVoiceMailActivated, "<SUCCESS>0</SUCCESS>");
    EXPECT_TRUE(m_prompt.shown(QStringLiteral("Request Failed")));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(m_active.has_value());
    dialog->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the close and the deferred delete the queue is empty, so the dialog has removed
    // whatever it had added to the queue.
    EXPECT_EQ(m_queue.GetCount(), 0);
}

TEST_F(ActVoiceMailTest, DisablingClearsTheFlagAndRefreshesTheAccount)
{
    QPointer<TfrmActVoiceMail> dialog = open();
    // The 121 request is cleared so that takeOne below reads only the 120.
    m_sender.sent.clear();
    post(EventId::kVoiceMailSettings, "<SUCCESS>1</SUCCESS><PIN>4321</PIN><EMAIL></EMAIL><ATTACH>0</ATTACH>");
    child<QCheckBox>(dialog, "chk_disable")->setChecked(true);
    child<QPushButton>(dialog, "btn_ok")->click();
    // Ticking disable sends ACTIVATE 0 together with the PIN from the settings reply.
    EXPECT_NE(m_sender.takeOne().find("<ACTIVATE>0</ACTIVATE><PIN>4321</PIN>"), std::string::npos);
    // A successful deactivation reports false to the callback, sends a 257 request, shows
    // info_settings_updated and deletes the dialog.
    post(EventId::kVoiceMailActivated, "<SUCCESS>1</SUCCESS>");
    EXPECT_EQ(m_active, std::optional<bool>(false));
    EXPECT_EQ(m_sender.takeOne(), "<TRANS TYPE=\"257\"></TRANS>");
    EXPECT_TRUE(m_prompt.shown(BoxText(m_lang.GetText(LangKey::info_settings_updated))));
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ActVoiceMailTest, AFailedSettingsReplyStillAllowsActivation)
{
    QPointer<TfrmActVoiceMail> dialog = open();
    // A failed settings reply still enables OK, but the PIN it carried is not shown and disable
    // stays unavailable.
    post(EventId::kVoiceMailSettings, "<SUCCESS>0</SUCCESS><PIN>9999</PIN>");
    EXPECT_TRUE(child<QPushButton>(dialog, "btn_ok")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "edt_pin")->text(), QString());
    EXPECT_FALSE(child<QCheckBox>(dialog, "chk_disable")->isEnabled());
    dialog->close();
}

} // namespace
