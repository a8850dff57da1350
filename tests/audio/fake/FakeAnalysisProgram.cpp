// A stand-in for the analysis program, installed by the tests where the plug-in looks for the
// real one. It does what the "audio" file it is given tells it, one directive a line:
//
//   progress C T        prints "PROGRESS:C/T" and a line feed
//   progress-split C T  prints "PROGRESS:C", flushes, waits, then "/T" and CR LF
//   print TEXT          prints TEXT and a line feed
//   raw N               prints N bytes of 'x' without any line feed
//   sleep MS            waits silently
//   write FORM          writes the analysis beside the audio file: json, zpk0, zpk1 or badcrc
//   write-over FORM     the same, written to a temporary file first and renamed over it (tried
//                       again for up to a minute while the system refuses it)
//   truncate            empties the analysis beside the audio file, as a program does that opens
//                       its output before it has anything to write
//   wait-for NAME       waits until "<audio>.NAME" exists (at most a minute)
//   echo-argv           writes its arguments, one a line, to "<audio>.argv"
//   pid                 writes its process id to "<audio>.pid"
//   pipes               writes the pipes it holds open to "<audio>.pipes"
//   grandchild MS       starts a process that holds the output open for MS milliseconds and
//                       writes its id to "<audio>.grandpid"
//   exit CODE           ends with that exit code (default 0 after the last directive)
//
// Every start also appends one line to "<audio>.launches", so a test can count the runs.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "FakeProcess.h"

namespace {

const std::uint8_t kKey[16] = {0x5e, 0x2c, 0x91, 0xa7, 0xd0, 0x4b, 0x3f, 0x86,
                               0xc1, 0x7a, 0x29, 0xe0, 0x5b, 0xd4, 0x63, 0x8f};

std::string sidecarPathFor(const std::string& audio) {
    const std::size_t dot = audio.find_last_of('.');
    return (dot == std::string::npos ? audio : audio.substr(0, dot)) + ".quillon_audio";
}

// Ten analysis frames a second, two seconds, two channels: onset rises 0, 0.05, ... and rms is 0.5.
std::string analysisJson() {
    std::ostringstream json;
    json << "{\"format\":\"quillon_vfx_audio_analysis\",\"version\":\"fake-1\","
            "\"metadata\":{\"source_file\":\"fake.wav\"},"
            "\"timing\":{\"analysis_rate\":10,\"duration_seconds\":2.0},"
            "\"channel_order\":[\"onset_strength\",\"rms_energy\"],\"frames\":[";
    for (int i = 0; i < 20; ++i) json << (i ? "," : "") << "[" << i * 0.05 << ",0.5]";
    json << "],\"beat_times\":[0.5,1.0,1.5]}";
    return json.str();
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string container(const std::string& json, int mode, bool badCrc) {
    std::string payload;
    if (mode == 0) {
        payload = json;
    } else {
        uLongf size = compressBound(static_cast<uLong>(json.size()));
        std::vector<Bytef> packed(size);
        compress(packed.data(), &size, reinterpret_cast<const Bytef*>(json.data()), static_cast<uLong>(json.size()));
        payload.assign(reinterpret_cast<const char*>(packed.data()), size);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ kKey[i % 16]);
    }
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
    if (badCrc) crc ^= 1u;
    std::string out = "ZPK1";
    out.push_back(1);
    out.push_back(0);
    out.push_back(static_cast<char>(mode));
    out.push_back(0);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    put32(out, static_cast<std::uint32_t>(json.size()));
    put32(out, crc);
    out.append(12, '\0');
    return out + payload;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 3 && args[1] == "--linger") {
        fake::sleepMs(std::stoi(args[2]));
        return 0;
    }
    std::string audio;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--input") audio = args[i + 1];
    }
    if (audio.empty()) {
        say("no --input\n");
        return 3;
    }
    {
        std::ofstream launches(audio + ".launches", std::ios::app);
        launches << "launched\n";
    }
    std::ifstream directives(audio);
    std::string line;
    while (std::getline(directives, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "progress" || verb == "progress-split") {
            int current = 0;
            int total = 0;
            words >> current >> total;
            if (verb == "progress") {
                say("PROGRESS:" + std::to_string(current) + "/" + std::to_string(total) + "\n");
            } else {
                say("PROGRESS:" + std::to_string(current));
                fake::sleepMs(30);
                say("/" + std::to_string(total) + "\r\n");
            }
        } else if (verb == "print") {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
            say(rest + "\n");
        } else if (verb == "raw") {
            std::size_t count = 0;
            words >> count;
            say(std::string(count, 'x'));
        } else if (verb == "sleep") {
            int ms = 0;
            words >> ms;
            fake::sleepMs(ms);
        } else if (verb == "write" || verb == "write-over") {
            std::string form;
            words >> form;
            const std::string json = analysisJson();
            const std::string sidecar = sidecarPathFor(audio);
            const std::string target = verb == "write" ? sidecar : sidecar + ".tmp";
            if (form == "json") writeFile(target, json);
            if (form == "zpk0") writeFile(target, container(json, 0, false));
            if (form == "zpk1") writeFile(target, container(json, 1, false));
            if (form == "badcrc") writeFile(target, container(json, 1, true));
            if (target != sidecar) {
                // Windows refuses to replace a file another process has open: a careful program
                // tries again until it is let go.
                int tries = 0;
                while (!fake::replaceFile(target, sidecar)) {
                    if (++tries == 3000) {
                        say("cannot replace " + sidecar + "\n");
                        return 4;
                    }
                    fake::sleepMs(20);
                }
            }
        } else if (verb == "truncate") {
            writeFile(sidecarPathFor(audio), std::string());
        } else if (verb == "wait-for") {
            std::string name;
            words >> name;
            for (int waited = 0; waited < 3000 && !std::ifstream(audio + "." + name).is_open(); ++waited) {
                fake::sleepMs(20);
            }
        } else if (verb == "echo-argv") {
            std::string all;
            for (std::size_t i = 1; i < args.size(); ++i) all += args[i] + "\n";
            writeFile(audio + ".argv", all);
        } else if (verb == "pipes") {
            writeFile(audio + ".pipes", fake::openPipes());
        } else if (verb == "pid") {
            writeFile(audio + ".pid", std::to_string(fake::currentProcessId()));
        } else if (verb == "grandchild") {
            int ms = 0;
            words >> ms;
            const long id = fake::startLingeringChild(ms);
            writeFile(audio + ".grandpid", std::to_string(id));
        } else if (verb == "exit") {
            int code = 0;
            words >> code;
            return code;
        }
    }
    return 0;
}
