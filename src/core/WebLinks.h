#pragma once
// The maker's web pages opened by the effect's buttons: documentation and the download page of
// the audio analysis program.

#include <string>

// The maker's web site, without a trailing "/".
inline constexpr const char* kProductBaseURL = "https://quillonvfx.com";

struct ProductConfig {
    std::string baseURL = kProductBaseURL;
    std::string productId;
};

// "help"  -> baseURL + "/docs/" + productId + "?product=" + productId
// "audio" -> baseURL + "/audio?product=" + productId
// Any other action gives "". Nothing is escaped.
std::string buildActionURL(const std::string& action, const ProductConfig& config);

class URLOpener {
public:
    // Hands the address to the desktop's default handler; false for "" or when that fails.
    // The address is passed as a single argument and is never seen by a shell. On failure
    // `failure` (when given) says what was missing or went wrong.
    static bool openURL(const std::string& url, std::string* failure = nullptr);
};
