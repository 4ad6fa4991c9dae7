// Desktop opener and program starter; see Shell.h.
#include "platform/Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

namespace platform {

namespace {

QString pathText(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Looked up on every call, so a changed PATH (tests put a fake opener first) counts.
bool runDetached(const QString &program, const QStringList &arguments, const QString &workingDir = {})
{
    // A name with a slash is used as the path it is; a bare name is searched in PATH, and when
    // nothing is found the call returns false without trying to start anything.
    const QString executable = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        return false;
    // startDetached runs the program with no shell in between, so each list entry reaches it as
    // exactly one argument; the result is true only when the process started.
    return QProcess::startDetached(executable, arguments, workingDir);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isOpenableLink(std::string_view url, bool allowMailto, bool allowFtp)
{
    // One control byte anywhere, such as a newline, a tab or DEL, refuses the whole link.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    if (startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://")
        || (allowFtp && startsWithNoCase(url, "ftp://"))) {
        const QUrl parsed(QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size())), QUrl::TolerantMode);
        return parsed.isValid() && !parsed.host().isEmpty();
    }
    // The link must have at least one character after the seven of "mailto:", so "mailto:" alone
    // is refused; nothing further is parsed.
    return allowMailto && startsWithNoCase(url, "mailto:") && url.size() > 7;
}

bool openLink(const std::string &url, bool allowMailto, bool allowFtp)
{
    if (!isOpenableLink(url, allowMailto, allowFtp))
        return false;
    return runDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(url)});
}

bool openLocalPath(const std::string &path)
{
    struct stat st;
    // stat proves the path exists before xdg-open is started; an empty or missing path returns
    // false and starts nothing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    // Absolute, so a name starting with "-" can never read as an option of the opener.
    return runDetached(QStringLiteral("xdg-open"), {QFileInfo(pathText(path)).absoluteFilePath()});
}

bool startProgram(const std::string &path, const std::vector<std::string> &arguments, const std::string &workingFolder)
{
    const QFileInfo program(pathText(path));
    if (!program.isFile() || !program.isExecutable())
        return false;
    QStringList list;
    for (const std::string &argument : arguments)
        list << QString::fromLocal8Bit(argument);
    // An absolute program path makes runDetached skip the PATH search. When workingFolder is
    // empty, the program's own folder is used instead.
    return runDetached(program.absoluteFilePath(), list,
                       workingFolder.empty() ? program.absolutePath() : pathText(workingFolder));
}

namespace {

// The desktop's sound settings programs, the first installed one wins.
const QStringList *installedSoundSettings()
{
    // Each entry is the program followed by the arguments that bring up its sound page; the order
    // of the entries sets the preference.
    static const QStringList kCandidates[] = {
        {QStringLiteral("pavucontrol")},
        {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
        {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
    };
    // PATH is searched on every call, so installing or removing a mixer changes the answer without
    // a restart. The returned pointer points into the static array and stays valid.
    for (const QStringList &candidate : kCandidates)
        if (!QStandardPaths::findExecutable(candidate.front()).isEmpty())
            return &candidate;
    return nullptr;
}

} // namespace

bool soundSettingsInstalled() { return installedSoundSettings() != nullptr; }

bool openSoundSettings()
{
    const QStringList *candidate = installedSoundSettings();
    // front() is the program and mid(1) holds the rest: gnome-control-center gets "sound", and
    // pavucontrol gets no argument.
    return candidate && runDetached(candidate->front(), candidate->mid(1));
}

} // namespace platform
