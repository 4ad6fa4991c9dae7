#pragma once
// The account line of the overview: what it shows for the account's state, built from
// the language texts. A pure function, so every state is easy to check. Numbers and the
// balance come from the server and are HTML-escaped before they go into the label.

#include <QString>

#include <cstdint>
#include <string>

class TLangMod;

struct AccountLabelData {
    int32_t zid = 0;    // 0: no service account
    bool valid = false; // an account reply succeeded
    int32_t state = -1; // 0 pending, 5 prepaid without number, 100 active
    QString balanceText;
    std::string number;
    std::string forwardIm, forwardBs, forwardNa, forwardMd;
    int32_t forwardDelay = 30;
};

// Empty without an account, before a valid reply, and for a state other than 0, 5, 100.
QString AccountLabelHtml(const AccountLabelData &data, const TLangMod &lang);
