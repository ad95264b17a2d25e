/* SPDX-License-Identifier: MIT */
// Command line of icvconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace icvconv {

// What happens to input that is not a character of the source code set.
enum class IllegalPolicy { stop, discard, replace, hex };

// What happens to a character that the target code set cannot hold.
enum class UnmappablePolicy { stop, replace, discard, hex };

struct Options {
    // The 2022 edition reads every valid text of the 2000 one, and more.
    std::string from = "GB18030-2022";
    // Without the //IGNORE, //TRANSLIT suffixes; by default the locale's
    // code set (default_target_codeset).
    std::string to;
    bool from_given = false;  // -f, -t on the command line
    bool to_given = false;
    IllegalPolicy illegal = IllegalPolicy::stop;
    UnmappablePolicy unmappable = UnmappablePolicy::stop;
    bool transliterate = false;  // //TRANSLIT: before replacing, where possible
    uint32_t restore_flags = 0;  // FLAG_RESTORE_* bits
    std::optional<std::string> output;
    bool no_temp_file = false;          // write the output file directly, no temporary copy
    bool rewrite = false;               // -i: convert each file onto itself
    bool dry_run = false;               // with -i: only say what would fail
    std::vector<std::string> warnings;  // printed before anything is done
    std::optional<std::string> module_dir;
    bool progress = false;
    bool silent = false;
    bool list = false;
    bool help = false;
    bool version = false;
    // Sizes of the input and output buffers.  Settable by a hidden option so
    // that tests can put character boundaries at every buffer position.
    size_t input_buffer = 64 * 1024;
    size_t output_buffer = 256 * 1024;
    std::vector<std::string> files;  // empty: standard input

    // The behaviour word to open the conversion with.  Under
    // --unmappable=stop a character that the target cannot hold ends the run
    // before anything of it is written, so it is dropped.
    int32_t flags() const;
};

// A mistake on the command line; main prints it with a hint, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parse_options(int argc, char **argv);

// The code set of the locale (nl_langinfo(CODESET), after setting LC_CTYPE
// from the environment) when it is a known one, otherwise UTF-8.
std::string default_target_codeset();

// The --help text.
std::string usage_text();

}  // namespace icvconv
