// The notice of a stored file that could not be read; see UnreadableFileNotice.h.
#include "ui/widgets/UnreadableFileNotice.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/widgets/PromptService.h"

QString UnreadableFileText(const TLangMod &lang, const platform::UnreadableFile &file)
{
    QString text =
        lang.GetText(file.leftInPlace() ? LangKey::info_file_unreadable_left : LangKey::info_file_unreadable_kept);
    // Paths are the file system's bytes (UTF-8); the reason is the system's own text.
    text = ReplacePlaceholder(text, QStringLiteral("[FILENAME]"), QString::fromStdString(file.path));
    text = ReplacePlaceholder(text, QStringLiteral("[MESSAGE]"), QString::fromLocal8Bit(file.reason.c_str()));
    text = ReplacePlaceholder(text, QStringLiteral("[KEPT]"), QString::fromStdString(file.keptAs));
    return BoxText(text);
}

void ShowUnreadableFile(PromptService &prompt, QWidget *parent, const TLangMod &lang, const QString &title,
                        const platform::UnreadableFile &file)
{
    prompt.show(parent, PromptService::Kind::Warning, title, UnreadableFileText(lang, file),
                PromptService::Buttons::Ok);
}
