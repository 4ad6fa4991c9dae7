// Builds the translation pack "lang_pack.sib" from the sources in assets/lang/:
//   langpack <pack> <source>...
// Every source must read cleanly, and the pack must hold every key the client looks up
// in ENGLISH (1) and SWEDISH (2) with the placeholders its callers fill; else no pack.

#include "core/brand/LangPack.h"
#include "core/brand/LangKeys.h"
#include "platform/FileIo.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: langpack <pack> <source>...\n");
        return 2;
    }
    LangPack pack;
    QStringList problems;
    for (int i = 2; i < argc; ++i) {
        const std::optional<std::string> bytes = platform::readFile(argv[i], kMaxLangPackBytes);
        if (!bytes) {
            problems.append(QStringLiteral("%1: cannot be read").arg(QString::fromLocal8Bit(argv[i])));
            continue;
        }
        LangPack source;
        source.parse(*bytes, QString::fromLocal8Bit(argv[i]), true, &problems);
        pack.merge(source, &problems);
    }
    const int languages[] = {1, 2};
    problems += CheckLangPack(pack, LangKeyTable(), languages);
    for (const QString &problem : problems)
        std::fprintf(stderr, "langpack: %s\n", qPrintable(problem));
    if (!problems.isEmpty())
        return 1;

    std::string error;
    if (!platform::writeFileAtomically(argv[1], pack.toPackText(), 0644, &error)) {
        std::fprintf(stderr, "langpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
