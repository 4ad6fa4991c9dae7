#pragma once
// The call log's view of the settings for tests: a history folder of the test's choice
// (made on first use, as the store makes it) and a public-computer switch.

#include "core/settings/SettingsSlices.h"
#include "platform/FileIo.h"

#include <cerrno>
#include <string>
#include <system_error>

class FakeCallLogSettings : public CallLogSettings {
public:
    std::string GetHistoryFolder() const override
    {
        if (!platform::makeFolders(folder))
            throw std::system_error(errno, std::generic_category(), "cannot create " + folder);
        return folder;
    }
    bool GetPublicComputer() const override { return publicComputer; }

    std::string folder;
    bool publicComputer = false;
};
