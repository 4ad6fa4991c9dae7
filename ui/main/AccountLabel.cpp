// The overview's account line; see AccountLabel.h.
#include "ui/main/AccountLabel.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/dialogs/dlg_CForward.h"

namespace {

// Server text is read as Latin-1, one character per byte, and then escaped, so a "<" or "&" in a
// number or forwarding target shows as text and never becomes markup.
QString escaped(const std::string &text) { return QString::fromLatin1(text).toHtmlEscaped(); }

} // namespace

QString AccountLabelHtml(const AccountLabelData &data, const TLangMod &lang)
{
    // Either condition returns an empty label before any language text is looked up.
    if (data.zid == 0 || !data.valid)
        return {};
    const QString br = QStringLiteral("<br>");
    // The balance is already a QString, so it is only escaped, not converted.
    const QString balance = data.balanceText.toHtmlEscaped();
    // Built before the switch because states 5 and 100 both end with this line; state 0 and
    // unknown states never use it.
    const QString prepaid =
        ReplacePlaceholder(lang.GetText(LangKey::lbl_acc_prepaid), QStringLiteral("[BALANCE]"), balance);
    switch (data.state) {
    case 0: return lang.GetText(LangKey::lbl_acc_pending);
    case 5: return lang.GetText(LangKey::lbl_acc_nonum) + br + br + prepaid;
    case 100: {
        QString html =
            ReplacePlaceholder(lang.GetText(LangKey::lbl_acc_number), QStringLiteral("[NUMBER]"), escaped(data.number));
        // One non-empty forwarding target is enough to show the forwarding text; the delay alone
        // never counts.
        const bool anyForward =
            !data.forwardIm.empty() || !data.forwardBs.empty() || !data.forwardNa.empty() || !data.forwardMd.empty();
        if (anyForward) {
            const CallForwardRules rules{escaped(data.forwardIm), escaped(data.forwardBs), escaped(data.forwardNa),
                                         escaped(data.forwardMd), data.forwardDelay};
            html += ReplacePlaceholder(lang.GetText(LangKey::lbl_acc_forward), QStringLiteral("[TEXT]"),
                                       CallForwardRulesText(lang, rules));
        } else {
            html += lang.GetText(LangKey::lbl_acc_no_forward);
        }
        // The number and the forwarding text run on with no break between them; one br separates
        // them from the prepaid line, where state 5 puts two.
        return html + br + prepaid;
    }
    default: return {};
    }
}
