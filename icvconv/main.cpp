// icvconv: converts text between code sets with the conversion modules of a
// module directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/codeset_alias.h"
#include "host/codeset_edition.h"
#include "host/codeset_name.h"
#include "host/conversion.h"
#include "host/module_dir.h"
#include "icvconv/failure.h"
#include "icvconv/options.h"
#include "icvconv/output.h"
#include "icvconv/progress.h"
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

bool is_stdin(const std::string &file) { return file == "-"; }

std::string display_name(const std::string &file) { return is_stdin(file) ? kStdinName : file; }

// "UCS-4BE (UCS-4, UCS4, UCS4BE)": a name and the aliases it is known by.
std::string with_aliases(const std::string &name) {
    std::string s = name;
    std::vector<std::string> aliases = icv::codeset_aliases(name);
    for (size_t i = 0; i < aliases.size(); ++i) s.append(i == 0 ? " (" : ", ").append(aliases[i]);
    return aliases.empty() ? s : s + ")";
}

int list_conversions(const fs::path &dir) {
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
    std::set<std::pair<std::string, std::string>> shown;
    for (const icv::ModuleEntry &m : modules) {
        std::string from = icv::canonical_codeset_name(m.from);
        std::string to = icv::canonical_codeset_name(m.to);
        if (!shown.emplace(from, to).second) continue;
        std::printf("%s -> %s\n", with_aliases(from).c_str(), with_aliases(to).c_str());
    }
    // Then what each edition of GB18030 listed is, one line each.
    bool first = true;
    for (const icv::CodesetEdition &e : icv::codeset_editions()) {
        const bool listed = std::any_of(shown.begin(), shown.end(), [&](const auto &pair) {
            return pair.first == e.name || pair.second == e.name;
        });
        if (!listed) continue;
        std::printf("%s%s: %s\n", first ? "\n" : "", e.name, e.line);
        first = false;
    }
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

// Refuses to read a file that the output replaces or appends to.
void check_not_output(const std::vector<std::string> &files, const Output &output) {
    std::optional<FileId> out = output.replaced_file();
    if (!out) return;
    for (const std::string &file : files) {
        struct stat st {};
        int r = is_stdin(file) ? fstat(STDIN_FILENO, &st) : stat(file.c_str(), &st);
        if (r == 0 && S_ISREG(st.st_mode) && FileId{st.st_dev, st.st_ino} == *out)
            throw Failure(display_name(file) + ": input file is also the output file " +
                          output.name());
    }
}

// An open input file, closed on scope exit.
class Input {
  public:
    explicit Input(const std::string &file) : name_(display_name(file)) {
        if (is_stdin(file)) {
            fd_ = STDIN_FILENO;
        } else {
            fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) throw Failure(errno_message(name_, errno));
            owned_ = true;
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0) throw Failure(errno_message(name_, errno));
        if (S_ISDIR(st.st_mode)) throw Failure(errno_message(name_, EISDIR));
        if (S_ISREG(st.st_mode)) size_ = st.st_size;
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
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    int64_t size_ = -1;
};

int run(int argc, char **argv) {
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError &e) {
        return usage_error(e.what());
    }
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    fs::path module_dir = options.module_dir ? fs::path(*options.module_dir) : icv::default_module_dir();
    if (options.version) {
        std::printf("icvconv %s\nmodule directory: %s\n", ICVCONV_VERSION, module_dir.c_str());
        return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    if (options.list) return list_conversions(module_dir);

    for (const std::string *name : {&options.from, &options.to})
        if (!icv::is_valid_codeset_name(*name))
            return usage_error("invalid code set name '" + *name +
                               "' (use letters, digits, '.', '_' and '-')");

    std::optional<icv::Conversion> conversion;
    try {
        conversion.emplace(icv::Conversion::open(module_dir, options.from, options.to, options.flags()));
    } catch (const icv::HostError &e) {
        print_error(e.what());
        std::fprintf(stderr, "icvconv: 'icvconv -l' lists the conversions in %s\n", module_dir.c_str());
        return kExitFailure;
    }

    std::vector<std::string> files = options.files;
    if (files.empty()) files.emplace_back("-");

    std::optional<Output> output;
    try {
        if (options.output) {
            install_cleanup_handlers();
            output.emplace(*options.output);
        } else {
            output.emplace();
        }
        check_not_output(files, *output);
    } catch (const Failure &e) {
        print_error(e.what());
        return kExitFailure;
    }

    Progress progress(options.progress);
    StreamConverter converter(*conversion, *output, options.illegal, options.input_buffer,
                              options.output_buffer, progress, icv::canonical_codeset_name(options.from));
    bool failed = false;
    try {
        for (const std::string &file : files) {
            std::optional<Input> input;
            try {
                input.emplace(file);
            } catch (const Failure &e) {
                // An input that cannot be read is reported and skipped.
                print_error(e.what());
                failed = true;
                continue;
            }
            progress.start(input->name(), input->size());
            try {
                converter.convert(input->fd(), input->name());
            } catch (...) {
                progress.interrupt();
                throw;
            }
            progress.finish();
        }
        if (failed) {
            if (output->is_staged())
                print_error(*options.output + ": not written, as an input could not be read");
            output->abandon();
            return kExitFailure;
        }
        output->commit();
    } catch (const Failure &e) {
        print_error(e.what());
        if (output->is_staged()) print_error(*options.output + ": not written, as the conversion failed");
        output->abandon();
        return kExitFailure;
    }
    return 0;
}

}  // namespace
}  // namespace icvconv

int main(int argc, char **argv) {
    // A closed pipe is reported as a write error (EPIPE), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return icvconv::run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "icvconv: %s\n", e.what());
        return 1;
    }
}
