#pragma once
// What the start hands the main window: the command line and, for tests and the start
// benchmark, stand-ins for the parts that reach outside the process.
#include "ui/dialogs/dlg_VoiceMail.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClipboardAccess;
struct CommOptions;
class MixerBackend;
class PromptService;
class Scheduler;
class TObjComm;
class TObjPersistent;
class WaveBackend;
namespace platform {
class IdleSource;
}

struct MainFormOptions {
    // The whole command line, the program's path first (OwnCommandLine()).
    std::vector<std::string> commandLine;
    // Message boxes and file dialogs; null: the real ones.
    PromptService *prompt = nullptr;
    // The settings store; null: the user's own, made by the window.
    TObjPersistent *settings = nullptr;
    // The idle time behind the automatic "away"; null: the session's own.
    platform::IdleSource *idleSource = nullptr;
    // The reconnect countdown's step (one second).
    int reconnectTickMs = 1000;
    // Listen for the command lines of later starts once the loop runs.
    bool listenForHandOver = true;
    // Ends the process's loop after the window closed for good.
    std::function<void()> quitApplication;
    // Changes to the hub's defaults (tests: no local API server, machine facts).
    std::function<void(CommOptions &)> configureComm;
    // Told of the hub once the window has made it (tests look at it).
    std::function<void(TObjComm &)> commMade;
    // The length of a news feed's ttl minute and of an ad minute (tests shorten them),
    // and the ad list's address (empty: kAdUrl); a branding archive's AD_SERVER wins.
    int rssMinuteMs = 60000;
    int adMinuteMs = 60000;
    std::string adUrl;
    // Sounds and audio hardware (null or empty: the real ones; see TMainSounds::Parts).
    // The sound events and the calls share the wave backend.
    std::shared_ptr<WaveBackend> waveBackend;
    std::shared_ptr<MixerBackend> mixer;
    std::string handsetDir;
    bool openPcSpeaker = true;
    // The D-Bus address of the media players paused during calls; empty: the user's
    // session bus.
    std::string mediaPlayerBus;
    // The voice-mail inbox (MainCommands.cpp): its folder, time-outs and audio.
    TfrmVoiceMail::Options voiceMail;
    // The clipboard the "#copynum" link writes; null: the system's.
    ClipboardAccess *clipboard = nullptr;
    // The scheduler of the call timers and the media link (null: the window's own).
    Scheduler *scheduler = nullptr;
    // The scheduler of the chat windows' timers (null: the window's own).
    Scheduler *chatScheduler = nullptr;
};
