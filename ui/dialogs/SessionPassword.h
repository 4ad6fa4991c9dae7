#pragma once
// What the password dialogs ask of the running session: the password it logged in with,
// which typed passwords are checked against, and taking a new one once the server has
// accepted it. The main window implements it over the hub.

#include <string>

class SessionPassword {
public:
    virtual const std::string &Password() const = 0;
    // Later checks and the next login use password.
    virtual void SetPassword(const std::string &password) = 0;

protected:
    virtual ~SessionPassword() = default;
};
