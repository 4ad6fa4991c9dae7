#pragma once
// The main window's own captions (menus, tool bars, buttons) in both languages the
// client offers. Texts that change with the program's state come from the translation
// pack instead (LangKeys.h).

#include <QString>

#include <span>
#include <string_view>

class QObject;

struct TFormText {
    const char *name; // object name of the control
    const char *english;
    const char *swedish;
};

std::span<const TFormText> MainFormTexts();
// The caption of a control in a language (1 English, 2 Swedish); empty for an unknown name.
QString MainFormText(std::string_view name, int language);
// Gives every control below root that the table names its caption in language.
void ApplyFormTexts(QObject *root, int language);
