// SPDX-License-Identifier: MIT
// icvconv: converts text between code sets with the conversion modules of a
// module directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/codeset_alias.h"
#include "host/codeset_edition.h"
#include "host/codeset_name.h"
#include "host/codeset_repertoire.h"
#include "host/module_dir.h"
#include "icv/icv.hpp"
#include "icvconv/character_name.h"
#include "icvconv/failure.h"
#include "icvconv/listing.h"
#include "icvconv/non_identical_check.h"
#include "icvconv/options.h"
#include "icvconv/output.h"
#include "icvconv/progress.h"
#include "icvconv/signals.h"
#include "icvconv/standard_streams.h"
#include "icvconv/stream_converter.h"

#ifndef ICVCONV_VERSION
#error "ICVCONV_VERSION must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace icvconv {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char *const kStdinName = "(standard input)";

void print_error(const std::string &message) {
    std::fprintf(stderr, "icvconv: %s\n", message.c_str());
}

int usage_error(const std::string &message) {
    print_error(message);
    std::fprintf(stderr, "Try 'icvconv --help' for more information.\n");
    return kExitUsage;
}

// The end of a run that only prints (--help, --version, -l): what was printed
// must have reached standard output.
int finish_printing(const StandardStreams &streams) {
    int err = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) err = errno != 0 ? errno : EIO;
    if (err == 0 && streams.was_closed(STDOUT_FILENO)) err = EBADF;
    if (err == 0) return 0;
    print_error(std::string("write error: ") + std::strerror(err));
    return kExitFailure;
}

bool is_stdin(const std::string &file) { return file == "-"; }

std::string display_name(const std::string &file) { return is_stdin(file) ? kStdinName : file; }

// A directory given with --module-dir that is a file.
bool is_non_directory(const fs::path &dir) {
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

// The conversions of the module directory, or those from or into the code
// sets given with -f and -t.
int list_conversions(const fs::path &dir, const Options &options, const StandardStreams &streams) {
    if (is_non_directory(dir)) {
        print_error("cannot read module directory " + dir.string() + ": not a directory");
        return kExitFailure;
    }
    std::vector<icv::ModuleEntry> modules;
    try {
        modules = icv::list_modules(dir);
    } catch (const fs::filesystem_error &e) {
        print_error("cannot read module directory " + dir.string() + ": " + e.code().message());
        return kExitFailure;
    }
    if (modules.empty()) {
        print_error("no conversion modules in " + dir.string());
        return kExitFailure;
    }
    // Each conversion once, under the names the host gives its modules.
    Conversions conversions;
    for (const icv::ModuleEntry &m : modules)
        conversions.emplace(icv::canonical_codeset_name(m.from), icv::canonical_codeset_name(m.to));
    std::optional<std::string> from, to;
    if (options.from_given) from = icv::canonical_codeset_name(options.from);
    if (options.to_given) to = icv::canonical_codeset_name(options.to);
    const std::string text = listing_text(conversions, from, to);
    if (text.empty()) {
        print_error("no conversion" + (from ? " from " + *from : "") + (to ? " to " + *to : "") +
                    " in " + dir.string());
        return kExitFailure;
    }
    std::fputs(text.c_str(), stdout);
    return finish_printing(streams);
}

// A usage error for a code set name that cannot name a module, or "".
std::string codeset_name_problem(const std::string &name) {
    switch (icv::codeset_name_fault(name)) {
    case icv::CodesetNameFault::none: return "";
    case icv::CodesetNameFault::alphabet:
        return "invalid code set name '" + name + "' (use letters, digits, '.', '_' and '-')";
    case icv::CodesetNameFault::length:
        return "code set name '" + name.substr(0, 20) + "...' is too long (" +
               std::to_string(name.size()) + " characters, at most " +
               std::to_string(icv::kMaxCodesetNameLength) + ")";
    }
    return "";
}

// " (characters beyond U+FFFF need GB18030-2022)" where the target is the
// 2000 edition and the source can hold them: the characters counted are of
// that kind.
std::string summary_hint(const Options &options) {
    if (icv::canonical_codeset_name(options.to) != "GB18030" ||
        icv::codeset_repertoire(options.from) <= icv::Repertoire::bmp)
        return "";
    return " (characters beyond U+FFFF need GB18030-2022)";
}

// "3 characters had no GB18030 form and were replaced".
std::string unmappable_summary(uint64_t count, const Options &options) {
    std::string what;
    switch (options.unmappable) {
    case UnmappablePolicy::stop: break;  // the run stops at the first
    case UnmappablePolicy::replace:
        what = options.transliterate ? "transliterated or replaced" : "replaced";
        break;
    case UnmappablePolicy::discard: what = "discarded"; break;
    case UnmappablePolicy::hex: what = "written as hexadecimal escapes"; break;
    }
    return std::to_string(count) + (count == 1 ? " character" : " characters") + " had no " +
           options.to + " form and " + (count == 1 ? "was " : "were ") + what +
           summary_hint(options);
}

// Refuses to read a file that the output replaces or appends to, or the
// output's own temporary file (through /dev/fd, say), which would grow as it
// is read.
// rewriting: the output is meant to replace the input (-i).
void check_not_output(const std::string &file, const struct stat &st, const Output &output,
                      bool rewriting = false) {
    if (!S_ISREG(st.st_mode)) return;
    const FileId id{st.st_dev, st.st_ino};
    if (!rewriting && output.replaced_file() == id)
        throw Failure(display_name(file) + ": input file is also the output file " + output.name());
    if (output.temporary_file() == id)
        throw Failure(display_name(file) +
                      ": input file is the temporary copy of the output file " + output.name());
}

void check_not_output(const std::vector<std::string> &files, const Output &output) {
    for (const std::string &file : files) {
        struct stat st {};
        int r = is_stdin(file) ? fstat(STDIN_FILENO, &st) : stat(file.c_str(), &st);
        if (r == 0) check_not_output(file, st, output);
    }
}

// An open input file, closed on scope exit.
class Input {
public:
    // Throws Failure, also for a file that the output writes.  rewriting:
    // the output replaces this very file (-i).
    Input(const std::string &file, const StandardStreams &streams, const Output &output,
          bool rewriting = false)
        : name_(display_name(file)) {
        try {
            open_and_check(file, streams, output, rewriting);
        } catch (...) {
            if (owned_) close(fd_);
            throw;
        }
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input() {
        if (owned_) close(fd_);
    }
    int fd() const { return fd_; }
    const std::string &name() const { return name_; }
    int64_t size() const { return size_; }

private:
    void open_and_check(const std::string &file, const StandardStreams &streams,
                        const Output &output, bool rewriting) {
        if (is_stdin(file)) {
            if (streams.was_closed(STDIN_FILENO)) throw Failure(errno_message(name_, EBADF));
            fd_ = STDIN_FILENO;
        } else {
            fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) throw Failure(errno_message(name_, errno));
            owned_ = true;
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0) throw Failure(errno_message(name_, errno));
        if (S_ISDIR(st.st_mode)) throw Failure(errno_message(name_, EISDIR));
        // Again, on what was opened: the name may lead elsewhere by now.
        check_not_output(file, st, output, rewriting);
        if (rewriting && output.replaced_file() != FileId{st.st_dev, st.st_ino})
            throw Failure(name_ + ": changed while it was being opened");
        if (S_ISREG(st.st_mode)) size_ = st.st_size;
    }

    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    int64_t size_ = -1;
};

// Opens the conversion, or says why there is none.
std::optional<icv::Converter> open_conversion(const fs::path &module_dir, const Options &options) {
    if (is_non_directory(module_dir)) {
        print_error("no conversion from " + options.from + " to " + options.to + " (" +
                    module_dir.string() + ": not a directory)");
        return std::nullopt;
    }
    // The library takes modules from the directory it is given; one that does
    // not exist has no module for the pair.
    if (icv_set_module_dir(module_dir.c_str()) != 0) {
        print_error("no conversion from " + options.from + " to " + options.to + " (" +
                    (module_dir / icv::module_file_name(options.from, options.to)).string() +
                    ": no such module)");
        std::fprintf(stderr, "icvconv: 'icvconv -l' lists the conversions in %s\n",
                     module_dir.c_str());
        return std::nullopt;
    }
    try {
        return icv::Converter(options.to, options.from, icv::flags_from_bits(options.flags()));
    } catch (const icv::Error &e) {
        print_error(e.what());
        std::fprintf(stderr, "icvconv: 'icvconv -l' lists the conversions in %s\n",
                     module_dir.c_str());
        return std::nullopt;
    }
}

// Opens the output, checks it against the inputs and starts it; false after
// a message.
bool open_output(const Options &options, const std::vector<std::string> &files,
                 const StandardStreams &streams, std::optional<Output> &output) {
    try {
        if (options.output && *options.output != "-")
            output.emplace(*options.output, OutputChoices{options.no_temp_file, false}, streams);
        else
            output.emplace(streams);
        check_not_output(files, *output);
        output->start();
        return true;
    } catch (const Failure &e) {
        print_error(e.what());
        return false;
    }
}

// Converts the inputs in turn, with a summary of each that had characters
// the target could not hold.  An input that cannot be opened is reported and
// skipped; returns whether all could be.  Throws what the conversion throws.
bool convert_inputs(const std::vector<std::string> &files, const Options &options,
                    const StandardStreams &streams, const Output &output,
                    StreamConverter &converter, Progress &progress) {
    bool all_read = true;
    for (const std::string &file : files) {
        std::optional<Input> input;
        try {
            input.emplace(file, streams, output);
        } catch (const Failure &e) {
            print_error(e.what());
            all_read = false;
            continue;
        }
        progress.start(input->name(), input->size());
        uint64_t unmappable = 0;
        try {
            unmappable = converter.convert(input->fd(), input->name());
        } catch (...) {
            progress.interrupt();
            throw;
        }
        progress.finish();
        if (unmappable > 0 && !options.silent)
            print_error(input->name() + ": " + unmappable_summary(unmappable, options));
    }
    return all_read;
}

// The check for characters that the target cannot hold, where one can be
// met.  Restored escapes pass raw bytes, which the repertoires say nothing of.
std::optional<NonIdenticalCheck> make_check(const Options &options) {
    std::optional<NonIdenticalCheck> check;
    if (options.restore_flags == 0 && icv::holds_every_character_of(options.to, options.from))
        return check;
    auto open_another = [&options] {
        return icv::Converter(options.to, options.from, icv::flags_from_bits(options.flags()));
    };
    const bool keeps_state = options.restore_flags != 0 || icv::codeset_keeps_state(options.from) ||
                             icv::codeset_keeps_state(options.to);
    check.emplace(open_another, options.unmappable == UnmappablePolicy::stop, keeps_state);
    return check;
}

// Converts the inputs into the output; returns the exit status.
int convert_files(const Options &options, const fs::path &module_dir, icv::Converter &conversion,
                  const StandardStreams &streams) {
    std::vector<std::string> files = options.files;
    if (files.empty()) files.emplace_back("-");
    std::optional<Output> output;
    if (!open_output(options, files, streams, output)) return kExitFailure;

    std::optional<NonIdenticalCheck> check = make_check(options);
    CharacterNames names(module_dir, options.from);
    Progress progress(options.progress);
    StreamConverter converter(conversion, check ? &*check : nullptr, names, *output,
                              options.illegal, options.input_buffer, options.output_buffer,
                              progress, icv::canonical_codeset_name(options.from),
                              icv::canonical_codeset_name(options.to));
    try {
        if (!convert_inputs(files, options, streams, *output, converter, progress)) {
            if (output->is_staged())
                print_error(*options.output + ": not written, as an input could not be read");
            output->abandon();
            return kExitFailure;
        }
        output->commit();
    } catch (const OutputFailure &e) {
        print_error(e.what());
        output->abandon();
        return kExitFailure;
    } catch (const Failure &e) {
        print_error(e.what());
        if (output->is_staged())
            print_error(*options.output + ": not written, as the conversion failed");
        output->abandon();
        return kExitFailure;
    } catch (const BrokenPipe &) {
        // The reader has gone, as SIGPIPE (ignored here) would have said.
        output->abandon();
        return 128 + SIGPIPE;
    }
    return 0;
}

// Converts one file onto itself (-i); false after a message.
bool rewrite_file(const std::string &file, const Options &options, const fs::path &module_dir,
                  icv::Converter &conversion, const StandardStreams &streams) {
    const std::string unchanged = options.dry_run ? "" : " (left unchanged)";
    std::optional<Output> output;
    try {
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) throw Failure(errno_message(file, errno));
        if (!S_ISREG(st.st_mode)) throw Failure(file + ": not a regular file");
        OutputChoices choices;
        choices.dry_run = options.dry_run;
        output.emplace(file, choices, streams);
        if (!output->is_staged()) throw Failure(file + ": not a regular file");
        Input input(file, streams, *output, true);
        std::optional<NonIdenticalCheck> check = make_check(options);
        CharacterNames names(module_dir, options.from);
        Progress progress(options.progress);
        StreamConverter converter(conversion, check ? &*check : nullptr, names, *output,
                                  options.illegal, options.input_buffer, options.output_buffer,
                                  progress, icv::canonical_codeset_name(options.from),
                                  icv::canonical_codeset_name(options.to));
        progress.start(input.name(), input.size());
        uint64_t unmappable = 0;
        try {
            unmappable = converter.convert(input.fd(), input.name());
        } catch (...) {
            progress.interrupt();
            throw;
        }
        progress.finish();
        if (unmappable > 0 && !options.silent)
            print_error(input.name() + ": " + unmappable_summary(unmappable, options));
        output->commit();
        return true;
    } catch (const OutputFailure &e) {
        print_error(e.what());
    } catch (const Failure &e) {
        print_error(e.what() + unchanged);
    }
    conversion.reset();
    if (output) output->abandon();
    return false;
}

// Converts each named file onto itself, each once; returns the exit status.
int rewrite_files(const Options &options, const fs::path &module_dir, icv::Converter &conversion,
                  const StandardStreams &streams) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> failed;
    for (const std::string &file : options.files) {
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && !seen.emplace(st.st_dev, st.st_ino).second) continue;
        if (!rewrite_file(file, options, module_dir, conversion, streams)) failed.push_back(file);
    }
    if (failed.empty()) return 0;
    std::string list;
    for (const std::string &f : failed) list += (list.empty() ? "" : ", ") + f;
    print_error(std::string(options.dry_run ? "would fail: " : "not rewritten: ") + list);
    return kExitFailure;
}

int run(int argc, char **argv, const StandardStreams &streams) {
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError &e) {
        return usage_error(e.what());
    }
    for (const std::string &warning : options.warnings) print_error("warning: " + warning);
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return finish_printing(streams);
    }
    fs::path module_dir =
        options.module_dir ? fs::path(*options.module_dir) : icv::default_module_dir();
    if (options.version) {
        std::printf("icvconv %s\nmodule directory: %s\n", ICVCONV_VERSION, module_dir.c_str());
        return finish_printing(streams);
    }
    if (options.list) return list_conversions(module_dir, options, streams);

    for (const std::string *name : {&options.from, &options.to})
        if (std::string problem = codeset_name_problem(*name); !problem.empty())
            return usage_error(problem);

    // A directory named with --module-dir is the user's choice; the default
    // one is loaded only when nobody else can have changed it.
    if (!options.module_dir) {
        if (std::string problem =
                icv::module_dir_trust_problem(module_dir, options.from, options.to);
            !problem.empty()) {
            print_error(problem + ": not loading modules from " + module_dir.string() +
                        " (--module-dir " + module_dir.string() + " loads them all the same)");
            return kExitFailure;
        }
    }
    std::optional<icv::Converter> conversion = open_conversion(module_dir, options);
    if (!conversion) return kExitFailure;
    if (options.rewrite) return rewrite_files(options, module_dir, *conversion, streams);
    return convert_files(options, module_dir, *conversion, streams);
}

}  // namespace
}  // namespace icvconv

int main(int argc, char **argv) {
    // Before anything is opened: see standard_streams.h.
    const icvconv::StandardStreams streams = icvconv::StandardStreams::occupy_closed();
    icvconv::set_up_signals();
    try {
        return icvconv::run(argc, argv, streams);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "icvconv: %s\n", e.what());
        return 1;
    }
}
