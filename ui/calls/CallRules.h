#pragma once
// The pure rules of call control and call media: which dial texts are star codes, how a
// stored "+" number is shown, the party texts of the phone tab, the codec priorities the
// media link announces, which encoder and decoder a negotiated codec wires, and how a
// dial-pad key becomes a DTMF digit, a dial-box character and a key sound.

#include "core/text/DialRules.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// After removing blanks and "-": longer than 3 characters, "**" first, digits only after.
bool IsStarCode(std::string_view text);
// The call reference (or another decimal text) as a number; 0 when it is not one whole.
int32_t CallRefNumber(const std::string &text);
// A number in "+" form with the home origin shown in the national form ("+4687" -> "087").
std::string DisplayNumber(std::string_view number, const DialRules &rules);

// The caller of a number call: the unknown-caller text for an empty number, else the
// number as shown, or the phonebook's name for it when names are matched. nameForNumber
// is asked with the "+" form and gives the number back (or nothing) when it knows none.
QString CallerText(const std::string &remoteNumber, const DialRules &rules, bool matchNames,
                   const std::function<QString(const std::string &)> &nameForNumber, const QString &unknownCaller);
// The party of a user call: a link whose target is the UID, the escaped user name its text.
QString UserPartyText(int32_t uid, const std::string &userName);

// A media server's port as the server names it: a decimal 1 to 65535, nothing else.
bool IsMediaPort(std::string_view text);

// The link's client priority and preferred codec from the "PREFCODEC" setting.
int CodecPriority(int prefCodec);
int PreferredCodecChoice(int prefCodec);

// What a negotiated codec changes in the wiring.
enum class CallCodecWiring { Unchanged, Ilbc, ALaw };
CallCodecWiring WireCodecChoice(bool lowBandwidth, bool speex);

// Dial-pad keys are 0..9, 100 ("*") and 101 ("#"); 102 answers and 103 hangs up.
inline constexpr int kKeyStar = 100;
inline constexpr int kKeyHash = 101;
// The DTMF digit the link sends (0..11), -1 for a key that is none.
int DtmfForKey(int key);
// The character the key appends to the dial box, 0 for none.
char DialCharForKey(int key);
