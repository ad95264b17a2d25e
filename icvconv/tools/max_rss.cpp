// SPDX-License-Identifier: MIT
// Peak memory of icvconv against input size.
//
// Builds GB18030 files of a few sizes (the bundled sample repeated, with a
// stray byte after each copy so that the illegal-input policy has work),
// converts each with icvconv into /dev/null, and prints the child's peak
// resident set size (wait4's rusage) and the rate.  Streaming keeps the peak
// flat.  This program stays small because a child's peak counts the pages it
// shares with its parent until exec.
//
//   icvconv_max_rss [SIZE_MIB...]     (default: 1 100 300)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string make_block() {
    std::ifstream in(ICVCONV_SAMPLE, std::ios::binary);
    std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sample.empty()) {
        std::fprintf(stderr, "cannot read %s\n", ICVCONV_SAMPLE);
        std::exit(1);
    }
    std::string block;
    while (block.size() < (1u << 20)) block += sample + "\x80";
    block.resize(1u << 20);
    return block;
}

// Runs icvconv with args; returns the peak RSS in KiB and the seconds taken.
std::pair<long, double> measure(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    std::string program = ICVCONV_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "icvconv failed\n");
        std::exit(1);
    }
    return {usage.ru_maxrss, seconds};
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1, 100, 300};

    namespace fs = std::filesystem;
    fs::path path = fs::temp_directory_path() / ("icvconv-max-rss-" + std::to_string(getpid()));
    std::string block = make_block();
    std::printf("%9s  %-16s %10s %8s %12s\n", "input", "options", "max RSS", "time", "rate");
    // What the program takes before it converts anything, for comparison.
    auto [base_kib, base_seconds] = measure({"--version"});
    std::printf("%9s  %-16s %6.1f MiB %7.2fs\n", "-", "--version", base_kib / 1024.0, base_seconds);
    for (int size : sizes) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < size; ++i)
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        for (const char *policy : {"--illegal=hex", "-c"}) {
            auto [kib, seconds] = measure({policy, "-o", "/dev/null", path.string()});
            std::printf("%5d MiB  %-16s %6.1f MiB %7.2fs %7.1f MiB/s\n", size, policy, kib / 1024.0,
                        seconds, size / seconds);
        }
    }
    fs::remove(path);
    return 0;
}
