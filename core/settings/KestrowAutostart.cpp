// Start with the session; see KestrowAutostart.h.
#include "core/settings/KestrowAutostart.h"

#include "core/settings/WReg.h"
#include "core/text/StrUtils.h"
#include "platform/DesktopEntry.h"
#include "platform/Registry.h"

using platform::Hive;

namespace {

// Every read and write goes through this: global selects the machine-wide root, otherwise the
// current user's.
Hive rootOf(bool global) { return global ? Hive::LocalMachine : Hive::CurrentUser; }

} // namespace

TKestrowAutostart::TKestrowAutostart(std::string_view applicationTitle, std::string executablePath,
                                     platform::Registry *registry)
    : m_registry(registry), m_executablePath(std::move(executablePath)),
      m_appName(std::string(applicationTitle) + "#Autostart")
{
    // Without an injected registry the object owns one, and m_registry points at it for the
    // object's whole life.
    if (!m_registry) {
        m_ownRegistry = std::make_unique<platform::Registry>();
        m_registry = m_ownRegistry.get();
    }
    if (m_executablePath.empty())
        m_executablePath = platform::currentExecutablePath();
}

TKestrowAutostart::~TKestrowAutostart() = default;

std::string TKestrowAutostart::EntryText() const
{
    // quoteCommandArgument keeps a path containing blanks as one argument before " SILENT" is
    // added.
    return platform::quoteCommandArgument(m_executablePath) + " SILENT";
}

bool TKestrowAutostart::present(bool global, std::string_view key, std::string_view name)
{
    // An empty name (SetAppName("")) reads as absent without opening the registry.
    if (name.empty())
        return false;
    TWReg reg(*m_registry, rootOf(global));
    if (!reg.OpenKeyReadOnly(key))
        return false;
    const auto text = reg.ReadString(name);
    // A value with empty text counts as absent, just like a missing one.
    return text && !text->empty();
}

bool TKestrowAutostart::GetAutostart()
{
    // Each getter reads the registry again and refreshes the cached flag.
    m_autostart = present(m_global, kRunKey, m_appName);
    return m_autostart;
}

bool TKestrowAutostart::GetStartNextLogon()
{
    m_startNextLogon = present(m_global, kRunOnceKey, m_appName);
    return m_startNextLogon;
}

bool TKestrowAutostart::writeEntry(std::string_view key, bool value)
{
    // Both setters share this flag, so whichever writes first has its value replaced by whether
    // the Run entry exists.
    if (m_firstWritePending) {
        // Loading the preference must not change the user's set-up: the first write
        // keeps the Run entry as it is, only bringing its path up to date.
        value = present(m_global, kRunKey, m_appName);
        m_firstWritePending = false;
    }
    // The first-write flag is already cleared at this point, so even a write that returns here
    // uses up the first-write rule.
    if (m_appName.empty())
        return false;
    TWReg reg(*m_registry, rootOf(m_global));
    if (!reg.OpenKey(key, true))
        return false;
    // The cached flag takes the write's result, so a failed write reads as false; a deletion
    // always leaves it false.
    if (value)
        return reg.WriteString(m_appName, EntryText());
    reg.DeleteValue(m_appName);
    return false;
}

void TKestrowAutostart::SetAutostart(bool value) { m_autostart = writeEntry(kRunKey, value); }

void TKestrowAutostart::SetStartNextLogon(bool value) { m_startNextLogon = writeEntry(kRunOnceKey, value); }

void TKestrowAutostart::SetAppName(std::string_view name)
{
    // Names compare without letter case, so a change of case alone moves nothing.
    if (SameText(name, m_appName))
        return;
    const std::string oldName = m_appName;
    m_appName = std::string(name);
    // Both roots and both keys are visited; the old value is deleted only after the copy under the
    // new name was written. With either name empty nothing moves.
    if (!oldName.empty() && !m_appName.empty()) {
        for (const bool global : {false, true}) {
            for (const std::string_view key : {kRunKey, kRunOnceKey}) {
                TWReg reg(*m_registry, rootOf(global));
                if (!reg.OpenKeyReadOnly(key))
                    continue;
                const auto text = reg.ReadString(oldName);
                if (text && !text->empty() && reg.WriteString(m_appName, *text))
                    reg.DeleteValue(oldName);
            }
        }
    }
    // The cached flags are re-read under the new name.
    GetAutostart();
    GetStartNextLogon();
}

void TKestrowAutostart::SetGlobal(bool value)
{
    if (value == m_global)
        return;
    // Creating and deleting a scratch key under the machine-wide root tests write access; if that
    // fails the setting stays per-user and no entry moves.
    if (value) {
        TWReg probe(*m_registry, Hive::LocalMachine);
        if (!probe.OpenKey("\\Software\\Kestrow\\test\\", true))
            return;
        probe.CloseKey();
        probe.DeleteKey("\\Software\\Kestrow\\test\\");
    }
    // Copy then delete, as in SetAppName, from the current root to the requested one.
    for (const std::string_view key : {kRunKey, kRunOnceKey}) {
        TWReg from(*m_registry, rootOf(m_global));
        TWReg to(*m_registry, rootOf(value));
        if (m_appName.empty() || !from.OpenKeyReadOnly(key) || !to.OpenKey(key, true))
            continue;
        if (const auto text = from.ReadString(m_appName); text && !text->empty() && to.WriteString(m_appName, *text))
            from.DeleteValue(m_appName);
    }
    // Set last, because rootOf(m_global) above must still name the old root.
    m_global = value;
}
