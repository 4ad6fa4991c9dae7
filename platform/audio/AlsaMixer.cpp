// ALSA's simple mixer behind the MixerBackend interface.
#include "platform/audio/AlsaMixer.h"

#include "platform/audio/AlsaAudio.h"
#include "platform/audio/AlsaLibrary.h"

#include <algorithm>
#include <alloca.h>
#include <cstring>
#include <utility>

using platform::alsa;

namespace {
// The kind is the low part of every control id, id = element index x 4 + kind: control 9 is
// element 2 (9 / 4) with kind 1, its playback switch.
enum AlsaMixerKind { kPlaybackVolume = 0, kPlaybackSwitch = 1, kCaptureVolume = 2, kCaptureSwitch = 3 };

// The sound servers' PCMs, with the names their ALSA plug-ins describe them by.
constexpr std::pair<const char *, const char *> kAlsaSoundServers[] = {
    {"pipewire", "PipeWire Sound Server"},
    {"pulse", "PulseAudio Sound Server"},
};
} // namespace

// Named, not anonymous: AlsaMixerState, declared in the header, holds a list of them.
struct AlsaMixerCard {
    // Passed to snd_mixer_attach when the mixer opens; for a card it is also the name snd_ctl_open
    // takes in rescan.
    std::string device; // the mixer: "default", a sound server's, or "hw:N"
    std::string name;
    // Empty for "default" and the sound servers, and for a card whose control info could not be
    // read; waveDeviceOf then finds no wave device for it.
    std::string id;  // the card's id, as the PCM hints name it ("CARD=<id>")
    // Non-empty only for a sound server's entry; it allows open's fallback to "default" and makes
    // waveDeviceOf look the PCM up by exact name.
    std::string pcm; // a sound server's PCM, listed by that exact name
};

// cards is indexed like mixerCount and mixerName; open is an index into cards or -1; elements
// holds the open mixer's active elements, whose positions make the control ids; changed queues ids
// from the element callback until takeChangedControls hands them over.
struct AlsaMixerState {
    std::vector<AlsaMixerCard> cards;
    snd_mixer_t *handle = nullptr;
    int open = -1;
    std::vector<snd_mixer_elem_t *> elements;
    std::vector<int> changed;

    // The card list survives; after close every control id maps to null in element(), so stale ids
    // read and write nothing.
    void close()
    {
        if (handle)
            alsa().snd_mixer_close(handle);
        handle = nullptr;
        open = -1;
        elements.clear();
        changed.clear();
    }
    // Control 13 gives element 3; a negative id or one past the list gives null, which every
    // reader and writer checks first.
    snd_mixer_elem_t *element(int control) const
    {
        const int index = control / 4;
        return control >= 0 && index < static_cast<int>(elements.size()) ? elements[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
};

namespace {
// Registered in open on each active element with the state as its private pointer. A value change
// queues all four ids of the element, whether or not it has each kind: element 1 queues 4, 5, 6
// and 7. It returns 0 in every case.
int AlsaMixerElementChanged(snd_mixer_elem_t *elem, unsigned int mask)
{
    auto *state = static_cast<AlsaMixerState *>(alsa().snd_mixer_elem_get_callback_private(elem));
    // ALSA's remove mask has every bit set, so it also passes the value-bit test and must be
    // excluded by equality first.
    if (!state || mask == SND_CTL_EVENT_MASK_REMOVE || !(mask & SND_CTL_EVENT_MASK_VALUE))
        return 0;
    for (size_t i = 0; i < state->elements.size(); ++i)
        if (state->elements[i] == elem)
            for (int kind = 0; kind < 4; ++kind)
                state->changed.push_back(static_cast<int>(i) * 4 + kind);
    return 0;
}

// Any kind other than 0 to 2 is treated as the capture switch, so callers that accept only some
// kinds check the kind themselves.
bool AlsaMixerHas(snd_mixer_elem_t *e, int kind)
{
    switch (kind) {
    case kPlaybackVolume: return alsa().snd_mixer_selem_has_playback_volume(e);
    case kPlaybackSwitch: return alsa().snd_mixer_selem_has_playback_switch(e);
    case kCaptureVolume: return alsa().snd_mixer_selem_has_capture_volume(e);
    default: return alsa().snd_mixer_selem_has_capture_switch(e);
    }
}
} // namespace

AlsaMixer::AlsaMixer() : m_state(std::make_unique<AlsaMixerState>()) { rescan(); }

void AlsaMixer::rescan()
{
    std::vector<AlsaMixerCard> cards;
    // "default" is always entry 0; waveDeviceOf relies on this to map index 0 to the default wave
    // device (-1).
    cards.push_back({"default", "default", "", ""});
    // Without the library only the default mixer is listed, and it does not open.
    if (alsa().ok) {
        // A desktop's sound server holds the cards while it plays; its own PCM is the
        // device that always opens, so it comes before them.
        const auto playback = AlsaAudio::deviceNames(WaveDirection::Playback);
        const auto capture = AlsaAudio::deviceNames(WaveDirection::Capture);
        const auto listed = [](const std::vector<std::string> &names, const std::string &name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        // A sound server joins the list only while ALSA lists its PCM in at least one direction.
        for (const auto &[pcm, name] : kAlsaSoundServers)
            if (listed(playback, pcm) || listed(capture, pcm))
                cards.push_back({pcm, name, "", pcm});
        int card = -1;
        // Starting from -1 yields the first card; the loop ends when the library reports -1 after
        // the last card, or on an error.
        while (alsa().snd_card_next(&card) == 0 && card >= 0) {
            AlsaMixerCard entry;
            entry.device = "hw:" + std::to_string(card);
            char *name = nullptr;
            if (alsa().snd_card_get_name(card, &name) == 0 && name)
                entry.name = name;
            // The library allocates the name for the caller; free also accepts the null left by a
            // failed call.
            free(name);
            snd_ctl_t *ctl = nullptr;
            if (alsa().snd_ctl_open(&ctl, entry.device.c_str(), 0) == 0) {
                snd_ctl_card_info_t *info = nullptr;
                // The info struct is opaque, so the library supplies its size; the stack space
                // lasts until rescan returns.
                info = static_cast<snd_ctl_card_info_t *>(alloca(alsa().snd_ctl_card_info_sizeof()));
                std::memset(info, 0, alsa().snd_ctl_card_info_sizeof());
                if (alsa().snd_ctl_card_info(ctl, info) == 0)
                    entry.id = alsa().snd_ctl_card_info_get_id(info);
                alsa().snd_ctl_close(ctl);
            }
            if (entry.name.empty())
                entry.name = entry.device;
            cards.push_back(entry);
        }
    }
    // The open mixer stays open at its new place; one whose card is gone is closed (a new
    // card may have its number now).
    int open = -1;
    // A match needs the same device, id and pcm, so a "hw:1" now held by a card with another id
    // counts as gone. Example: the open mixer was entry 2, "hw:0"; a sound server now listed ahead
    // of the cards moves it to entry 3, and open becomes 3.
    if (m_state->open >= 0) {
        // Read from the old list, which must still be in place; it is replaced only after the
        // search.
        const AlsaMixerCard &was = m_state->cards[static_cast<size_t>(m_state->open)];
        for (size_t i = 0; i < cards.size() && open < 0; ++i)
            if (cards[i].device == was.device && cards[i].id == was.id && cards[i].pcm == was.pcm)
                open = static_cast<int>(i);
        if (open < 0)
            m_state->close();
    }
    // When the mixer was closed above, close() already set open to -1, so only a found mixer needs
    // its index moved.
    m_state->cards = std::move(cards);
    if (open >= 0)
        m_state->open = open;
}

AlsaMixer::~AlsaMixer() { m_state->close(); }

int AlsaMixer::mixerCount() { return static_cast<int>(m_state->cards.size()); }

std::string AlsaMixer::mixerName(int index)
{
    return index >= 0 && index < mixerCount() ? m_state->cards[static_cast<size_t>(index)].name : std::string();
}

int AlsaMixer::openIndex() const { return m_state->open; }

bool AlsaMixer::open(int index)
{
    // Closing first means a failed open leaves no mixer open and no stale element ids.
    m_state->close();
    if (index < 0 || index >= mixerCount() || !alsa().ok)
        return false;
    const AlsaMixerCard &card = m_state->cards[static_cast<size_t>(index)];
    // A sound server without a mixer of its own name is reached through "default".
    const auto attach = [](const std::string &device) -> snd_mixer_t * {
        snd_mixer_t *handle = nullptr;
        if (alsa().snd_mixer_open(&handle, 0) < 0)
            return nullptr;
        if (alsa().snd_mixer_attach(handle, device.c_str()) < 0
            || alsa().snd_mixer_selem_register(handle, nullptr, nullptr) < 0 || alsa().snd_mixer_load(handle) < 0) {
            alsa().snd_mixer_close(handle);
            return nullptr;
        }
        return handle;
    };
    snd_mixer_t *handle = attach(card.device);
    // The fallback applies only to sound-server entries; a card that fails to attach stays
    // unopened.
    if (!handle && !card.pcm.empty())
        handle = attach("default");
    if (!handle)
        return false;
    m_state->handle = handle;
    m_state->open = index;
    // Inactive elements get no callback and no id, so ids count only the active elements, in the
    // order the loaded mixer lists them.
    for (auto *e = alsa().snd_mixer_first_elem(handle); e; e = alsa().snd_mixer_elem_next(e)) {
        if (!alsa().snd_mixer_selem_is_active(e))
            continue;
        alsa().snd_mixer_elem_set_callback(e, AlsaMixerElementChanged);
        alsa().snd_mixer_elem_set_callback_private(e, m_state.get());
        m_state->elements.push_back(e);
    }
    return true;
}

// Returns a position in AlsaAudio's device-name list for the direction, or -1 for entry 0.
std::optional<int> AlsaMixer::waveDeviceOf(int index, bool recording)
{
    if (index == 0)
        return -1;
    if (index < 0 || index >= mixerCount())
        return std::nullopt;
    const AlsaMixerCard &card = m_state->cards[static_cast<size_t>(index)];
    const auto names = AlsaAudio::deviceNames(recording ? WaveDirection::Capture : WaveDirection::Playback);
    if (!card.pcm.empty()) {
        const auto at = std::find(names.begin(), names.end(), card.pcm);
        return at == names.end() ? std::nullopt : std::optional<int>(static_cast<int>(at - names.begin()));
    }
    if (card.id.empty())
        return std::nullopt;
    // The match must end at the string's end or a comma, so id "PCH" matches "hw:CARD=PCH,DEV=0"
    // but not "CARD=PCH2"; the first matching name wins.
    const std::string key = "CARD=" + card.id;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto at = names[i].find(key);
        if (at != std::string::npos && (at + key.size() == names[i].size() || names[i][at + key.size()] == ','))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// Each element with a volume or switch of the side's kind becomes one line, with ids base + kind:
// on the playback side element 2 gets volume 8 and mute 9. The element named like the master
// becomes the master; the rest are sources in element order.
std::optional<MixerSide> AlsaMixer::side(bool recording)
{
    if (!m_state->handle)
        return std::nullopt;
    MixerSide side;
    bool found = false;
    const int volume = recording ? kCaptureVolume : kPlaybackVolume;
    const int toggle = recording ? kCaptureSwitch : kPlaybackSwitch;
    const char *masterName = recording ? "Capture" : "Master";
    for (size_t i = 0; i < m_state->elements.size(); ++i) {
        auto *e = m_state->elements[i];
        const int base = static_cast<int>(i) * 4;
        MixerLine line;
        line.name = alsa().snd_mixer_selem_get_name(e);
        line.volumeControl = AlsaMixerHas(e, volume) ? base + volume : -1;
        line.muteControl = AlsaMixerHas(e, toggle) ? base + toggle : -1;
        // An element with no control of this side's kind, such as a playback-only element on the
        // recording side, adds no line.
        if (line.volumeControl < 0 && line.muteControl < 0)
            continue;
        found = true;
        if (line.name == masterName) {
            side.master = line;
            continue;
        }
        // The first source whose front-left capture switch reads on becomes the input; later ones
        // are not looked at.
        if (recording && line.muteControl >= 0 && side.selectedSource < 0) {
            int on = 0;
            if (alsa().snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) == 0 && on)
                side.selectedSource = static_cast<int>(side.sources.size());
        }
        side.sources.push_back(line);
    }
    // No element had a control of this kind, so the side does not exist.
    if (!found)
        return std::nullopt;
    // A master with no sources becomes the side's single line, so callers always get at least one
    // source.
    if (side.sources.empty() && (side.master.volumeControl >= 0 || side.master.muteControl >= 0)) {
        // The master alone: it is the side's one line, and its input while switched on.
        if (recording && side.master.muteControl >= 0) {
            int on = 0;
            auto *e = m_state->element(side.master.muteControl);
            if (alsa().snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) == 0 && on)
                side.selectedSource = 0;
        }
        side.sources.push_back(side.master);
    }
    return side;
}

std::optional<MixerVolume> AlsaMixer::readVolume(int control)
{
    auto *e = m_state->element(control);
    // Only the two volume kinds are accepted; a switch id yields nothing.
    const int kind = control % 4;
    if (!e || (kind != kPlaybackVolume && kind != kCaptureVolume) || !AlsaMixerHas(e, kind))
        return std::nullopt;
    MixerVolume v;
    const bool capture = kind == kCaptureVolume;
    const bool mono = capture ? alsa().snd_mixer_selem_is_capture_mono(e) : alsa().snd_mixer_selem_is_playback_mono(e);
    // A mono element has only the mono channel, so right is read from it instead of front right.
    const auto right = mono ? SND_MIXER_SCHN_MONO : SND_MIXER_SCHN_FRONT_RIGHT;
    // The calls are joined with a bitwise OR, so all three always run and any non-zero (error)
    // result makes rc non-zero.
    const int rc = capture ? alsa().snd_mixer_selem_get_capture_volume_range(e, &v.min, &v.max)
                                 | alsa().snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v.left)
                                 | alsa().snd_mixer_selem_get_capture_volume(e, right, &v.right)
                           : alsa().snd_mixer_selem_get_playback_volume_range(e, &v.min, &v.max)
                                 | alsa().snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v.left)
                                 | alsa().snd_mixer_selem_get_playback_volume(e, right, &v.right);
    if (rc != 0)
        return std::nullopt;
    return v;
}

// The value is passed as is and applied to every channel; a switch id reaches neither branch and
// returns false.
bool AlsaMixer::writeVolume(int control, long value)
{
    auto *e = m_state->element(control);
    const int kind = control % 4;
    if (!e || !AlsaMixerHas(e, kind))
        return false;
    if (kind == kPlaybackVolume)
        return alsa().snd_mixer_selem_set_playback_volume_all(e, value) == 0;
    if (kind == kCaptureVolume)
        return alsa().snd_mixer_selem_set_capture_volume_all(e, value) == 0;
    return false;
}

std::optional<bool> AlsaMixer::readMute(int control)
{
    auto *e = m_state->element(control);
    const int kind = control % 4;
    // Only the front-left channel is read; the other channels are assumed to match it.
    if (!e || (kind != kPlaybackSwitch && kind != kCaptureSwitch) || !AlsaMixerHas(e, kind))
        return std::nullopt;
    int on = 0;
    const int rc = kind == kPlaybackSwitch
                       ? alsa().snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on)
                       : alsa().snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
    if (rc != 0)
        return std::nullopt;
    return !on; // a switch that is on lets the sound through
}

bool AlsaMixer::writeMute(int control, bool muted)
{
    auto *e = m_state->element(control);
    const int kind = control % 4;
    if (!e || !AlsaMixerHas(e, kind))
        return false;
    if (kind == kPlaybackSwitch)
        return alsa().snd_mixer_selem_set_playback_switch_all(e, muted ? 0 : 1) == 0;
    if (kind == kCaptureSwitch)
        return alsa().snd_mixer_selem_set_capture_switch_all(e, muted ? 0 : 1) == 0;
    return false;
}

// The recording side is rebuilt to map the line index to its switch id; only that line's switch is
// turned on, and the other lines' switches are not written.
bool AlsaMixer::selectRecordSource(int line)
{
    const auto recording = side(true);
    if (!recording || line < 0 || line >= static_cast<int>(recording->sources.size()))
        return false;
    const int control = recording->sources[static_cast<size_t>(line)].muteControl;
    return control >= 0 && writeMute(control, false);
}

std::vector<pollfd> AlsaMixer::pollDescriptors()
{
    std::vector<pollfd> fds;
    if (!m_state->handle)
        return fds;
    // The descriptors are counted first so the vector can be sized; a count of zero or an error
    // gives an empty list.
    const int count = alsa().snd_mixer_poll_descriptors_count(m_state->handle);
    if (count <= 0)
        return fds;
    fds.resize(static_cast<size_t>(count));
    const int got = alsa().snd_mixer_poll_descriptors(m_state->handle, fds.data(), static_cast<unsigned>(count));
    // A negative result from the library leaves the list empty rather than resizing it to a huge
    // size.
    fds.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return fds;
}

std::vector<int> AlsaMixer::takeChangedControls()
{
    // Handling the pending events runs AlsaMixerElementChanged, which fills changed, so this must
    // come before the swap. An element that changed twice appears twice.
    if (m_state->handle)
        alsa().snd_mixer_handle_events(m_state->handle);
    std::vector<int> out;
    out.swap(m_state->changed);
    return out;
}
