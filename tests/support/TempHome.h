#pragma once
// A fixture that points HOME and every XDG_* folder at a fresh temporary folder for the
// length of a test, so nothing a test writes reaches the real user's files.

#include <gtest/gtest.h>

#include <string>

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    // The temporary home folder, with a trailing "/".
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Base fixture for tests that touch files: every test gets its own home.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome m_home;
};
