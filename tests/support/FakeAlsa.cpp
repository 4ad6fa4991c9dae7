// The made-up sound system; see FakeAlsa.h.
#include "tests/support/FakeAlsa.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The one live FakeAlsa, set by its constructor and cleared by its destructor; every fake function
// reads its state through this pointer, so none may run while no FakeAlsa exists.
FakeAlsa *current = nullptr;

// What the opaque ALSA handles stand for.
struct FakeAlsaCtl {
    // The card is looked up again on each call, so unplugging between open and info gives -ENODEV.
    int card;
};
struct FakeAlsaCardInfo {
    // Longer ids are cut to 63 characters by snprintf.
    char id[64];
};
struct FakeAlsaHint {
    std::string name;
    std::string ioid;
};
struct FakeAlsaMixer;
// Owner and index let fakeElemNext step to the next element without a linked list.
struct FakeAlsaElem {
    FakeAlsa::Element element;
    FakeAlsaMixer *owner = nullptr;
    size_t index = 0;
    snd_mixer_elem_callback_t callback = nullptr;
    void *callbackPrivate = nullptr;
};
struct FakeAlsaMixer {
    // A copy of the elements as they were at attach: what the mixer set stays with it.
    std::vector<std::unique_ptr<FakeAlsaElem>> elements;
};

// Every snd_mixer_elem_t handle these fakes give out is a FakeAlsaElem.
FakeAlsaElem *elem(snd_mixer_elem_t *e) { return reinterpret_cast<FakeAlsaElem *>(e); }
const FakeAlsaElem *elem(const snd_mixer_elem_t *e) { return reinterpret_cast<const FakeAlsaElem *>(e); }

// Heap copies, as ALSA returns these strings, so the caller releases them with free().
char *copyText(const std::string &text) { return strdup(text.c_str()); }

// upper_bound gives the lowest card number above *card; with cards 0 and 2, -1 becomes 0, 0
// becomes 2, and 2 becomes -1, which ends the walk.
int fakeCardNext(int *card)
{
    const auto next = current->cards.upper_bound(*card);
    *card = next == current->cards.end() ? -1 : next->first;
    return 0;
}

int fakeCardGetName(int card, char **name)
{
    const auto at = current->cards.find(card);
    if (at == current->cards.end())
        return -ENODEV;
    *name = copyText(at->second.name);
    return 0;
}

// Only "hw:N" names open: "hw:1" gives card 1, "default" gives -ENOENT, and a number with no card
// gives -ENODEV.
int fakeCtlOpen(snd_ctl_t **ctl, const char *name, int)
{
    const std::string device(name);
    if (device.rfind("hw:", 0) != 0)
        return -ENOENT;
    const int card = std::atoi(device.c_str() + 3);
    if (!current->cards.count(card))
        return -ENODEV;
    *ctl = reinterpret_cast<snd_ctl_t *>(new FakeAlsaCtl{card});
    return 0;
}

int fakeCtlClose(snd_ctl_t *ctl)
{
    delete reinterpret_cast<FakeAlsaCtl *>(ctl);
    return 0;
}

// Callers size their info blocks by this, which lets fakeCardInfo write a FakeAlsaCardInfo into
// them.
size_t fakeCardInfoSizeof() { return sizeof(FakeAlsaCardInfo); }

int fakeCardInfo(snd_ctl_t *ctl, snd_ctl_card_info_t *info)
{
    const auto at = current->cards.find(reinterpret_cast<FakeAlsaCtl *>(ctl)->card);
    if (at == current->cards.end())
        return -ENODEV;
    auto *out = reinterpret_cast<FakeAlsaCardInfo *>(info);
    std::snprintf(out->id, sizeof out->id, "%s", at->second.id.c_str());
    return 0;
}

const char *fakeCardInfoGetId(const snd_ctl_card_info_t *info)
{
    return reinterpret_cast<const FakeAlsaCardInfo *>(info)->id;
}

int fakeNameHint(int, const char *, void ***hints)
{
    // One slot more than the PCMs, left zero by calloc, ends the list for the caller and for
    // fakeNameFreeHint; the list is a snapshot of pcms at this call.
    auto **list = static_cast<void **>(std::calloc(current->pcms.size() + 1, sizeof(void *)));
    for (size_t i = 0; i < current->pcms.size(); ++i)
        list[i] = new FakeAlsaHint{current->pcms[i].name, current->pcms[i].ioid};
    *hints = list;
    return 0;
}

// Only NAME and IOID are answered; an empty ioid gives null, the both-directions case.
char *fakeNameGetHint(const void *hint, const char *id)
{
    const auto *h = static_cast<const FakeAlsaHint *>(hint);
    if (std::strcmp(id, "NAME") == 0)
        return copyText(h->name);
    if (std::strcmp(id, "IOID") == 0 && !h->ioid.empty())
        return copyText(h->ioid);
    return nullptr;
}

int fakeNameFreeHint(void **hints)
{
    for (void **h = hints; *h; ++h)
        delete static_cast<FakeAlsaHint *>(*h);
    // The array came from calloc, so it goes with free; each hint was made with new.
    std::free(hints);
    return 0;
}

int fakeErrorHandler(snd_lib_error_handler_t) { return 0; }

// The mixer holds no elements until attach fills it.
int fakeMixerOpen(snd_mixer_t **mixer, int)
{
    *mixer = reinterpret_cast<snd_mixer_t *>(new FakeAlsaMixer);
    return 0;
}

int fakeMixerClose(snd_mixer_t *mixer)
{
    delete reinterpret_cast<FakeAlsaMixer *>(mixer);
    return 0;
}

// "hw:N" takes that card's elements and any other name looks in mixers; each element is copied, so
// later edits to cards or mixers do not reach an attached mixer, and volume or switch changes made
// through it stay in its copies. A second attach appends further copies with continuing indices.
int fakeMixerAttach(snd_mixer_t *mixer, const char *name)
{
    const std::string device(name);
    const std::vector<FakeAlsa::Element> *elements = nullptr;
    if (device.rfind("hw:", 0) == 0) {
        const auto at = current->cards.find(std::atoi(device.c_str() + 3));
        if (at != current->cards.end())
            elements = &at->second.elements;
    } else if (const auto at = current->mixers.find(device); at != current->mixers.end()) {
        elements = &at->second;
    }
    if (!elements)
        return -ENOENT;
    auto *fake = reinterpret_cast<FakeAlsaMixer *>(mixer);
    for (const FakeAlsa::Element &e : *elements) {
        auto made = std::make_unique<FakeAlsaElem>();
        made->element = e;
        made->owner = fake;
        made->index = fake->elements.size();
        fake->elements.push_back(std::move(made));
    }
    return 0;
}

// Attach has already filled the element list, so registering and loading have nothing to do.
int fakeSelemRegister(snd_mixer_t *, snd_mixer_selem_regopt *, snd_mixer_class_t **) { return 0; }
int fakeMixerLoad(snd_mixer_t *) { return 0; }

snd_mixer_elem_t *fakeFirstElem(snd_mixer_t *mixer)
{
    auto *fake = reinterpret_cast<FakeAlsaMixer *>(mixer);
    return fake->elements.empty() ? nullptr : reinterpret_cast<snd_mixer_elem_t *>(fake->elements.front().get());
}

// Elements sit in unique_ptrs, so their addresses survive the vector growing and the handles stay
// valid.
snd_mixer_elem_t *fakeElemNext(snd_mixer_elem_t *e)
{
    const FakeAlsaElem *fake = elem(e);
    const auto &all = fake->owner->elements;
    return fake->index + 1 < all.size() ? reinterpret_cast<snd_mixer_elem_t *>(all[fake->index + 1].get()) : nullptr;
}

void fakeSetCallback(snd_mixer_elem_t *e, snd_mixer_elem_callback_t callback) { elem(e)->callback = callback; }
void fakeSetCallbackPrivate(snd_mixer_elem_t *e, void *value) { elem(e)->callbackPrivate = value; }
void *fakeGetCallbackPrivate(const snd_mixer_elem_t *e) { return elem(e)->callbackPrivate; }
int fakeIsActive(snd_mixer_elem_t *) { return 1; }
const char *fakeGetName(snd_mixer_elem_t *e) { return elem(e)->element.name.c_str(); }
int fakeHasPlaybackVolume(snd_mixer_elem_t *e) { return elem(e)->element.playbackVolume; }
int fakeHasPlaybackSwitch(snd_mixer_elem_t *e) { return elem(e)->element.playbackSwitch; }
int fakeHasCaptureVolume(snd_mixer_elem_t *e) { return elem(e)->element.captureVolume; }
int fakeHasCaptureSwitch(snd_mixer_elem_t *e) { return elem(e)->element.captureSwitch; }
int fakeIsMono(snd_mixer_elem_t *) { return 0; }

// The channel is ignored, and the same function serves playback and capture, so one switch value
// answers for every channel and both directions.
int fakeGetSwitch(snd_mixer_elem_t *e, snd_mixer_selem_channel_id_t, int *value)
{
    *value = elem(e)->element.switchedOn ? 1 : 0;
    return 0;
}

int fakeSetSwitch(snd_mixer_elem_t *e, int value)
{
    elem(e)->element.switchedOn = value != 0;
    return 0;
}

// Volume is likewise one value per element for all channels and both directions.
int fakeGetVolume(snd_mixer_elem_t *e, snd_mixer_selem_channel_id_t, long *value)
{
    *value = elem(e)->element.volume;
    return 0;
}

int fakeSetVolume(snd_mixer_elem_t *e, long value)
{
    elem(e)->element.volume = value;
    return 0;
}

// The range matches Element::volume, which starts at 50 on this 0 to 100 scale.
int fakeVolumeRange(snd_mixer_elem_t *, long *min, long *max)
{
    *min = 0;
    *max = 100;
    return 0;
}

// No poll descriptors are reported and event handling does nothing, so no mixer callback is
// triggered from here.
int fakePollCount(snd_mixer_t *) { return 0; }
int fakePoll(snd_mixer_t *, pollfd *, unsigned int) { return 0; }
int fakeHandleEvents(snd_mixer_t *) { return 0; }

// "default" always opens, any other name must be listed in pcms, and a held PCM then gives -EBUSY;
// an unlisted held name still gives -ENOENT.
int fakePcmOpen(snd_pcm_t **pcm, const char *name, snd_pcm_stream_t, int)
{
    const std::string device(name);
    const bool listed = device == "default"
                        || std::any_of(current->pcms.begin(), current->pcms.end(),
                                       [&](const FakeAlsa::Pcm &p) { return p.name == device; });
    if (!listed)
        return -ENOENT;
    if (current->held.count(device))
        return -EBUSY;
    *pcm = reinterpret_cast<snd_pcm_t *>(new int(0));
    return 0;
}

int fakePcmClose(snd_pcm_t *pcm)
{
    delete reinterpret_cast<int *>(pcm);
    return 0;
}

} // namespace

FakeAlsa::Element FakeAlsa::playback(const std::string &name)
{
    // Volume 50 and switch on come from the Element defaults.
    Element e;
    e.name = name;
    e.playbackVolume = e.playbackSwitch = true;
    return e;
}

FakeAlsa::Element FakeAlsa::capture(const std::string &name)
{
    Element e;
    e.name = name;
    e.captureVolume = e.captureSwitch = true;
    return e;
}

FakeAlsa::FakeAlsa()
{
    // The check comes before current is set, so a failed second instance leaves the first in
    // place.
    if (current)
        throw std::logic_error("one FakeAlsa at a time");
    current = this;
    m_api.snd_card_get_name = fakeCardGetName;
    m_api.snd_card_next = fakeCardNext;
    m_api.snd_ctl_card_info = fakeCardInfo;
    m_api.snd_ctl_card_info_get_id = fakeCardInfoGetId;
    m_api.snd_ctl_card_info_sizeof = fakeCardInfoSizeof;
    m_api.snd_ctl_close = fakeCtlClose;
    m_api.snd_ctl_open = fakeCtlOpen;
    m_api.snd_device_name_free_hint = fakeNameFreeHint;
    m_api.snd_device_name_get_hint = fakeNameGetHint;
    m_api.snd_device_name_hint = fakeNameHint;
    m_api.snd_lib_error_set_handler = fakeErrorHandler;
    m_api.snd_mixer_attach = fakeMixerAttach;
    m_api.snd_mixer_close = fakeMixerClose;
    m_api.snd_mixer_elem_get_callback_private = fakeGetCallbackPrivate;
    m_api.snd_mixer_elem_next = fakeElemNext;
    m_api.snd_mixer_elem_set_callback = fakeSetCallback;
    m_api.snd_mixer_elem_set_callback_private = fakeSetCallbackPrivate;
    m_api.snd_mixer_first_elem = fakeFirstElem;
    m_api.snd_mixer_handle_events = fakeHandleEvents;
    m_api.snd_mixer_load = fakeMixerLoad;
    m_api.snd_mixer_open = fakeMixerOpen;
    m_api.snd_mixer_poll_descriptors = fakePoll;
    m_api.snd_mixer_poll_descriptors_count = fakePollCount;
    // Capture and playback accessors share functions, so an element keeps a single volume and a
    // single switch for both directions.
    m_api.snd_mixer_selem_get_capture_switch = fakeGetSwitch;
    m_api.snd_mixer_selem_get_capture_volume = fakeGetVolume;
    m_api.snd_mixer_selem_get_capture_volume_range = fakeVolumeRange;
    m_api.snd_mixer_selem_get_name = fakeGetName;
    m_api.snd_mixer_selem_get_playback_switch = fakeGetSwitch;
    m_api.snd_mixer_selem_get_playback_volume = fakeGetVolume;
    m_api.snd_mixer_selem_get_playback_volume_range = fakeVolumeRange;
    m_api.snd_mixer_selem_has_capture_switch = fakeHasCaptureSwitch;
    m_api.snd_mixer_selem_has_capture_volume = fakeHasCaptureVolume;
    m_api.snd_mixer_selem_has_playback_switch = fakeHasPlaybackSwitch;
    m_api.snd_mixer_selem_has_playback_volume = fakeHasPlaybackVolume;
    m_api.snd_mixer_selem_is_active = fakeIsActive;
    m_api.snd_mixer_selem_is_capture_mono = fakeIsMono;
    m_api.snd_mixer_selem_is_playback_mono = fakeIsMono;
    m_api.snd_mixer_selem_register = fakeSelemRegister;
    m_api.snd_mixer_selem_set_capture_switch_all = fakeSetSwitch;
    m_api.snd_mixer_selem_set_capture_volume_all = fakeSetVolume;
    m_api.snd_mixer_selem_set_playback_switch_all = fakeSetSwitch;
    m_api.snd_mixer_selem_set_playback_volume_all = fakeSetVolume;
    m_api.snd_pcm_open = fakePcmOpen;
    m_api.snd_pcm_close = fakePcmClose;
    m_api.ok = true;
    // Installed after every entry is filled, so code using ALSA never sees a partly filled table.
    platform::setAlsaApi(&m_api);
}

FakeAlsa::~FakeAlsa()
{
    // The table is withdrawn before current is cleared, so code going through the table never
    // reaches fakes with no FakeAlsa behind them.
    platform::setAlsaApi(nullptr);
    current = nullptr;
}

void FakeAlsa::plug(int number, const std::string &id, const std::string &name, std::vector<Element> elements)
{
    cards[number] = Card{id, name, std::move(elements)};
    // The PCM carries the card id, and its empty ioid lists it for both directions.
    pcms.push_back({"sysdefault:CARD=" + id, ""});
}

void FakeAlsa::unplug(int number)
{
    const auto at = cards.find(number);
    // An unknown number is ignored.
    if (at == cards.end())
        return;
    const std::string pcm = "sysdefault:CARD=" + at->second.id;
    // Every PCM with the card's name goes; entries copied into mixers stay.
    std::erase_if(pcms, [&](const Pcm &p) { return p.name == pcm; });
    cards.erase(at);
}
