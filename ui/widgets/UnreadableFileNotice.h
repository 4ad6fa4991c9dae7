#pragma once
// Telling the user that one of the program's own stored files (the phone log, the news
// store, the voice-mail index) could not be read, which file it was, and what became of
// it: kept aside whole under another name, or left as it was and no longer written.

#include "platform/FileIo.h"

#include <QString>

class PromptService;
class QWidget;
class TLangMod;

// The box's text in the active language.
QString UnreadableFileText(const TLangMod &lang, const platform::UnreadableFile &file);

// Shows it without holding anything up: the file is found by a login or by a window
// opening, not in answer to a question.
void ShowUnreadableFile(PromptService &prompt, QWidget *parent, const TLangMod &lang, const QString &title,
                        const platform::UnreadableFile &file);
