// The pure rules of call control and call media; see CallRules.h.
#include "ui/calls/CallRules.h"

#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"

#include <cctype>
#include <exception>
#include <string>

// Blanks and dashes are removed before the checks, so "**21" and "** 2-1" both pass, while "**"
// and "**2" fail on length and "**2a" fails on the digit check.
bool IsStarCode(std::string_view text)
{
    const std::string code = RemoveSpacesAndDashes(text);
    if (code.size() <= 3 || code.compare(0, 2, "**") != 0)
        return false;
    for (size_t i = 2; i < code.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

bool IsMediaPort(std::string_view text)
{
    // Five digits at most keep the running value inside an int; leading zeros are accepted
    // ("00080" gives 80), while "0" and "65536" fail the range check.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::string DisplayNumber(std::string_view number, const DialRules &rules)
{
    // With an origin of "+46" and a national prefix of "0", "+4687" leaves "87" and becomes "087".
    // An origin that is empty, not shorter than the number, or not its start leaves the number
    // unchanged.
    if (rules.origin.empty() || rules.origin.size() >= number.size()
        || number.substr(0, rules.origin.size()) != rules.origin)
        return std::string(number);
    const std::string_view rest = number.substr(rules.origin.size());
    // A rest that already starts with the national prefix is shown as it is, so the prefix is
    // never doubled.
    if (rest.substr(0, rules.ndd.size()) == rules.ndd)
        return std::string(rest);
    return rules.ndd + std::string(rest);
}

QString CallerText(const std::string &remoteNumber, const DialRules &rules, bool matchNames,
                   const std::function<QString(const std::string &)> &nameForNumber, const QString &unknownCaller)
{
    if (remoteNumber.empty())
        return unknownCaller;
    // The phonebook matches its numbers in the "+" form the call keeps (the phone log
    // names its calls by it too); the national form shown is no key to a domestic entry.
    if (matchNames && nameForNumber) {
        const QString name = nameForNumber(remoteNumber);
        // The name callback gives the number back when it knows no name, so a name equal to the
        // number counts as none.
        if (!name.isEmpty() && name != QString::fromLatin1(remoteNumber))
            return name;
    }
    const std::string shown = DisplayNumber(remoteNumber, rules);
    return QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString UserPartyText(int32_t uid, const std::string &userName)
{
    const QString name = AnsiToQString(userName);
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(uid).arg(name.toHtmlEscaped());
}

int CodecPriority(int prefCodec)
{
    // Setting 1 gives 120 and setting 2 gives 110; any other value, including unknown ones, gives
    // 100.
    switch (prefCodec) {
    case 1: return 120;
    case 2: return 110;
    default: return 100;
    }
}

// Only setting 2 keeps 2; 0, 1 and every other value give 1.
int PreferredCodecChoice(int prefCodec) { return prefCodec == 2 ? 2 : 1; }

CallCodecWiring WireCodecChoice(bool lowBandwidth, bool speex)
{
    // Low bandwidth together with speex leaves the wiring as it is; otherwise low bandwidth wires
    // iLBC and anything else wires A-law.
    if (lowBandwidth && speex)
        return CallCodecWiring::Unchanged;
    return lowBandwidth ? CallCodecWiring::Ilbc : CallCodecWiring::ALaw;
}

int DtmfForKey(int key)
{
    if (key >= 0 && key <= 9)
        return key;
    if (key == kKeyStar)
        return 10;
    if (key == kKeyHash)
        return 11;
    return -1;
}

char DialCharForKey(int key)
{
    if (key >= 0 && key <= 9)
        return static_cast<char>('0' + key);
    if (key == kKeyStar)
        return '*';
    if (key == kKeyHash)
        return '#';
    return 0;
}

int32_t CallRefNumber(const std::string &text)
{
    try {
        size_t used = 0;
        // The whole text must be used, so "12x" gives 0; an empty or non-numeric text throws
        // invalid_argument and a value beyond long long throws out_of_range, and both are caught
        // and give 0.
        const long long value = std::stoll(text, &used);
        return used == text.size() ? static_cast<int32_t>(value) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}
