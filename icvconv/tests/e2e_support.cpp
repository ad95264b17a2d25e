// SPDX-License-Identifier: MIT
#include "e2e_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/conversion.h"
#include "tests/support/random.h"

namespace fs = std::filesystem;

namespace icvtest {

// Supports end-to-end tests of icvconv with process runs, test data, reference conversions through
// the host layer, and copies that another user can run. Command lines go through with_pair on
// their way to the program; it puts the defaults in front, where a "--" in args cannot turn them
// into operands, so {"-t", "X", "f"} becomes {"-f", "GB18030", "-t", "X", "f"}. The two
// unprivileged classes prepare their copies in the constructor and switch to nobody only when the
// tests run as root. Helpers throw when their own setup fails, while the outcome of a run comes
// back as a RunResult.
std::vector<std::string> with_pair(const std::vector<std::string> &args) {
    auto given = [&](const char *short_form, const char *long_form) {
        for (const std::string &a : args) {
            // Arguments after "--" are operands, so a file named "-f" there does not count as the
            // option. The prefix match below also accepts joined forms such as "-fGB18030" and
            // "--from-code=GB18030".
            if (a == "--") return false;
            if (a.starts_with(short_form) || a.starts_with(long_form)) return true;
        }
        return false;
    };
    std::vector<std::string> all;
    if (!given("-f", "--from-code")) all.insert(all.end(), {"-f", "GB18030"});
    if (!given("-t", "--to-code")) all.insert(all.end(), {"-t", "UCS-4BE"});
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

RunResult icvconv(const std::vector<std::string> &args, const RunOptions &options) {
    return run_process(kIcvconv, with_pair(args), options);
}

RunResult icvconv(const std::vector<std::string> &args, const std::string &input) {
    RunOptions options;
    options.input = input;
    return run_process(kIcvconv, with_pair(args), options);
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    // An empty file inserts nothing and sets failbit on s, but str() still returns the empty
    // string.
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // A failed open also shows up here, because writing to a stream that did not open leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ucs4be(const std::u32string &text) {
    std::string out;
    out.reserve(text.size() * 4);
    // High byte first, without checking the value: U+20AC becomes 00 00 20 AC.
    for (char32_t c : text)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((c >> shift) & 0xFF));
    return out;
}

std::string ucs4be_ascii(const std::string &ascii) {
    // Each char is widened on its own, so the text must stay below 0x80; where char is signed, a
    // higher byte would be sign-extended into a wrong code point.
    return ucs4be(std::u32string(ascii.begin(), ascii.end()));
}

std::u32string decode_utf8(const std::string &utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone decides the length, and the continuation bytes are read unchecked,
        // so the input must be valid and complete. For E2 82 AC the length is 3 and c goes 0x2,
        // 0x82, 0x20AC.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return out;
}

std::string gb18030_text(size_t bytes, uint32_t seed, size_t stray) {
    Random rnd(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return rnd.between(lo, hi); };
    static const char kAscii[] = "abcdefghjklmopqrstuvwxyz0123456789 .,;:-\n";
    std::string out;
    out.reserve(bytes + 8);
    // Roughly one illegal sequence every `gap` bytes.
    size_t gap = stray > 0 ? bytes / stray : 0;
    // Without strays the mark lies past the last size the loop tests, so it is never reached. The
    // same happens when stray exceeds bytes, as gap is then 0.
    size_t next_stray = gap > 0 ? pick(1, static_cast<uint32_t>(gap)) : bytes + 1;
    // The last sequence is not cut to fit, so the result can be up to three bytes longer than
    // asked.
    while (out.size() < bytes) {
        if (out.size() >= next_stray) {
            // A distance from 1 to 2 * gap averages about gap: 1000 bytes with 10 strays give
            // steps of 1 to 200.
            next_stray = out.size() + pick(1, static_cast<uint32_t>(2 * gap));
            switch (pick(0, 3)) {
            // 0x80 and 0xFF lie outside the lead byte range 0x81 to 0xFE, so each is a bad
            // sequence of one byte.
            case 0: out += '\x80'; break;
            case 1: out += '\xFF'; break;
            case 2: out += "\x81 "; break;              // lead byte, then a space
            // Its linear index is (0x90 - 0x81) * 12600 = 189000, beyond the last mapped index
            // 39419.
            default: out += "\x90\x30\x81\x30"; break;  // well formed, unmapped
            }
            continue;
        }
        switch (pick(0, 3)) {
        // The last index is that of the newline; the terminating null is left out.
        case 0: out += kAscii[pick(0, sizeof kAscii - 2)]; break;
        case 1:
        case 2: {
            out += static_cast<char>(pick(0x81, 0xFE));
            uint32_t trail = pick(0x40, 0xFE);
            // 0x7F is the one value in this range that is not a trail byte.
            if (trail == 0x7F) trail = 0x80;
            out += static_cast<char>(trail);
            break;
        }
        default: {
            // Linear index into 0x81308130 .. 0x8431A439.
            uint32_t index = pick(0, 39419);
            // The index is split into digits of base 10, 126 and 10 from the right. 39419 gives 3,
            // 1, 35 and 9, hence 84 31 A4 39.
            out += static_cast<char>(0x81 + index / 12600);
            out += static_cast<char>(0x30 + index / 1260 % 10);
            out += static_cast<char>(0x81 + index / 10 % 126);
            out += static_cast<char>(0x30 + index % 10);
            break;
        }
        }
    }
    return out;
}

std::string random_bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    Random rnd(seed);
    // Only whole groups of four are filled; for n = 10, byte 8 stays zero and byte 9 becomes the
    // newline.
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t v = rnd.bits();
        std::memcpy(&s[i], &v, 4);
    }
    if (n > 0) s.back() = '\n';
    return s;
}

namespace {

// The size of the whole output, found by converting through a small buffer.
size_t output_size(const std::string &from, const std::string &to, int32_t flags,
                   const std::string &input) {
    icv::Conversion conv = icv::Conversion::open(kModuleDir, from, to, flags);
    char scratch[65536];
    size_t total = 0;
    const char *in = input.data();
    size_t inleft = input.size();
    // Two phases: convert is repeated until it has taken all the input, then flush until nothing
    // is pending. E2BIG only means that scratch is full, so the next round empties it and goes on
    // from in and inleft.
    for (bool flushing = false;;) {
        char *o = scratch;
        size_t room = sizeof scratch;
        size_t r = flushing ? conv.flush(&o, &room) : conv.convert(&in, &inleft, &o, &room);
        // Saved at once, before a later call can change errno.
        int err = errno;
        total += sizeof scratch - room;
        if (r == static_cast<size_t>(-1) && err != E2BIG)
            throw std::runtime_error("conversion failed: errno " + std::to_string(err));
        if (r != static_cast<size_t>(-1)) {
            if (flushing) return total;
            flushing = true;
        }
    }
}

}  // namespace

std::string convert_in_one_call(const std::string &from, const std::string &to, int32_t flags,
                                const std::string &input) {
    const size_t size = output_size(from, to, flags, input);
    // Some room to spare: with the output exactly full, a call stops with
    // E2BIG before input that would write nothing (a dropped character, the
    // start of an escape).
    std::string out(size + 64, '\0');
    // A second conversion object, so that no state of the measuring run carries over.
    icv::Conversion conv = icv::Conversion::open(kModuleDir, from, to, flags);
    const char *in = input.data();
    size_t inleft = input.size();
    char *o = out.data();
    size_t room = out.size();
    // E2BIG is an error here too, since a retry would no longer be one call.
    if (conv.convert(&in, &inleft, &o, &room) == static_cast<size_t>(-1))
        throw std::runtime_error("conversion failed: errno " + std::to_string(errno));
    if (conv.flush(&o, &room) == static_cast<size_t>(-1)) throw std::runtime_error("flush failed");
    // The spare room lets surplus output show up as a different count; only the lengths are
    // compared.
    if (out.size() - room != size)
        throw std::runtime_error("one call wrote other than the chunked conversion");
    out.resize(size);
    return out;
}

fs::path install_copy(const fs::path &dir, const std::vector<std::string> &modules) {
    const fs::path bin = dir / "prefix" / "bin";
    // The ".." parts are resolved in the text of the path, so neither directory has to exist yet.
    const fs::path module_dir = (bin / TEST_MODULE_DIR_FROM_BINDIR).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(module_dir);
    // copy_file refuses to overwrite, so each call needs a dir without an earlier copy.
    fs::copy_file(kIcvconv, bin / "icvconv");
    for (const std::string &m : modules) fs::copy_file(kModuleDir / m, module_dir / m);
    return bin / "icvconv";
}

std::vector<std::string> names_in(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

const char kSetpriv[] = "/usr/bin/setpriv";

// Directories from `dir` up to the root that others may enter: a copy of the
// program under a closed one would not start.
void open_to_others(const fs::path &dir) {
    for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path())
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
            throw std::runtime_error(p.string() + " is closed to other users");
}

}  // namespace

UnprivilegedIcvconv::UnprivilegedIcvconv(const fs::path &dir) : program_(kIcvconv) {
    // The empty prefix_ left here is what tells operator() to start the program directly.
    if (geteuid() != 0) return;
    if (!fs::exists(kSetpriv))
        throw std::runtime_error(std::string(kSetpriv) + " is needed to run as nobody");
    const fs::path copy = dir / "unprivileged";
    program_ = install_copy(copy, {"GB18030@UCS-4BE.so", "UCS-4BE@GB18030.so"}).string();
    // Comes after the copy, because the directories must exist for their permissions to be read.
    open_to_others(copy);
    // The "--" keeps setpriv from taking icvconv's options as its own. The path of setpriv is not
    // part of this prefix, unlike in Unprivileged.
    prefix_ = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program_};
}

RunResult UnprivilegedIcvconv::operator()(const std::vector<std::string> &args,
                                          const RunOptions &options) const {
    // Paired before the prefix is added: with_pair would stop at the "--" in prefix_ and put the
    // defaults among setpriv's options.
    const std::vector<std::string> paired = with_pair(args);
    if (prefix_.empty()) return run_process(program_, paired, options);
    std::vector<std::string> all = prefix_;
    all.insert(all.end(), paired.begin(), paired.end());
    return run_process(kSetpriv, all, options);
}

namespace {

// Numeric, as lchown needs; the setpriv prefix uses the same numbers, so files given away belong
// to the user of the run.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

}  // namespace

Unprivileged::Unprivileged(const fs::path &scratch) {
    const fs::perms searchable = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    fs::permissions(scratch, searchable, fs::perm_options::add);
    fs::path bin = scratch / "unprivileged-bin";
    fs::path modules = bin / "modules";
    fs::create_directories(modules);
    // Sets exactly 0755 whatever the umask, whereas scratch above only gains bits.
    fs::permissions(bin, searchable);
    fs::permissions(modules, searchable);
    fs::copy_file(kIcvconv, bin / "icvconv");
    for (const auto &entry : fs::directory_iterator(kModuleDir))
        if (entry.path().extension() == ".so")
            fs::copy_file(entry.path(), modules / entry.path().filename());
    icvconv_ = (bin / "icvconv").string();
    modules_ = modules.string();
    if (geteuid() == 0)
        prefix_ = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                   "--regid=" + std::to_string(kNogroup), "--clear-groups", "--"};
}

std::vector<std::string> Unprivileged::args(const std::vector<std::string> &args) const {
    // In front of the caller's arguments, so that a "--" among them cannot hide the option.
    std::vector<std::string> all{"--module-dir", modules_};
    const std::vector<std::string> paired = with_pair(args);
    all.insert(all.end(), paired.begin(), paired.end());
    return all;
}

void Unprivileged::give_to_nobody(const fs::path &path) {
    // Run by another user than root, the tests run as that user.
    if (geteuid() != 0) return;
    // Changes a symbolic link itself, not its target, and does not descend into a directory.
    if (lchown(path.c_str(), kNobody, kNogroup) != 0)
        throw std::runtime_error("cannot chown " + path.string());
}

void ScratchDirTest::SetUp() {
    std::string templ = (fs::temp_directory_path() / "icvconv-test-XXXXXX").string();
    // mkdtemp writes the final name into templ, which is why dir_ is set only afterwards.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    // mkdtemp creates the directory with mode 0700, which would shut out a run as nobody.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

void ScratchDirTest::TearDown() {
    // Collects errors instead of throwing, so a failed cleanup does not fail the test. The loop
    // changes a directory's permissions before the iterator steps into it, so a closed one can
    // still be entered.
    std::error_code ec;
    // Restore permissions a test may have taken away, then remove everything.
    for (const auto &entry : fs::recursive_directory_iterator(dir_, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

}  // namespace icvtest
