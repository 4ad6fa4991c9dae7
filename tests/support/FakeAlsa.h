#pragma once
// A sound system for tests in libasound's place (platform::setAlsaApi): the sound cards
// with their simple-mixer elements, further mixer devices by name ("default", a sound
// server's), the PCMs ALSA lists, and which PCMs are held by another program. The test
// changes them at will between calls, as plugging a card in or out does. Only the calls
// the card list, the PCM list and the mixers make are there: PCM input and output is not
// (give the window a fake wave backend). One at a time, on the thread that uses ALSA.
//
//   FakeAlsa alsa;                                           // in place until it goes
//   alsa.plug(0, "Intel", "HDA Intel PCH", {FakeAlsa::master(), FakeAlsa::capture("Mic")});
//   alsa.mixers["default"] = alsa.cards[0].elements;
//   AlsaMixer mixer;                                         // lists "default", "HDA Intel PCH"
//   alsa.unplug(0);
//   mixer.rescan();                                          // "default" alone

#include "platform/audio/AlsaLibrary.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class FakeAlsa {
public:
    struct Element {
        std::string name;
        bool playbackVolume = false;
        bool playbackSwitch = false;
        bool captureVolume = false;
        bool captureSwitch = false;
        long volume = 50; // on a range of 0 to 100
        bool switchedOn = true;
    };
    struct Card {
        std::string id; // as the PCM names carry it ("CARD=<id>")
        std::string name;
        std::vector<Element> elements;
    };
    struct Pcm {
        std::string name;
        std::string ioid; // "Input", "Output" or empty for both
    };

    // An element with a playback volume and switch; one with a capture volume and switch.
    static Element playback(const std::string &name);
    static Element capture(const std::string &name);
    static Element master() { return playback("Master"); }

    FakeAlsa();
    ~FakeAlsa();
    FakeAlsa(const FakeAlsa &) = delete;
    FakeAlsa &operator=(const FakeAlsa &) = delete;

    // A card and the PCM ALSA lists for it ("sysdefault:CARD=<id>"), after the others.
    void plug(int number, const std::string &id, const std::string &name, std::vector<Element> elements);
    // The card and its PCM go.
    void unplug(int number);

    std::map<int, Card> cards;
    // Mixers attached by a name other than "hw:N".
    std::map<std::string, std::vector<Element>> mixers;
    // As snd_device_name_hint lists them.
    std::vector<Pcm> pcms;
    // PCMs that do not open.
    std::set<std::string> held;

private:
    platform::AlsaApi m_api;
};
