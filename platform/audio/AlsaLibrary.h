/*
 * Lists every libasound function the audio code calls and gathers them into AlsaApi, a table of
 * those functions taken from the library at run time. The one X-macro list is expanded twice: once
 * into the table's members and once into the lookups the AlsaApi constructor makes, so the
 * declarations and the lookups cannot drift apart. All calls go through alsa(), which returns
 * either the library's table or a table installed with setAlsaApi. AlsaAudio's entry points test
 * ok before their first call, and an AlsaStream exists only after AlsaAudio::open has passed that
 * test. The library is loaded by the first alsa() call.
 */
#pragma once
// libasound, opened when audio is first used (SharedLibrary.h) rather than linked: the
// program's start neither loads nor configures it. "ok" is false when the library or one
// of its functions is missing; the backend then finds no sound card and no mixer.

#include "platform/SharedLibrary.h"

#include <alsa/asoundlib.h>

// Every name here becomes one AlsaApi member, named as the libasound function it stands for, and
// one lookup in the AlsaApi constructor. A function called as alsa().name must be listed, or there
// is no such member and the call does not compile. The names must be spelled as libasound exports
// them, since the lookup uses the listed name. The list covers the PCM, device-hint, control,
// mixer and error-handler calls.
#define ZELVO_ALSAAPI_FUNCTIONS(X)                                                                                     \
    X(snd_card_get_name)                                                                                               \
    X(snd_card_next)                                                                                                   \
    X(snd_ctl_card_info)                                                                                               \
    X(snd_ctl_card_info_get_id)                                                                                        \
    X(snd_ctl_card_info_sizeof)                                                                                        \
    X(snd_ctl_close)                                                                                                   \
    X(snd_ctl_open)                                                                                                    \
    X(snd_device_name_free_hint)                                                                                       \
    X(snd_device_name_get_hint)                                                                                        \
    X(snd_device_name_hint)                                                                                            \
    X(snd_lib_error_set_handler)                                                                                       \
    X(snd_mixer_attach)                                                                                                \
    X(snd_mixer_close)                                                                                                 \
    X(snd_mixer_elem_get_callback_private)                                                                             \
    X(snd_mixer_elem_next)                                                                                             \
    X(snd_mixer_elem_set_callback)                                                                                     \
    X(snd_mixer_elem_set_callback_private)                                                                             \
    X(snd_mixer_first_elem)                                                                                            \
    X(snd_mixer_handle_events)                                                                                         \
    X(snd_mixer_load)                                                                                                  \
    X(snd_mixer_open)                                                                                                  \
    X(snd_mixer_poll_descriptors)                                                                                      \
    X(snd_mixer_poll_descriptors_count)                                                                                \
    X(snd_mixer_selem_get_capture_switch)                                                                              \
    X(snd_mixer_selem_get_capture_volume)                                                                              \
    X(snd_mixer_selem_get_capture_volume_range)                                                                        \
    X(snd_mixer_selem_get_name)                                                                                        \
    X(snd_mixer_selem_get_playback_switch)                                                                             \
    X(snd_mixer_selem_get_playback_volume)                                                                             \
    X(snd_mixer_selem_get_playback_volume_range)                                                                       \
    X(snd_mixer_selem_has_capture_switch)                                                                              \
    X(snd_mixer_selem_has_capture_volume)                                                                              \
    X(snd_mixer_selem_has_playback_switch)                                                                             \
    X(snd_mixer_selem_has_playback_volume)                                                                             \
    X(snd_mixer_selem_is_active)                                                                                       \
    X(snd_mixer_selem_is_capture_mono)                                                                                 \
    X(snd_mixer_selem_is_playback_mono)                                                                                \
    X(snd_mixer_selem_register)                                                                                        \
    X(snd_mixer_selem_set_capture_switch_all)                                                                          \
    X(snd_mixer_selem_set_capture_volume_all)                                                                          \
    X(snd_mixer_selem_set_playback_switch_all)                                                                         \
    X(snd_mixer_selem_set_playback_volume_all)                                                                         \
    X(snd_pcm_close)                                                                                                   \
    X(snd_pcm_hw_params)                                                                                               \
    X(snd_pcm_hw_params_any)                                                                                           \
    X(snd_pcm_hw_params_set_access)                                                                                    \
    X(snd_pcm_hw_params_set_buffer_size_near)                                                                          \
    X(snd_pcm_hw_params_set_channels)                                                                                  \
    X(snd_pcm_hw_params_set_format)                                                                                    \
    X(snd_pcm_hw_params_set_period_size_near)                                                                          \
    X(snd_pcm_hw_params_set_rate)                                                                                      \
    X(snd_pcm_hw_params_sizeof)                                                                                        \
    X(snd_pcm_open)                                                                                                    \
    X(snd_pcm_prepare)                                                                                                 \
    X(snd_pcm_readi)                                                                                                   \
    X(snd_pcm_recover)                                                                                                 \
    X(snd_pcm_start)                                                                                                   \
    X(snd_pcm_wait)                                                                                                    \
    X(snd_pcm_writei)

namespace platform {

// alsa() hands out the table by reference. A default-constructed table has ok false, so code that
// tests ok treats a hand-built table as no library until ok is set. setAlsaApi keeps only the
// pointer, so a table given to it must outlive every use of alsa() that can return it.
struct AlsaApi {
    // One member per listed function, declared by ZELVO_LIBRARY_MEMBER, so backend code calls them
    // as alsa().snd_pcm_open(...) and so on.
    ZELVO_ALSAAPI_FUNCTIONS(ZELVO_LIBRARY_MEMBER)
    bool ok = false;
    // Every function missing, for a table filled in by hand.
    AlsaApi() = default;
    // ok starts as whether the library loaded, and the functions are looked up only when it did.
    // alsa() builds this once, from the library it keeps open for the program's life.
    explicit AlsaApi(const SharedLibrary &library);
};

// Opens the library on the first call (from any thread).
const AlsaApi &alsa();
// Puts a table in the library's place (a sound system made up by tests); nullptr gives
// the library back. Not while audio runs.
void setAlsaApi(const AlsaApi *table);

} // namespace platform
