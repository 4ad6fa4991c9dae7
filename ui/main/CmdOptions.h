#pragma once
// The client's command line: the start words "ALLOW_MULTI" and "SILENT" that the start
// block looks for, and the options "--NAME=value" (PORT, HOST, MODE, USER, PASSWORD)
// that the main window reads. Arguments are taken as the desktop passes them (UTF-8)
// and handed on as Latin-1, the protocol's text. Nothing here is ever logged: the
// password can be among the arguments.

#include "core/protocol/ObjEvent.h"

#include <memory>
#include <string>
#include <vector>

// The words of the start block, compared exactly and case-sensitively.
struct TStartWords {
    bool allowMulti = false;
    bool silent = false;
};
// arguments without the program path.
TStartWords ScanStartWords(const std::vector<std::string> &arguments);

struct TCmdOptions {
    std::string host;     // HOST, empty when not given
    int port = -1;        // PORT, -1 when not given or not a port number
    std::string user;     // USER
    std::string password; // PASSWORD
    bool hidden = false;  // MODE=SILENT in any letter case: the window starts hidden
    // Every option as a tag (upper-cased name without "--", value as typed), in the
    // order given; a later option of a name already seen is kept but never read.
    std::unique_ptr<TObjEvent> options;
};

// What a later start hands over, as the running client reads it: the first argument
// after the sender's program path that is neither an option ("--...") nor a start word,
// and whether that start asked to stay out of sight ("SILENT" or MODE=SILENT).
struct THandOverRequest {
    std::string argument; // empty when there is none
    bool silent = false;
};
// commandLine: the block's texts, the sender's program path first.
THandOverRequest ReadHandOver(const std::vector<std::string> &commandLine);

// commandLine as OwnCommandLine gives it: the program's path first. Every argument
// that is not exactly the program's path is looked at: the name is the text before its
// first "=", upper-cased; it counts when it starts with "--", has at least one letter
// after them and the value is not empty.
TCmdOptions ParseCommandLine(const std::vector<std::string> &commandLine);
