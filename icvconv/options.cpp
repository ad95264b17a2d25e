// SPDX-License-Identifier: MIT
#include "icvconv/options.h"

#include <getopt.h>
#include <langinfo.h>

#include <charconv>
#include <clocale>
#include <string_view>

#include "host/codeset_alias.h"
#include "host/codeset_edition.h"
#include "host/codeset_name.h"
#include "host/codeset_repertoire.h"
#include "host/codeset_suffix.h"
#include "icv/icv_module.h"

namespace icvconv {

namespace {

// Turns the command line into an Options value and supplies the help text. parse_options stores
// plain settings straight in Options but gathers the policy requests in PolicyRequests, because
// -c, the named options and the target's suffixes may contradict each other in whatever order they
// come. Once the whole line is read, apply_policies settles them, and further checks refuse
// combinations that do not fit together. Options::flags packs the settled policies into one word
// of bits. Mistakes found on the way are thrown as UsageError. Options without a letter are
// numbered from 256, above any character that stands for a short one.
enum LongOnly {
    opt_illegal = 256,
    opt_unmappable,
    opt_restore_hex,
    opt_in_place,
    opt_no_temp_file,
    opt_dry_run,
    opt_module_dir,
    opt_progress,
    opt_buffer_size,
};

// With a null flag pointer getopt_long returns the last column, so a long name that carries a
// letter lands in the same case as the short option. Unambiguous abbreviations work too: --out
// means --output, while --i fits both --illegal and --in-place and is refused. A new name can
// therefore make an abbreviation ambiguous. The row of zeros ends the table.
const option kLongOptions[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"list", no_argument, nullptr, 'l'},
    {"silent", no_argument, nullptr, 's'},
    {"illegal", required_argument, nullptr, opt_illegal},
    {"unmappable", required_argument, nullptr, opt_unmappable},
    {"restore-hex", required_argument, nullptr, opt_restore_hex},
    {"rewrite", no_argument, nullptr, 'i'},
    {"dry-run", no_argument, nullptr, opt_dry_run},
    {"no-temp-file", no_argument, nullptr, opt_no_temp_file},
    // The old name of --no-temp-file, kept for now with a warning: it reads
    // like sed -i, which is -i here.
    {"in-place", no_argument, nullptr, opt_in_place},
    {"module-dir", required_argument, nullptr, opt_module_dir},
    {"progress", no_argument, nullptr, opt_progress},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    // Not in --help: sizes of the conversion buffers, "IN" or "IN,OUT".
    {"buffer-size", required_argument, nullptr, opt_buffer_size},
    {nullptr, 0, nullptr, 0},
};

// The whole word must match, in lower case: "disc" and an empty argument both end in the
// exception.
IllegalPolicy parse_policy(std::string_view v) {
    if (v == "stop") return IllegalPolicy::stop;
    if (v == "discard") return IllegalPolicy::discard;
    if (v == "replace") return IllegalPolicy::replace;
    if (v == "hex") return IllegalPolicy::hex;
    throw UsageError("invalid argument '" + std::string(v) +
                     "' for --illegal (stop, discard, replace or hex)");
}

// Takes the same words as parse_policy but needs its own function: the two enums order their
// values differently, so a cast from one to the other would swap replace and discard.
UnmappablePolicy parse_unmappable(std::string_view v) {
    if (v == "stop") return UnmappablePolicy::stop;
    if (v == "replace") return UnmappablePolicy::replace;
    if (v == "discard") return UnmappablePolicy::discard;
    if (v == "hex") return UnmappablePolicy::hex;
    throw UsageError("invalid argument '" + std::string(v) +
                     "' for --unmappable (stop, replace, discard or hex)");
}

// The caller assigns the result instead of adding it to earlier bits, so the last --restore-hex
// wins: il followed by ni restores ni alone, and none cancels what came before.
uint32_t parse_restore(std::string_view v) {
    if (v == "none") return 0;
    if (v == "il") return FLAG_RESTORE_ILLEGAL_HEX;
    if (v == "ni") return FLAG_RESTORE_NON_ID_HEX;
    if (v == "all") return FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX;
    throw UsageError("invalid argument '" + std::string(v) +
                     "' for --restore-hex (il, ni, all or none)");
}

// Reads a plain decimal number from 1 to 2^30 (1073741824).
size_t parse_size(std::string_view v) {
    constexpr size_t kMax = size_t{1} << 30;
    size_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars reports an empty string and an overflow through ec, but stops quietly at the
    // first character that is no digit. Comparing end catches that: "64k" parses as 64 with end on
    // the k, and is refused.
    if (ec != std::errc() || end != v.data() + v.size() || n == 0 || n > kMax)
        throw UsageError("invalid buffer size '" + std::string(v) + "'");
    return n;
}

// The option getopt_long just refused: a short one by its letter, a long one
// as it was written.
std::string offending_option(char **argv) {
    std::string_view word = optind > 0 ? argv[optind - 1] : "";
    // Cuts the value off: --silent=yes is reported as --silent. Without an equals sign find
    // returns npos and substr keeps the whole word.
    if (word.starts_with("--")) return std::string(word.substr(0, word.find('=')));
    return std::string("-") + static_cast<char>(optopt);
}

// The inverse of parse_policy, for the conflict messages; the words must stay the same in both.
// With no default label, a compiler can warn when a new enumerator has no case.
std::string_view policy_name(IllegalPolicy p) {
    switch (p) {
    case IllegalPolicy::stop: return "stop";
    case IllegalPolicy::discard: return "discard";
    case IllegalPolicy::replace: return "replace";
    case IllegalPolicy::hex: return "hex";
    }
    return "?";
}

// The overload for characters the target cannot hold, chosen by the argument's type; it mirrors
// parse_unmappable.
std::string_view policy_name(UnmappablePolicy p) {
    switch (p) {
    case UnmappablePolicy::stop: return "stop";
    case UnmappablePolicy::replace: return "replace";
    case UnmappablePolicy::discard: return "discard";
    case UnmappablePolicy::hex: return "hex";
    }
    return "?";
}

// How the policies were asked for: -c or //IGNORE (discard everything),
// //TRANSLIT, and the named options.
struct PolicyRequests {
    std::optional<std::string> discard_all;  // "-c" or "//IGNORE", as written
    bool translit = false;
    // Empty means not asked for, which differs from an explicit stop: -c alone is fine, while -c
    // with --illegal=stop is a conflict even though stop is the default.
    std::optional<IllegalPolicy> illegal;
    std::optional<UnmappablePolicy> unmappable;
};

// Expects o to hold its default policies still and req to be complete. Since it sees requests and
// not their order, -c --illegal=hex and --illegal=hex -c fail with the same message.
void apply_policies(const PolicyRequests &req, Options &o) {
    if (req.discard_all) {
        // Repeating what -c already says is allowed: -c --illegal=discard passes.
        if (req.illegal && *req.illegal != IllegalPolicy::discard)
            throw UsageError(*req.discard_all +
                             " conflicts with --illegal=" + std::string(policy_name(*req.illegal)));
        if (req.unmappable && *req.unmappable != UnmappablePolicy::discard)
            throw UsageError(*req.discard_all + " conflicts with --unmappable=" +
                             std::string(policy_name(*req.unmappable)));
        // The module drops before it would transliterate: they cannot combine.
        if (req.translit) throw UsageError("//TRANSLIT conflicts with " + *req.discard_all);
        o.illegal = IllegalPolicy::discard;
        o.unmappable = UnmappablePolicy::discard;
    }
    // Replacement is the fallback for what cannot be transliterated, so any other explicit
    // --unmappable is refused. Illegal input is a separate matter: //TRANSLIT goes with every
    // --illegal policy.
    if (req.translit) {
        if (req.unmappable && *req.unmappable != UnmappablePolicy::replace)
            throw UsageError("//TRANSLIT conflicts with --unmappable=" +
                             std::string(policy_name(*req.unmappable)));
        o.transliterate = true;
        o.unmappable = UnmappablePolicy::replace;
    }
    // After the checks above, a named option either repeats what -c or //TRANSLIT has set or fills
    // in a policy they left alone, so these assignments cannot undo them.
    if (req.illegal) o.illegal = *req.illegal;
    if (req.unmappable) o.unmappable = *req.unmappable;
}

}  // namespace

std::string default_target_codeset() {
    // The locale's code set as the C library names it ("UTF-8", "GB18030",
    // "ANSI_X3.4-1968" in the C locale), when it is one the modules know.
    // The locale is read only here, where it matters.  The C/POSIX locale
    // says ASCII, which would refuse every other character: UTF-8 holds
    // ASCII text unchanged and the rest besides.
    std::setlocale(LC_CTYPE, "");
    // Must follow setlocale, since a program starts in the C locale whatever the environment says.
    // If the environment names a locale that is not installed, setlocale changes nothing and the C
    // locale's name leads to UTF-8 below.
    const char *codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0') return "UTF-8";
    for (const char *ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        if (icv::codeset_names_equal(codeset, ascii)) return "UTF-8";
    if (icv::is_known_codeset(codeset)) return icv::canonical_codeset_name(codeset);
    return "UTF-8";
}

int32_t Options::flags() const {
    // Starts from the --restore-hex bits; the policies below only add to them.
    uint32_t word = restore_flags;
    switch (illegal) {
    case IllegalPolicy::stop: break;
    case IllegalPolicy::discard: word |= FLAG_ILLEGAL_DISCARD; break;
    case IllegalPolicy::replace: word |= FLAG_ILLEGAL_REPLACE; break;
    case IllegalPolicy::hex: word |= FLAG_ILLEGAL_HEX; break;
    }
    switch (unmappable) {
    // Gives the same word as discard, so code that has to tell the two apart must look at the
    // unmappable field, not at the flags.
    case UnmappablePolicy::stop: word |= FLAG_NON_ID_DISCARD; break;
    // Here the absence of a bit means replace, whereas for illegal input it means stop.
    case UnmappablePolicy::replace: break;  // the target's replacement character
    case UnmappablePolicy::discard: word |= FLAG_NON_ID_DISCARD; break;
    case UnmappablePolicy::hex: word |= FLAG_NON_ID_HEX; break;
    }
    if (transliterate) word |= FLAG_TRANSLITERATE;
    // The bits are combined unsigned and the cast keeps their pattern, even if the top one is set
    // and the result is negative.
    return static_cast<int32_t>(word);
}

// Reads all options first, then fills in the default target, settles the policies and checks
// combinations. The first mistake met ends the parse with UsageError, so a returned Options has
// passed every check below.
Options parse_options(int argc, char **argv) {
    Options o;
    PolicyRequests req;

    opterr = 0;  // messages of our own, below
    // getopt_long keeps its position in this global, so it is set back to the first argument in
    // case an earlier scan moved it.
    optind = 1;
    for (;;) {
        // The leading colon makes a missing argument come back as ':' instead of '?', which gives
        // it a message of its own below.
        int c = getopt_long(argc, argv, ":f:t:co:ilshV", kLongOptions, nullptr);
        if (c == -1) break;
        // optarg is null for options that take no argument, and a string_view must not be built
        // from a null pointer.
        std::string_view arg = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'f':
            o.from = arg;
            o.from_given = true;
            break;
        case 't':
            o.to = arg;
            // An empty -t still counts as given, so the locale's code set does not take its place.
            o.to_given = true;
            break;
        case 'c': req.discard_all = "-c"; break;
        case 'o': o.output = arg; break;
        case 'l': o.list = true; break;
        case 's': o.silent = true; break;
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        // Kept in req, not in o, until the target's suffixes are known too.
        case opt_illegal: req.illegal = parse_policy(arg); break;
        case opt_unmappable: req.unmappable = parse_unmappable(arg); break;
        case opt_restore_hex: o.restore_flags = parse_restore(arg); break;
        case 'i': o.rewrite = true; break;
        case opt_dry_run: o.dry_run = true; break;
        case opt_no_temp_file: o.no_temp_file = true; break;
        case opt_in_place:
            o.no_temp_file = true;
            o.warnings.emplace_back(
                "--in-place is deprecated and will go: it is called --no-temp-file now "
                "(to convert files onto themselves, use -i)");
            break;
        case opt_module_dir: o.module_dir = arg; break;
        case opt_progress: o.progress = true; break;
        case opt_buffer_size: {
            // "4096,65536" sets both sizes. "4096" has no comma, so substr takes it whole and the
            // output buffer keeps its default. "4096," leaves an empty second part, which
            // parse_size refuses.
            size_t comma = arg.find(',');
            o.input_buffer = parse_size(arg.substr(0, comma));
            if (comma != std::string_view::npos)
                o.output_buffer = parse_size(arg.substr(comma + 1));
            break;
        }
        case ':': throw UsageError("option '" + offending_option(argv) + "' requires an argument");
        default:
            // getopt_long gives a long option's value when it has an argument
            // it does not take, and 0 when it is unknown.
            if (optopt != 0 && std::string_view(argv[optind - 1]).starts_with("--"))
                throw UsageError("option '" + offending_option(argv) + "' takes no argument");
            throw UsageError("unrecognized option '" + offending_option(argv) + "'");
        }
    }
    // getopt_long has moved the operands behind the options by now, so what remains from optind on
    // is files, including words after a bare "--".
    for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);

    if (!o.to_given) o.to = default_target_codeset();
    // Only the target is split below; a suffix on the source would otherwise stay part of its
    // name.
    if (o.from.find("//") != std::string::npos)
        throw UsageError("'" + o.from +
                         "': suffixes such as //IGNORE belong after the target code set");
    icv::CodesetSuffixes suffixes;
    try {
        suffixes = icv::split_codeset_suffixes(o.to);
    } catch (const icv::UnknownSuffix &e) {
        // Rethrown as UsageError so that an unknown suffix is handled like any other command line
        // mistake.
        throw UsageError(e.what());
    }
    // With both -c and //IGNORE, the messages name -c.
    if (suffixes.ignore && !req.discard_all) req.discard_all = "//IGNORE";
    req.translit = suffixes.translit;
    // Has to wait until here, when both the options and the suffixes have been added to req.
    apply_policies(req, o);

    if (o.list && !o.files.empty())
        throw UsageError("extra operand '" + o.files.front() + "' after -l");
    if (o.output && o.output->empty()) throw UsageError("empty output file name");
    // Together with the next check this also rules out --no-temp-file with -i: without -o it fails
    // here, with -o it fails there.
    if (o.no_temp_file && !o.output) throw UsageError("--no-temp-file needs an output file (-o)");
    if (o.rewrite && o.output)
        throw UsageError("-i rewrites each file onto itself: it takes no -o");
    if (o.rewrite && o.files.empty()) throw UsageError("-i needs the files to rewrite");
    // "-" stands for standard input, which has no file to be replaced; one such operand refuses
    // the whole run before any file is touched.
    if (o.rewrite)
        for (const std::string &f : o.files)
            if (f == "-") throw UsageError("-i cannot rewrite standard input");
    if (o.dry_run && !o.rewrite) throw UsageError("--dry-run goes with -i");
    if (o.module_dir && o.module_dir->empty()) throw UsageError("empty module directory");
    return o;
}

namespace {

// "\nEditions of GB18030:\n  GB18030       the ...": the host's lines.
std::string editions_text() {
    std::string text = "\nEditions of GB18030:\n";
    for (const icv::CodesetEdition &e : icv::codeset_editions()) {
        std::string name = e.name;
        // Pads the name to 14 columns so that the descriptions line up: GB18030 has 7 letters and
        // gets 7 spaces. A name longer than 14 would be cut, and one of exactly 14 would touch its
        // description.
        name.resize(14, ' ');
        text += "  " + name + e.line + "\n";
    }
    return text;
}

}  // namespace

std::string usage_text() {
    // The defaults named in this text repeat the initial values in Options and must be changed
    // along with them. The literal ends at the first closing parenthesis followed by a double
    // quote, so the text cannot contain that pair.
    return R"(Usage: icvconv [OPTION]... [FILE]...
  or:  icvconv -i [OPTION]... FILE...
Convert the text of each FILE from one code set to another, writing the result
to standard output.  With no FILE, or when FILE is -, read standard input.

  -f, --from-code=NAME     code set of the input (default GB18030-2022, which
                           reads every 2000-edition text too; it differs from
                           -f GB18030 in 38 codes that the 2022 edition maps to
                           their standard characters, and it reads the
                           characters beyond U+FFFF)
  -t, --to-code=NAME[//IGNORE][//TRANSLIT]
                           code set of the output (default: the locale's code
                           set when it is a known one, else UTF-8, as in the
                           C/POSIX locale, whose code set is ASCII); //IGNORE
                           is -c, //TRANSLIT transliterates what the target
                           cannot hold where possible and replaces the rest
  -c                       discard illegal input and characters the target
                           cannot hold (--illegal=discard --unmappable=discard)
      --illegal=POLICY     what to do with illegal input:
                             stop     report its position and exit (default)
                             discard  drop it
                             replace  write the replacement character
                             hex      write "IL--XX" for each byte XX
      --unmappable=POLICY  what to do with a character the target cannot hold:
                             stop     report it and its position and exit
                                      (default)
                             replace  write the replacement character
                             discard  drop it
                             hex      write "NI--XX" for each byte XX
                           a summary on standard error counts them
      --restore-hex=WHICH  turn escapes in the input back into raw bytes:
                             il ("IL--XX"), ni ("NI--XX"), all, or none
  -o, --output=FILE        write to FILE (- is standard output); it is replaced
                           only when the whole conversion succeeded
      --no-temp-file       with -o, write FILE directly instead of through a
                           temporary copy: a failure leaves it partly written
                           (--in-place is an old name of this option)
  -i, --rewrite            convert each FILE onto itself: through a temporary
                           copy beside it, keeping its mode and owner; a FILE
                           that fails is left as it was
      --dry-run            with -i, convert without writing and report the
                           files that would fail
      --module-dir=DIR     look for conversion modules (FROM@TO.so) in DIR
      --progress           show progress on standard error
  -s, --silent             do not print warnings (the summaries above)
  -l, --list               list the code sets the module directory converts;
                           with -f or -t, what converts from or into one
  -h, --help               show this help and exit
  -V, --version            show the version and the module directory, and exit

Exit status: 0 on success, 1 when a conversion or file operation failed,
2 for a wrong command line.
)" + editions_text();
}

}  // namespace icvconv
