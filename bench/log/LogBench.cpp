// The cost of one log entry of about 100 bytes, in a log of its own under the temporary folder:
// an ERROR entry (written at once: the log's lock, the check that this process's file is the
// log, one system write) and an INFO entry (written in blocks of a stdio buffer's size), with the
// rotations that come every 2 MiB. Run with several copies at once to see the lock shared.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Logger.h"

namespace {

const std::string kMessage(90, 'm');

void startLog(const char* effect) {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() / "orvix_log_bench";
        std::filesystem::create_directories(made);
        return made;
    }();
#if defined(_WIN32)
    _putenv(("ORVIX_PUBLIC_DIR=" + folder.string() + "\\").c_str());
#else
    setenv("ORVIX_PUBLIC_DIR", (folder.string() + "/").c_str(), 1);
#endif
    Logger::getInstance().startSession(effect);
}

void errorEntry(benchmark::State& state) {
    startLog("bench_error");
    Logger& logger = Logger::getInstance();
    logger.setLevel(LOG_ERROR);
    for (auto _ : state) logger.log(LOG_ERROR, "entry %s", kMessage.c_str());
    logger.flush();
}

void infoEntry(benchmark::State& state) {
    startLog("bench_info");
    Logger& logger = Logger::getInstance();
    logger.setLevel(LOG_INFO);
    for (auto _ : state) logger.log(LOG_INFO, "entry %s", kMessage.c_str());
    logger.flush();
    logger.setLevel(LOG_ERROR);
}

}  // namespace

BENCHMARK(errorEntry);
BENCHMARK(infoEntry);
BENCHMARK_MAIN();
