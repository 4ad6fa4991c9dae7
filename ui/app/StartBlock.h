#pragma once
// The client's start: the application object, the single-instance guard, the checks of
// the translation pack and the branding archive, the desktop's link and vCard handlers,
// the language module and the main window, the main loop, and the release of the
// instance lock at the end.

#include "ui/main/CmdOptions.h"

#include <QString>

#include <string>

class PromptService;
class QApplication;
class QObject;
class TLangMod;
class TMainForm;

inline constexpr const char *kLangPackName = "lang_pack.sib";
inline constexpr const char *kResourceFileName = "resdata.zlr";

// The text of the error that ends the start when a file is missing from the program
// folder (given with a trailing "/"); empty when both are there. The translation pack is
// read into lang on the way: one that cannot be read whole (unreadable, cut short,
// overwritten) counts as missing, since the window would show empty labels.
QString MissingProgramFileText(const std::string &programDir, TLangMod &lang);
// Shows that error and returns false when a file is missing.
bool CheckProgramFiles(const std::string &programDir, TLangMod &lang, PromptService &prompt);

// Shows the main window as the start asked: normally, or for a silent start ("SILENT" or
// MODE=SILENT) out of sight in the tray, or minimised where the desktop has no tray, so
// that it stays reachable.
void ShowMainAtStart(TMainForm &form, const TStartWords &words);

// Tool tips with a thin etched frame, as the client's hint windows have; the filter that
// gives it (the application owns it).
QObject *InstallTipFrame(QApplication &app);

// The whole client; the process's exit code.
int RunClient(int argc, char **argv);
