// The overview's account line; see AccountLabel.h.
#include "ui/main/AccountLabel.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"

namespace {

QString escaped(const std::string &text) { return QString::fromLatin1(text).toHtmlEscaped(); }

} // namespace

QString AccountLabelHtml(const AccountLabelData &data, const TLangMod &lang)
{
    if (data.zid == 0 || !data.valid)
        return {};
    const QString br = QStringLiteral("<br>");
    const QString balance = data.balanceText.toHtmlEscaped();
    const QString prepaid =
        ReplacePlaceholder(lang.GetText(LangKey::lbl_acc_prepaid), QStringLiteral("[BALANCE]"), balance);
    switch (data.state) {
    case 0: return lang.GetText(LangKey::lbl_acc_pending);
    case 5: return lang.GetText(LangKey::lbl_acc_nonum) + br + br + prepaid;
    case 100: {
        QString html =
            ReplacePlaceholder(lang.GetText(LangKey::lbl_acc_number), QStringLiteral("[NUMBER]"), escaped(data.number));
        const bool anyForward =
            !data.forwardIm.empty() || !data.forwardBs.empty() || !data.forwardNa.empty() || !data.forwardMd.empty();
        if (anyForward) {
            QString forward = lang.GetText(LangKey::lbl_acc_forward);
            forward = ReplacePlaceholder(forward, QStringLiteral("[NR_IM]"), escaped(data.forwardIm));
            forward = ReplacePlaceholder(forward, QStringLiteral("[NR_BS]"), escaped(data.forwardBs));
            forward = ReplacePlaceholder(forward, QStringLiteral("[NR_NA]"), escaped(data.forwardNa));
            forward = ReplacePlaceholder(forward, QStringLiteral("[DELAY_NA]"), QString::number(data.forwardDelay));
            forward = ReplacePlaceholder(forward, QStringLiteral("[NR_MD]"), escaped(data.forwardMd));
            html += forward;
        } else {
            html += lang.GetText(LangKey::lbl_acc_no_forward);
        }
        return html + br + prepaid;
    }
    default: return {};
    }
}
