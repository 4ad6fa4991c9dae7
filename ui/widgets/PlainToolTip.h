#pragma once
// PlainToolTip(text): a tool-tip that shows text as it stands. Qt takes a tip that looks
// like markup for rich text, so a feed's or an ad's title such as "<b>Sale</b>" would lose
// its brackets; the text goes in escaped, inside rich text of its own. An empty text gives
// no tip at all.

#include <QString>

inline QString PlainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}
