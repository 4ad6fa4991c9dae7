#pragma once
// What the contact fuzz targets share: a session's event queue, request sender and
// language module without a pack, the TRANS parser the hub feeds, and a scheduler whose
// deferred calls run when the target asks (its timers never fire).

#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/runtime/Scheduler.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/FuzzScheduler.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct FuzzSession {
    FuzzSession()
    {
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    }
    // Each line of text (cut at line feeds) as the server would send it.
    void serverLines(std::string_view text)
    {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            parser.Parse(text.substr(0, end));
            scheduler.runPosted(16);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }

    TLangMod lang;
    FuzzScheduler scheduler;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    TObjEventInternal internal{queue};
    TTransParser parser;
};
