// Stands in for the browser launcher in tests (named by ORVIX_URL_OPENER). Appends to the file
// named by ORVIX_TEST_OPENER_RECORD its argument count and then each argument on a line, exactly
// as received; then stays running for ORVIX_TEST_OPENER_SLEEP_MS milliseconds (a browser that
// does not return) and exits with ORVIX_TEST_OPENER_STATUS (default 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("ORVIX_TEST_OPENER_RECORD")) {
        if (std::FILE* out = std::fopen(record, "ab")) {
            std::fprintf(out, "%d\n", argc - 1);
            for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    if (const char* sleep = std::getenv("ORVIX_TEST_OPENER_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleep)));
    const char* status = std::getenv("ORVIX_TEST_OPENER_STATUS");
    return status ? std::atoi(status) : 0;
}
