#pragma once
// The contact models on a real event queue: server lines go through the TRANS parser
// into the queue, requests into a recording sender, deferred calls into a scheduler
// driven by hand, debug lines into a list. A recorder listener (registered first, so it
// sees every event after the models) keeps the ids of everything posted.

#include "contacts/list/ContactsContext.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One BUDDY entry of a contact-list reply.
inline std::string buddy(int uid, const std::string &name, int status, const std::string &display = "")
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><DISPLAY>"
           + StrToBase64(display) + "</DISPLAY><STATUS>" + std::to_string(status)
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

inline std::string listLine(const std::string &entries) { return "<TRANS TYPE=\"-3\">" + entries + "</TRANS>"; }

inline std::string presenceLine(int uid, int status)
{
    return "<TRANS TYPE=\"202\"><UID>" + std::to_string(uid) + "</UID><STATUS>" + std::to_string(status)
           + "</STATUS></TRANS>";
}

inline std::string userEntry(int uid, const std::string &name, int status = 1, int gender = 1)
{
    return "<USER><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><STATUS>"
           + std::to_string(status) + "</STATUS><AGE>25</AGE><GENDER>" + std::to_string(gender)
           + "</GENDER><PIC>0</PIC></USER>";
}

class ContactsFixture : public ::testing::Test {
public:
    ContactsFixture()
    {
        lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
        auto *recorder = new TObjEventListener("RECORDER");
        recorder->SetOnEvent([this](const TObjEvent &event) { posted.push_back(event.Id()); });
        queue.Add(recorder);
    }

    void serverLine(const std::string &line) { parser.Parse(line); }
    QString text(std::string_view key) const { return lang.GetText(key); }
    int postedCount(int id) const { return static_cast<int>(std::count(posted.begin(), posted.end(), id)); }

    TLangMod lang;
    ManualScheduler scheduler;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    TObjEventInternal internal{queue};
    TTransParser parser;
    std::vector<std::string> debug;
    std::vector<int> posted;
    ContactsContext context{
        queue, sender, trans, internal, lang, scheduler, [this](const std::string &line) { debug.push_back(line); }};
};
