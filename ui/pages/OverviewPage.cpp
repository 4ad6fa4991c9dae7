/*
 * Builds the overview tab as a grid of five picture-and-text rows and fills them from an
 * OverviewSource. Each Show method sets one label's text and then calls LayOut to decide
 * visibility again: row 0 follows the argument it is given, and the other rows follow whether
 * their text is empty. Link clicks go to OverviewActions. Session events subscribed in Follow
 * either start the blink or update the voice-mail count. The blink is a repeating scheduler timer
 * that flips m_blinkLit and emits tabIconLit while m_blink is set.
 */
#include "ui/pages/OverviewPage.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "ui/pages/Notices.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

// Each blink phase, lit or unlit, lasts 600 ms.
constexpr int kBlinkMs = 600;

// Fills "[NR]" with the count, so a text "[NR] new" with 3 becomes "3 new".
QString WithCount(const QString &text, int n)
{
    return ReplacePlaceholder(text, QStringLiteral("[NR]"), QString::number(n));
}

} // namespace

TOverviewPage::TOverviewPage(TLangMod &lang, Scheduler &scheduler, OverviewSource &source, OverviewActions &actions,
                             Notices &notices, QWidget *parent)
    : QWidget(parent), m_lang(lang), m_source(source), m_actions(actions), m_notices(notices)
{
    setObjectName(QStringLiteral("OverviewPage"));
    // The timer is made but not started; only SetBlink(true) or ResumeBlink starts it.
    m_blinkTimer = scheduler.repeatingTimer([this] { BlinkTick(); });
    m_blinkTimer->setInterval(kBlinkMs);

    auto *grid = new QGridLayout(this);
    // Lines 32 pixels apart while each holds one line of text: the page shows as many as
    // it can before its owner has to scroll it.
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // lines[] fixes the row order and m_lines' order, and LayOut treats index 0 as the missed-call
    // row, so that entry must stay first.
    struct Line {
        const char *imageName;
        TGlyph glyph;
        const char *labelName;
        QLabel **label;
    };
    const Line lines[] = {{"img_ow_callmissed", TGlyph::MissedCall, "lbl_missed_calls", &lbl_missed_calls},
                          {"img_ow_users", TGlyph::Users, "fr_ol_lbl", &fr_ol_lbl},
                          {"img_ow_pending", TGlyph::Pending, "fr_auth_lbl", &fr_auth_lbl},
                          {"img_ow_voicemail", TGlyph::VoiceMail, "lbl_new_wm", &lbl_new_wm},
                          {"img_ow_pp", TGlyph::Prepaid, "lbl_accInfo", &lbl_accInfo}};
    int row = 0;
    for (const Line &line : lines) {
        auto *image = named(new QLabel(this), line.imageName);
        image->setPixmap(GlyphPixmap(line.glyph, 22));
        image->setFixedSize(24, 24);
        image->setAlignment(Qt::AlignCenter);
        auto *label = named(new QLabel(this), line.labelName);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // With external links off, a clicked anchor arrives as linkActivated, and the connections
        // below route it.
        label->setOpenExternalLinks(false);
        *line.label = label;
        grid->addWidget(image, row, 0, Qt::AlignTop);
        grid->addWidget(label, row, 1, Qt::AlignVCenter);
        m_lines.emplace_back(image, label);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // After the loop row is 5, so the stretch goes to the empty row below the last line and keeps
    // the lines at the top.
    grid->setRowStretch(row, 1);
    // The missed-call line shows only while there are unseen missed calls.
    m_lines.front().first->hide();
    lbl_missed_calls->hide();

    connect(lbl_missed_calls, &QLabel::linkActivated, this, [this] {
        // Following the missed-call link also ends the blink before the phone log opens.
        SetBlink(false);
        m_actions.OpenPhoneLog();
    });
    connect(fr_ol_lbl, &QLabel::linkActivated, this, [this] { m_actions.ShowOnlineGroup(); });
    connect(fr_auth_lbl, &QLabel::linkActivated, this, [this] { m_actions.OpenPendingRequests(); });
    connect(lbl_new_wm, &QLabel::linkActivated, this,
            [this](const QString &anchor) { m_actions.OpenVoiceMail(anchor); });
    connect(lbl_accInfo, &QLabel::linkActivated, this,
            [this](const QString &anchor) { m_actions.OpenAccountLink(anchor); });
}

TOverviewPage::~TOverviewPage() = default;

void TOverviewPage::Follow(EventRouter &events)
{
    m_events = events.Subscribe("OVERVIEW", {EventId::kMissedCall, EventId::kPendingRequests, EventId::kVoiceMailReply},
                                [this](const TObjEvent &event) {
                                    if (event.Id() != EventId::kVoiceMailReply) {
                                        // Missed calls and pending requests carry nothing used
                                        // here; they only start the blink.
                                        SetBlink(true);
                                        return;
                                    }
                                    // The reply of other voice-mail commands carries no count.
                                    const std::string command = event.GetStrB64("COMMAND", true);
                                    if (command == "VOICEMAIL_NOTIFICATION" || command == "MESSAGE_COUNT")
                                        VoiceMailReported(event.GetInt("UNREAD"));
                                });
}

void TOverviewPage::ShowMissedCalls()
{
    // A count of 1 uses the single text, and any other count the plural. At 0 the text is still
    // set, but LayOut(false) hides the row.
    const int missed = m_source.UnseenMissedCalls();
    lbl_missed_calls->setText(
        WithCount(m_lang.GetText(missed == 1 ? LangKey::lbl_missed_calls_single : LangKey::lbl_missed_calls), missed));
    LayOut(missed > 0);
}

void TOverviewPage::ShowOnlineCount()
{
    ShowContactCount(fr_ol_lbl, m_source.OnlineContactCount(), LangKey::lbl_friends_ol_single, LangKey::lbl_friends_ol);
}

void TOverviewPage::ShowPendingCount()
{
    ShowContactCount(fr_auth_lbl, m_source.PendingRequestCount(), LangKey::lbl_user_req_single, LangKey::lbl_user_req);
}

void TOverviewPage::ShowContactCount(QLabel *label, int n, std::string_view single, std::string_view many)
{
    // Without a contact list the line keeps what it had.
    if (n < 0)
        return;
    label->setText(WithCount(m_lang.GetText(n == 1 ? single : many), n));
    // Every Show method passes the current missed count to LayOut, so refreshing another line does
    // not hide a visible missed-call row.
    LayOut(m_source.UnseenMissedCalls() > 0);
}

void TOverviewPage::ShowAccount()
{
    const QString html = m_source.AccountLineHtml();
    if (html.isEmpty()) {
        // An empty account line clears the label without calling LayOut, so the row keeps its
        // visibility until the next LayOut.
        lbl_accInfo->clear();
        return;
    }
    lbl_accInfo->setText(html);
    LayOut(m_source.UnseenMissedCalls() > 0);
}

void TOverviewPage::ShowVoiceMail()
{
    // Voice mail switched off says so, whatever count was shown while it was on.
    if (m_source.VoiceMailInactive())
        lbl_new_wm->setText(m_lang.GetText(LangKey::lbl_vm_inactive));
    else if (m_voiceMailCount >= 0)
        ShowVoiceMailCount();
    else
        lbl_new_wm->setText(m_lang.GetText(LangKey::lbl_new_vm_init));
    LayOut(m_source.UnseenMissedCalls() > 0);
}

void TOverviewPage::ShowVoiceMailCount()
{
    lbl_new_wm->setText(WithCount(
        m_lang.GetText(m_voiceMailCount == 1 ? LangKey::lbl_new_vm_single : LangKey::lbl_new_vm), m_voiceMailCount));
}

void TOverviewPage::RefreshTexts()
{
    ShowMissedCalls();
    // A count line that no count has reached yet stays empty in the new language too.
    if (!fr_ol_lbl->text().isEmpty())
        ShowOnlineCount();
    if (!fr_auth_lbl->text().isEmpty())
        ShowPendingCount();
    ShowAccount();
    ShowVoiceMail();
}

void TOverviewPage::HideMissedCalls() { LayOut(false); }

void TOverviewPage::Clear()
{
    // Only the texts go; visibility changes at the next LayOut.
    for (const auto &[image, label] : m_lines)
        label->clear();
}

void TOverviewPage::SetVoiceMailCount(int count)
{
    // Negative reports clamp to 0. From -1, a report of 0 does not blink; a report of 2 blinks (2
    // > 0); a following 1 does not.
    const int n = std::max(count, 0);
    // Only more unread messages than before are news; the first report of none is not.
    if (n > std::max(m_voiceMailCount, 0))
        SetBlink(true);
    m_voiceMailCount = n;
    // A count the server reports is shown as it comes.
    ShowVoiceMailCount();
    LayOut(m_source.UnseenMissedCalls() > 0);
}

void TOverviewPage::VoiceMailReported(int count)
{
    // The notice fires on every report with unread messages, even when the count is unchanged; the
    // blink fires only when it rises.
    SetVoiceMailCount(count);
    // Every report of unread messages raises the notice again.
    if (m_voiceMailCount > 0)
        m_notices.VoiceMailWaiting(m_voiceMailCount);
}

// -1 makes ShowVoiceMail show the initial text, and the next report above 0 blinks.
void TOverviewPage::ResetVoiceMail() { m_voiceMailCount = -1; }

void TOverviewPage::SetBlink(bool on)
{
    if (on) {
        // While the overview is in view, a request to blink neither sets m_blink nor starts the
        // timer.
        if (m_source.OverviewInView())
            return;
        m_blink = true;
        m_blinkTimer->start();
        return;
    }
    // Ending the blink emits unlit, so the tab gets its own picture back even mid-blink.
    m_blinkTimer->stop();
    m_blink = false;
    m_blinkLit = false;
    emit tabIconLit(false);
}

// This starts the timer even without a blink; BlinkTick then only emits unlit.
void TOverviewPage::ResumeBlink() { m_blinkTimer->start(); }

void TOverviewPage::PauseBlink() { m_blinkTimer->stop(); }

void TOverviewPage::BlinkTick()
{
    // The tab's picture alternates while there is something new to see.
    m_blinkLit = m_blink && !m_blinkLit;
    // While m_blink is false every tick yields false, so the picture stays unlit.
    emit tabIconLit(m_blinkLit);
}

void TOverviewPage::LayOut(bool showMissedCalls)
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto [image, label] = m_lines[i];
        // Row 0 ignores its text: LayOut(false) hides the missed-call row even when it holds a
        // count.
        const bool visible = i == 0 ? showMissedCalls : !label->text().isEmpty();
        image->setVisible(visible);
        label->setVisible(visible);
    }
}
