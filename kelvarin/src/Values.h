#pragma once
// The plain values of the signalling: descriptions, messages and their candidates,
// responses. Shared by the C accessors and the instances.

#include "kelvarin/kelvarin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct kv_description {
    int32_t int1 = 0;
    int32_t int2 = 0;
    int32_t int3 = 0;
    std::string str1;
};

namespace kelvarin {

struct Candidate {
    std::string name;
    std::string protocol;
    std::string addressIp;
    std::string username;
    std::string password;
    std::string type;
    std::string networkName;
    uint16_t port = 0;
    float preference = 0;
    int32_t generation = 0;
};

// Copies text into a caller's buffer as the header describes.
void copyOut(const std::string &text, char *buffer, uint32_t *length);

} // namespace kelvarin

struct kv_message {
    std::string sessionId;
    std::string sessionInitiator;
    std::string id;
    std::string from;
    std::string to;
    std::string name;
    int16_t type = 0;
    std::unique_ptr<kv_description> description;
    std::vector<kelvarin::Candidate> candidates;
};

struct kv_response {
    std::string id;
    int16_t type = 0;
    int16_t error = 0;
};
