#pragma once
// TKestrowAutostart: keeps the client's entry in the session's start-up list (the Run
// key, an XDG autostart entry on Linux) in step with the user's preference. An entry's
// text is the program's path in quotes, a blank and "SILENT".

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Registry;
} // namespace platform

class TKestrowAutostart {
public:
    static constexpr std::string_view kRunKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr std::string_view kRunOnceKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

    // appName starts as applicationTitle + "#Autostart". An empty executablePath means
    // the running program; a null registry, the user's own.
    explicit TKestrowAutostart(std::string_view applicationTitle, std::string executablePath = {},
                               platform::Registry *registry = nullptr);
    ~TKestrowAutostart();

    const std::string &GetAppName() const { return m_appName; }
    // Moves every existing entry to the new name (names compare without letter case).
    void SetAppName(std::string_view name);

    // Reading looks at the entry; the first write after creation keeps whatever the Run
    // entry is (rewriting it with the current path), later writes add or delete it.
    bool GetAutostart();
    void SetAutostart(bool value);
    bool GetStartNextLogon();
    void SetStartNextLogon(bool value);

    // Entries under the machine-wide root: only when it can be written.
    bool GetGlobal() const { return m_global; }
    void SetGlobal(bool value);

    // The text of an entry.
    std::string EntryText() const;

private:
    bool present(bool global, std::string_view key, std::string_view name);
    bool writeEntry(std::string_view key, bool value);

    std::unique_ptr<platform::Registry> m_ownRegistry;
    platform::Registry *m_registry;
    std::string m_executablePath;
    std::string m_appName;
    bool m_autostart = false;
    bool m_startNextLogon = false;
    bool m_global = false;
    bool m_firstWritePending = true;
};
