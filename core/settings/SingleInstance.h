#pragma once
// One client per user session. The first start holds the instance lock until
// ReleaseInstanceMutex or its end; a later start hands its whole command line to the
// running client over the hand-over socket (see platform/InstanceGuard.h) and is told
// to end. The running client's listening side is platform::HandOverListener.

#include <string>
#include <vector>

// How long a later start waits for the running client to take its command line.
inline constexpr int kHandOverTimeoutMs = 1500;

// The process's command line: the program's full path, then each argument as received.
std::vector<std::string> OwnCommandLine();

// commandLine with every argument after the program that names an existing path
// relative to this process's folder made absolute: the running client has a folder of
// its own and takes only absolute paths for files. Options ("--NAME=value") and the
// start words stay as they are.
std::vector<std::string> WithPathsResolved(std::vector<std::string> commandLine);

// True when this process is the first instance. A lock that is held by another process
// sends commandLine to it; any other failure (no private runtime folder, a lock file
// that cannot be opened or locked) lets this process start as the first.
bool CheckFirstInstance();
bool CheckFirstInstance(const std::vector<std::string> &commandLine);
void ReleaseInstanceMutex();
