#include "icvconv/options.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

#include "host/codeset_edition.h"
#include "icv/icv_module.h"

namespace icvconv {

namespace {

enum LongOnly {
    opt_illegal = 256,
    opt_restore_hex,
    opt_module_dir,
    opt_progress,
    opt_help,
    opt_version,
    opt_buffer_size,
};

const option kLongOptions[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"list", no_argument, nullptr, 'l'},
    {"illegal", required_argument, nullptr, opt_illegal},
    {"restore-hex", required_argument, nullptr, opt_restore_hex},
    {"module-dir", required_argument, nullptr, opt_module_dir},
    {"progress", no_argument, nullptr, opt_progress},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    // Not in --help: sizes of the conversion buffers, "IN" or "IN,OUT".
    {"buffer-size", required_argument, nullptr, opt_buffer_size},
    {nullptr, 0, nullptr, 0},
};

IllegalPolicy parse_policy(std::string_view v) {
    if (v == "stop") return IllegalPolicy::stop;
    if (v == "discard") return IllegalPolicy::discard;
    if (v == "replace") return IllegalPolicy::replace;
    if (v == "hex") return IllegalPolicy::hex;
    throw UsageError("invalid argument '" + std::string(v) +
                     "' for --illegal (stop, discard, replace or hex)");
}

uint32_t parse_restore(std::string_view v) {
    if (v == "none") return 0;
    if (v == "il") return FLAG_RESTORE_ILLEGAL_HEX;
    if (v == "ni") return FLAG_RESTORE_NON_ID_HEX;
    if (v == "all") return FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX;
    throw UsageError("invalid argument '" + std::string(v) +
                     "' for --restore-hex (il, ni, all or none)");
}

size_t parse_size(std::string_view v) {
    constexpr size_t kMax = size_t{1} << 30;
    size_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n == 0 || n > kMax)
        throw UsageError("invalid buffer size '" + std::string(v) + "'");
    return n;
}

// The option getopt_long just refused: a short one by its letter, a long one
// as it was written.
std::string offending_option(char **argv) {
    std::string_view word = optind > 0 ? argv[optind - 1] : "";
    if (word.starts_with("--")) return std::string(word.substr(0, word.find('=')));
    return std::string("-") + static_cast<char>(optopt);
}

std::string_view policy_name(IllegalPolicy p) {
    switch (p) {
    case IllegalPolicy::stop: return "stop";
    case IllegalPolicy::discard: return "discard";
    case IllegalPolicy::replace: return "replace";
    case IllegalPolicy::hex: return "hex";
    }
    return "?";
}

}  // namespace

int32_t Options::flags() const {
    uint32_t word = restore_flags;
    switch (illegal) {
    case IllegalPolicy::stop: break;
    case IllegalPolicy::discard: word |= FLAG_ILLEGAL_DISCARD; break;
    case IllegalPolicy::replace: word |= FLAG_ILLEGAL_REPLACE; break;
    case IllegalPolicy::hex: word |= FLAG_ILLEGAL_HEX; break;
    }
    return static_cast<int32_t>(word);
}

Options parse_options(int argc, char **argv) {
    Options o;
    bool discard_flag = false;
    std::optional<IllegalPolicy> named_policy;

    opterr = 0;  // messages of our own, below
    optind = 1;
    for (;;) {
        int c = getopt_long(argc, argv, ":f:t:co:l", kLongOptions, nullptr);
        if (c == -1) break;
        std::string_view arg = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'f': o.from = arg; break;
        case 't': o.to = arg; break;
        case 'c': discard_flag = true; break;
        case 'o': o.output = arg; break;
        case 'l': o.list = true; break;
        case opt_illegal: named_policy = parse_policy(arg); break;
        case opt_restore_hex: o.restore_flags = parse_restore(arg); break;
        case opt_module_dir: o.module_dir = arg; break;
        case opt_progress: o.progress = true; break;
        case opt_help: o.help = true; break;
        case opt_version: o.version = true; break;
        case opt_buffer_size: {
            size_t comma = arg.find(',');
            o.input_buffer = parse_size(arg.substr(0, comma));
            if (comma != std::string_view::npos) o.output_buffer = parse_size(arg.substr(comma + 1));
            break;
        }
        case ':':
            throw UsageError("option '" + offending_option(argv) + "' requires an argument");
        default:
            // getopt_long gives a long option's value when it has an argument
            // it does not take, and 0 when it is unknown.
            if (optopt >= 256)
                throw UsageError("option '" + offending_option(argv) + "' takes no argument");
            throw UsageError("unrecognized option '" + offending_option(argv) + "'");
        }
    }
    for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);

    if (named_policy) {
        if (discard_flag && *named_policy != IllegalPolicy::discard)
            throw UsageError("-c conflicts with --illegal=" + std::string(policy_name(*named_policy)));
        o.illegal = *named_policy;
    } else if (discard_flag) {
        o.illegal = IllegalPolicy::discard;
    }
    if (o.output && o.output->empty()) throw UsageError("empty output file name");
    if (o.module_dir && o.module_dir->empty()) throw UsageError("empty module directory");
    return o;
}

namespace {

// "\nEditions of GB18030:\n  GB18030       the ...": the host's lines.
std::string editions_text() {
    std::string text = "\nEditions of GB18030:\n";
    for (const icv::CodesetEdition &e : icv::codeset_editions()) {
        std::string name = e.name;
        name.resize(14, ' ');
        text += "  " + name + e.line + "\n";
    }
    return text;
}

}  // namespace

std::string usage_text() {
    return R"(Usage: icvconv [OPTION]... [FILE]...
Convert the text of each FILE from one code set to another, writing the result
to standard output.  With no FILE, or when FILE is -, read standard input.

  -f, --from-code=NAME     code set of the input (default GB18030)
  -t, --to-code=NAME       code set of the output (default UCS-4BE)
  -c                       discard illegal input (same as --illegal=discard)
      --illegal=POLICY     what to do with illegal input:
                             stop     report its position and exit (default)
                             discard  drop it
                             replace  write the replacement character
                             hex      write "IL--XX" for each byte XX
      --restore-hex=WHICH  turn escapes in the input back into raw bytes:
                             il ("IL--XX"), ni ("NI--XX"), all, or none
  -o, --output=FILE        write to FILE; it is replaced only when the whole
                           conversion succeeded
      --module-dir=DIR     look for conversion modules (FROM@TO.so) in DIR
      --progress           show progress on standard error
  -l, --list               list the conversions in the module directory
      --help               show this help and exit
      --version            show the version and the module directory, and exit

Exit status: 0 on success, 1 when a conversion or file operation failed,
2 for a wrong command line.
)" + editions_text();
}

}  // namespace icvconv
