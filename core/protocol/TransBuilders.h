#pragma once
// Requests that only one caller sends (login, search, password, voice-mail activation,
// file offers and others): each builder returns the finished TRANS text, which the
// caller sends with TransSender::SendTrans. Encodings per field are wire behaviour:
// plain, int, B64 (Base64 of the bytes) or U8B64 (Latin-1 to UTF-8, then Base64).

#include <cstdint>
#include <string>
#include <string_view>

// The device text the server expects of this client kind.
constexpr std::string_view kLoginDevice = "PC/Windows";
constexpr int32_t kLoginCapabilities = 3;

struct LoginRequest {
    std::string userName;
    std::string key; // the challenge answer
    std::string version;
    std::string localAddress; // dotted IPv4
    int32_t replyPort = 0;
    int32_t udpPort = 0;
    int32_t modem = 0;
    int32_t cpu = 0;
    std::string osText;
    std::string cookie1;
    std::string cookie2;
    int32_t partnerId = 0;
};

// Search criteria: each number is sent only when it is 0 or more.
struct SearchFields {
    int32_t field = -1;
    int32_t type = -1;
    int32_t age = -1;
    int32_t gender = -1;
    int32_t online = -1;
    int32_t photo = -1;
    std::string value;
};

std::string BuildLoginTrans(const LoginRequest &request);
// The ID attribute only when requestId is 0 or more.
std::string BuildSearchTrans(const SearchFields &fields, int32_t requestId);
std::string BuildChangePasswordTrans(std::string_view password);
std::string BuildBlockUserTrans(int32_t uid);
std::string BuildUnblockUserTrans(int32_t uid);
std::string BuildVoiceMailActivateTrans(std::string_view number, uint16_t activate, std::string_view pin,
                                        std::string_view email, uint16_t attach);
std::string BuildVoiceMailSettingsTrans(std::string_view number);
// Direct file transfer (TYPE 150): these write "UID" before "ITYPE".
std::string BuildFileOfferTrans(int32_t uid, std::string_view session, int32_t fileType, std::string_view localAddress,
                                std::string_view globalAddress, std::string_view userName, int32_t port,
                                std::string_view checkValue, std::string_view fileName, int32_t size);
std::string BuildFileAcceptTrans(int32_t uid, std::string_view session, std::string_view localAddress,
                                 std::string_view globalAddress, int32_t port);
std::string BuildFileDeclineTrans(int32_t uid, std::string_view session);
std::string BuildReverseConnectTrans(int32_t uid, std::string_view session);
std::string BuildOriginListTrans();
// Exactly '<TRANS TYPE="255"></TRANS>'.
std::string BuildKeepAliveTrans();
