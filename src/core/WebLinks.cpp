/*
 * Maps a button action to one of the maker's page addresses and hands any non-empty address to the
 * system opener.
 */
#include "core/WebLinks.h"

#include "os/Os.h"

std::string buildActionURL(const std::string& action, const ProductConfig& config) {
    if (action == "help") return config.baseURL + "/docs/" + config.productId + "?product=" + config.productId;
    if (action == "audio") return config.baseURL + "/audio" + "?product=" + config.productId;
    return std::string();
}

bool URLOpener::openURL(const std::string& url, std::string* failure) {
    // An empty address, which buildActionURL gives for an unknown action, fails here without
    // reaching the system.
    if (url.empty()) return false;
    return orvix::os::openURL(url, failure);
}
