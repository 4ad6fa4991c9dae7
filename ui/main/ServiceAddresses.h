#pragma once
// The service's own addresses and the program's own name, for whatever the branding
// archive or the login does not name.

// The front-end server a login goes to without a host or port from the command line.
inline constexpr const char *kDefaultFrontendHost = "fe.zelvo.example";
inline constexpr int kDefaultFrontendPort = 1070;
inline constexpr const char *kServiceWebSite = "https://www.zelvo.example/";
inline constexpr const char *kServiceSupportPage = "https://www.zelvo.example/support/";
inline constexpr const char *kServiceForumPage = "https://forum.zelvo.example/";
inline constexpr const char *kAdUrl = "https://ads.zelvo.example/ads/gen_ads.php";
inline constexpr const char *kDefaultAppName = "Zelvo\u2122";
