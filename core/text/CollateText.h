#pragma once
// The order in which lists of names are shown to the user: the alphabet of the language
// of the moment (Qt's default locale, which a language switch sets), without regard to
// letter case. "Åsa" comes after "Zoe" in Swedish and next to "Anna" in English. Every
// sorted list of names (the phonebook, its printable page, the dialogs' lists) uses it,
// so they never disagree.

#include <QString>

// Negative, zero or positive as a sorts before, with or after b. Main thread only.
int CollateText(const QString &a, const QString &b);
