// Start words and command-line options; see CmdOptions.h.
#include "ui/main/CmdOptions.h"

#include "core/runtime/SysUtils.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"

#include <QString>

#include <string_view>

namespace {

// What the desktop passes is the locale's text (UTF-8); the protocol wants the code page's.
std::string toAnsi(const std::string &argument)
{
    return QStringToAnsi(QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size())));
}

} // namespace

TStartWords ScanStartWords(const std::vector<std::string> &arguments)
{
    TStartWords words;
    for (const std::string &argument : arguments) {
        if (argument == "ALLOW_MULTI")
            words.allowMulti = true;
        else if (argument == "SILENT")
            words.silent = true;
    }
    return words;
}

TCmdOptions ParseCommandLine(const std::vector<std::string> &commandLine)
{
    TCmdOptions result;
    result.options = std::make_unique<TObjEvent>(-1);
    const std::string program = commandLine.empty() ? std::string() : commandLine.front();
    for (const std::string &raw : commandLine) {
        if (raw == program)
            continue;
        const size_t equals = raw.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = AnsiUpperCase(toAnsi(raw.substr(0, equals)));
        const std::string value = toAnsi(raw.substr(equals + 1));
        if (name.size() < 3 || name.compare(0, 2, "--") != 0 || value.empty())
            continue;
        // Kept as a tag, never written as XML: a value may hold "<" or "&".
        result.options->AddTag(name.substr(2), value);
    }

    const TObjEvent &options = *result.options;
    const std::string port = options.GetStr("PORT");
    // A number too long for a port is as useless as one with a letter in it.
    if (!port.empty() && port.size() <= 5 && IsDigits(port) && std::stoi(port) <= 65535)
        result.port = std::stoi(port);
    result.host = options.GetStr("HOST");
    result.hidden = AnsiUpperCase(options.GetStr("MODE")) == "SILENT";
    result.user = options.GetStr("USER");
    result.password = options.GetStr("PASSWORD");
    return result;
}

THandOverRequest ReadHandOver(const std::vector<std::string> &commandLine)
{
    THandOverRequest request;
    if (commandLine.empty())
        return request;
    const std::vector<std::string> arguments(commandLine.begin() + 1, commandLine.end());
    request.silent = ScanStartWords(arguments).silent || ParseCommandLine(commandLine).hidden;
    for (const std::string &argument : arguments) {
        if (argument.rfind("--", 0) == 0 || argument == "SILENT" || argument == "ALLOW_MULTI")
            continue;
        request.argument = argument;
        break;
    }
    return request;
}
