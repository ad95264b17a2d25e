// SPDX-License-Identifier: MIT
// The host layer: code set names, the module directory, and loading and
// driving modules (stand-ins built for this test, and the real ones).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/codeset_alias.h"
#include "host/codeset_name.h"
#include "host/codeset_repertoire.h"
#include "host/conversion.h"
#include "host/module_dir.h"
#include "host/related_codeset.h"
#include "icv/icv_module.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFakeDir = FAKE_MODULE_DIR;
const fs::path kRealDir = REAL_MODULE_DIR;

TEST(CodesetName, AcceptsOnlySafeNames) {
    for (const char *good : {"GB18030", "UCS-4BE", "utf_8", "ISO8859.1", "a", "..."})
        EXPECT_TRUE(icv::is_valid_codeset_name(good)) << good;
    for (const char *bad :
         {"", ".", "..", "../x", "a/b", "/etc", "A@B", "x y", "a\\b", "a\nb", "\xC3\xA9"})
        EXPECT_FALSE(icv::is_valid_codeset_name(bad)) << bad;
    EXPECT_TRUE(icv::codeset_names_equal("gb18030", "GB18030"));
    EXPECT_FALSE(icv::codeset_names_equal("GB18030", "GB1803"));
    EXPECT_EQ(icv::module_file_name("GB18030", "UCS-4BE"), "GB18030@UCS-4BE.so");
}

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "icv-host-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const fs::path &p) { std::ofstream(p) << "x"; }
    fs::path dir_;
};

using ModuleDir = ScratchDir;

TEST_F(ModuleDir, PrefersTheInstalledTreeThenTheBuildTree) {
    icv::ModuleDirCandidates c;
    c.executable = dir_ / "build" / "icvconv" / "icvconv";
    c.relative_to_executable = "../lib/icv/modules";
    c.build_tree = dir_ / "build";
    c.build_dir = dir_ / "build" / "modules";
    c.install_dir = dir_ / "nowhere";
    const fs::path beside = dir_ / "build" / "lib" / "icv" / "modules";

    EXPECT_EQ(icv::choose_module_dir(c), beside);  // nothing exists: named in errors
    fs::create_directories(c.build_dir);
    EXPECT_EQ(icv::choose_module_dir(c), c.build_dir);
    fs::create_directories(beside);  // an install into the build tree
    EXPECT_EQ(icv::choose_module_dir(c), beside);

    c.executable.clear();  // /proc/self/exe unreadable
    EXPECT_EQ(icv::choose_module_dir(c), c.install_dir);
}

// An installed program whose modules are missing does not fall back to the
// build tree it was built in.
TEST_F(ModuleDir, NeverTheBuildTreeForAProgramOutsideIt) {
    icv::ModuleDirCandidates c;
    c.executable = dir_ / "prefix" / "bin" / "icvconv";
    c.relative_to_executable = "../lib/icv/modules";
    c.build_tree = dir_ / "build";
    c.build_dir = dir_ / "build" / "modules";
    c.install_dir = dir_ / "nowhere";
    fs::create_directories(c.build_dir);
    EXPECT_EQ(icv::choose_module_dir(c), dir_ / "prefix" / "lib" / "icv" / "modules");

    // A build tree whose name is a prefix of the program's directory's name.
    c.executable = dir_ / "build-other" / "bin" / "icvconv";
    EXPECT_EQ(icv::choose_module_dir(c), dir_ / "build-other" / "lib" / "icv" / "modules");
}

TEST(ModuleDirDefault, FromTheBuildTreeIsTheBuildTreesDirectory) {
    EXPECT_EQ(icv::default_module_dir(), kRealDir);
}

TEST_F(ModuleDir, ListsWellNamedModuleFilesSorted) {
    for (const char *name : {"B@A.so", "A@C.so", "A@B.so", "README", "A@B.so.1", "@A.so", "A@.so",
                             "a b@c.so", "A@B@C.so", "AB.so"})
        touch(dir_ / name);
    fs::create_directory(dir_ / "D@E.so");
    fs::create_symlink("A@B.so", dir_ / "L@M.so");
    fs::create_symlink("missing", dir_ / "X@Y.so");

    std::vector<std::string> found;
    for (const icv::ModuleEntry &m : icv::list_modules(dir_)) {
        found.push_back(m.from + ">" + m.to);
        EXPECT_EQ(m.path, dir_ / icv::module_file_name(m.from, m.to));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"A>B", "A>C", "B>A", "L>M"}));
    EXPECT_THROW(icv::list_modules(dir_ / "missing"), fs::filesystem_error);
}

std::string open_error(const fs::path &dir, const char *from, const char *to, int32_t flags = 0) {
    try {
        icv::Conversion::open(dir, from, to, flags);
    } catch (const icv::HostError &e) {
        return e.what();
    }
    return "(opened)";
}

// The alias table: names compared without regard to case, each alias to the
// name the modules carry, other names unchanged.
TEST(CodesetAlias, AliasesNameTheModulesCodeSets) {
    const std::pair<const char *, const char *> cases[] = {
        {"UTF8", "UTF-8"},       {"utf8", "UTF-8"},       {"UCS-4", "UCS-4BE"},
        {"ucs4", "UCS-4BE"},     {"UTF16", "UTF-16"},     {"utf16le", "UTF-16LE"},
        {"UTF16BE", "UTF-16BE"}, {"UTF32", "UTF-32"},     {"Utf32Le", "UTF-32LE"},
        {"UTF32BE", "UTF-32BE"}, {"GB-18030", "GB18030"}, {"cp54936", "GB18030-2022"},
        {"UTF-8", "UTF-8"},      {"utf-8", "utf-8"},      {"GB18030", "GB18030"},
        {"LATIN1", "LATIN1"},
    };
    for (auto [name, canonical] : cases)
        EXPECT_EQ(icv::canonical_codeset_name(name), canonical) << name;
    EXPECT_EQ(icv::codeset_aliases("UCS-4BE"),
              (std::vector<std::string>{"UCS-4", "UCS4", "UCS4BE"}));
    EXPECT_EQ(icv::codeset_aliases("utf-8"), (std::vector<std::string>{"UTF8"}));
    EXPECT_TRUE(icv::codeset_aliases("LATIN1").empty());
}

// A slip of one or two characters finds the known name, through its aliases
// too; a different name finds nothing.
TEST(CodesetAlias, ClosestNameForASlip) {
    const std::vector<std::string> known = {"UCS-4BE", "UTF-16", "UTF-16BE", "UTF-8", "GB18030"};
    const std::pair<const char *, const char *> cases[] = {
        {"UTF-9", "UTF-8"},    {"utf_8", "UTF-8"},  {"UTF-16BF", "UTF-16BE"},
        {"UCS-4B", "UCS-4BE"}, {"UCS5", "UCS-4BE"}, {"GB18031", "GB18030"},
        {"GB1803", "GB18030"}, {"LATIN1", ""},      {"U", ""},
        {"EUC-JP", ""},
    };
    for (auto [name, closest] : cases)
        EXPECT_EQ(icv::closest_codeset_name(name, known), closest) << name;
}

// Names of other code sets, however spelt, lead to what they are; names of
// code sets here, and slips, are not the table's.
TEST(RelatedCodeset, NamesWhatANameIs) {
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"BIG5", nullptr, "Big5 is not supported yet"},
        {"big-5", nullptr, "Big5 is not supported yet"},
        {"Big5_HKSCS", nullptr, "Big5-HKSCS is not supported yet"},
        {"GB_2312-80", "GB2312",
         "that names GB 2312 without the EUC form; text labelled GB2312 is EUC-CN"},
        {"UCS-2LE", "UTF-16LE", "UCS-2 is UTF-16 without surrogate pairs"},
        {"ANSI_X3.4-1968", "UTF-8",
         "ASCII text is UTF-8 as it is; there is no ASCII-only code set"},
    };
    for (const auto &[name, instead, note] : cases) {
        const std::optional<icv::RelatedCodeset> r = icv::related_codeset(name);
        ASSERT_TRUE(r) << name;
        EXPECT_STREQ(r->instead, instead) << name;
        EXPECT_STREQ(r->note, note) << name;
    }
    for (const char *name : {"GBK", "GB2312", "UTF-8", "BIG6", "LATIN1", ""})
        EXPECT_FALSE(icv::related_codeset(name)) << name;
}

TEST(Conversion, ReportsWhyItCannotOpen) {
    EXPECT_THROW(icv::Conversion::open(kFakeDir, "../fake_modules/FAKE", "MIN"),
                 icv::InvalidCodesetName);
    EXPECT_THROW(icv::Conversion::open(kFakeDir, "FAKE", ""), icv::InvalidCodesetName);
    EXPECT_THROW(icv::Conversion::open(kFakeDir, "FAKE", "NONE"), icv::NoConversion);

    const std::string dir = kFakeDir.string();
    // A missing pair names what the directory has on the unknown side.
    EXPECT_EQ(open_error(kFakeDir, "FAKE", "NONE"),
              "no conversion from FAKE to NONE; known targets: CTL, EMPTY, FAIL, MIN");
    EXPECT_EQ(open_error(kFakeDir, "FAKE", "MINI"),
              "no conversion from FAKE to MINI (did you mean MIN?); known targets: CTL, EMPTY, "
              "FAIL, MIN");
    EXPECT_EQ(open_error(kFakeDir, "FAK", "MIN"),
              "no conversion from FAK to MIN (did you mean FAKE?); known sources: FAKE");
    // With nothing to compare with, the module's path.
    EXPECT_EQ(open_error(kFakeDir / "none", "FAKE", "NONE"),
              "no conversion from FAKE to NONE (" + dir + "/none/FAKE@NONE.so: no such module)");
    EXPECT_EQ(
        open_error(kFakeDir, "FAKE", "EMPTY"),
        "no conversion from FAKE to EMPTY (" + dir + "/FAKE@EMPTY.so: no entry point _icv_open)");
    EXPECT_EQ(open_error(kFakeDir, "FAKE", "FAIL"),
              std::string("cannot open conversion from FAKE to FAIL: ") + std::strerror(ENOMEM));
    EXPECT_EQ(open_error(kFakeDir, "FAKE", "MIN", FLAG_ILLEGAL_HEX),
              "no conversion from FAKE to MIN with behaviour flags (" + dir +
                  "/FAKE@MIN.so: neither _icv_open_attr nor _icv_iconvctl)");
}

TEST_F(ScratchDir, FileThatIsNotAModule) {
    touch(dir_ / "X@Y.so");
    std::string message = open_error(dir_, "X", "Y");
    EXPECT_EQ(message.rfind("no conversion from X to Y (" + (dir_ / "X@Y.so").string(), 0), 0u)
        << message;
    fs::create_directory(dir_ / "D@E.so");
    EXPECT_EQ(open_error(dir_, "D", "E"),
              "no conversion from D to E (" + (dir_ / "D@E.so").string() + ": is a directory)");
}

int *fake_counter(const char *module, const char *name) {
    // The module is loaded by the conversion; find it without loading it again.
    std::string path = (kFakeDir / module).string();
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return nullptr;
    int *counter = static_cast<int *>(dlsym(h, name));
    dlclose(h);
    return counter;
}

TEST(Conversion, MovesAndClosesEachHandleOnce) {
    icv::Conversion a = icv::Conversion::open(kFakeDir, "FAKE", "MIN");
    int *opens = fake_counter("FAKE@MIN.so", "fake_open_count");
    int *closes = fake_counter("FAKE@MIN.so", "fake_close_count");
    ASSERT_NE(opens, nullptr);
    ASSERT_NE(closes, nullptr);
    int base_opens = *opens, base_closes = *closes;
    {
        icv::Conversion b = std::move(a);
        icv::Conversion c = icv::Conversion::open(kFakeDir, "FAKE", "MIN");
        EXPECT_EQ(*opens - base_opens, 1);
        c = std::move(b);  // c's own handle is closed here
        EXPECT_EQ(*closes - base_closes, 1);

        const char text[] = "abc";
        const char *in = text;
        size_t inleft = 3;
        char out[8];
        char *o = out;
        size_t room = sizeof out;
        EXPECT_EQ(c.convert(&in, &inleft, &o, &room), 0u);
        EXPECT_EQ(std::string(out, 3), "abc");
        EXPECT_FALSE(c.has_control());
        EXPECT_FALSE(c.has_convert_string());
        int32_t word = 0;
        errno = 0;
        EXPECT_EQ(c.control(CTL_QUERY_FLAGS, &word), -1);
        EXPECT_EQ(errno, ENOTSUP);
        size_t inlen = 1, outlen = 1;
        EXPECT_EQ(c.convert_string("a", &inlen, out, &outlen, 0), static_cast<size_t>(-1));
    }
    // Every handle closed once; the module stays loaded for the next open.
    EXPECT_EQ(*closes - base_closes, 2);
    EXPECT_EQ(fake_counter("FAKE@MIN.so", "fake_close_count"), closes);
}

// A module file is loaded and checked once: opening it again reuses the
// loaded module, while a file put in its place (another file identity) is
// loaded afresh once no conversion holds the old one.
TEST_F(ScratchDir, LoadsAModuleFileOnceAndAReplacedOneAgain) {
    const fs::path module = dir_ / "FAKE@MIN.so";
    auto opens_of_loaded = [&] {
        void *h = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(h, nullptr);
        if (h == nullptr) return -1;
        int opens = *static_cast<int *>(dlsym(h, "fake_open_count"));
        dlclose(h);
        return opens;
    };
    icv::set_module_recheck_interval(std::chrono::nanoseconds(0));
    fs::copy_file(kFakeDir / "FAKE@MIN.so", module);
    { icv::Conversion a = icv::Conversion::open(dir_, "FAKE", "MIN"); }
    {
        icv::Conversion b = icv::Conversion::open(dir_, "FAKE", "MIN");
        EXPECT_EQ(opens_of_loaded(), 2) << "the second open loaded another copy";
    }
    fs::copy_file(kFakeDir / "FAKE@MIN.so", dir_ / "next.so");
    fs::rename(dir_ / "next.so", module);
    icv::Conversion c = icv::Conversion::open(dir_, "FAKE", "MIN");
    EXPECT_EQ(opens_of_loaded(), 1) << "the replaced file was not loaded afresh";
    icv::set_module_recheck_interval(std::chrono::seconds(1));
}

// Opens from many threads at once, each checking the file again, share one
// loaded module (run under ThreadSanitizer by the tsan preset).
TEST(Conversion, OpensFromManyThreadsShareTheLoadedModule) {
    icv::set_module_recheck_interval(std::chrono::nanoseconds(0));
    std::vector<std::thread> threads;
    std::vector<int> failures(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                icv::Conversion c = icv::Conversion::open(kFakeDir, "FAKE", "MIN");
                const char text[] = "ab";
                const char *in = text;
                size_t inleft = 2, room = 2;
                char out[2];
                char *o = out;
                if (c.convert(&in, &inleft, &o, &room) != 0 || out[1] != 'b') ++failures[t];
                size_t inlen = 1, outlen = 8;
                char buf[8];
                if (icv::Conversion::convert_string_once(kRealDir.native(), "GB18030", "UCS-4BE",
                                                         "A", &inlen, buf, &outlen, 0) != 0u)
                    ++failures[t];
            }
        });
    for (std::thread &th : threads) th.join();
    icv::set_module_recheck_interval(std::chrono::seconds(1));
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    void *h = dlopen((kFakeDir / "FAKE@MIN.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    dlclose(h);
}

TEST(Conversion, SetsFlagsThroughControlWithoutOpenAttr) {
    icv::Conversion c = icv::Conversion::open(kFakeDir, "FAKE", "CTL", 0x1234);
    int32_t word = 0;
    ASSERT_TRUE(c.has_control());
    EXPECT_EQ(c.control(CTL_QUERY_FLAGS, &word), 0);
    EXPECT_EQ(word, 0x1234);
}

TEST(Conversion, DrivesARealModule) {
    // Names differ from the file's only in case.
    icv::Conversion c = icv::Conversion::open(kRealDir, "gb18030", "ucs-4be", FLAG_ILLEGAL_REPLACE);
    EXPECT_EQ(c.module_path(), kRealDir / "GB18030@UCS-4BE.so");
    EXPECT_EQ(c.from(), "gb18030");
    ASSERT_TRUE(c.has_control());
    int32_t word = 0;
    EXPECT_EQ(c.control(CTL_QUERY_FLAGS, &word), 0);
    EXPECT_EQ(word, FLAG_ILLEGAL_REPLACE);

    const std::string input = "A\x80\xB0\xA1";
    const char *in = input.data();
    size_t inleft = input.size();
    char out[64];
    char *o = out;
    size_t room = sizeof out;
    ASSERT_EQ(c.convert(&in, &inleft, &o, &room), 0u);
    ASSERT_EQ(c.flush(&o, &room), 0u);
    EXPECT_EQ(std::string(out, o), std::string("\0\0\0A\0\0\0?\0\0\x55\x4A", 12));

    ASSERT_TRUE(c.has_convert_string());
    size_t inlen = 2, outlen = sizeof out;
    EXPECT_EQ(c.convert_string("A\x81", &inlen, out, &outlen, FLAG_ILLEGAL_REPLACE), 0u);
    EXPECT_EQ(inlen, 0u);
    EXPECT_EQ(std::string(out, sizeof out - outlen), std::string("\0\0\0A\0\0\0?", 8));
    c.reset();
}

}  // namespace

namespace repertoire {

// Converts in with the real module from@to in one call; the count of
// non-identical conversions, or nullopt when the call fails.
std::optional<size_t> count_through(const std::string &from, const std::string &to,
                                    const std::string &in, std::string *out = nullptr) {
    icv::Conversion c = icv::Conversion::open(kRealDir, from, to);
    std::string buffer(in.size() * 8 + 64, '\0');
    const char *ip = in.data();
    size_t ileft = in.size();
    char *op = buffer.data();
    size_t oleft = buffer.size();
    size_t r = c.convert(&ip, &ileft, &op, &oleft);
    if (r == static_cast<size_t>(-1) || c.flush(&op, &oleft) == static_cast<size_t>(-1))
        return std::nullopt;
    if (out != nullptr) out->assign(buffer.data(), buffer.size() - oleft);
    return r;
}

// One value in the code set `form`: UCS-4BE itself, the GB18030 editions
// from UCS-4BE, the other forms by way of GB18030-2022.
std::optional<std::string> encode(uint32_t cp, const std::string &form) {
    std::string ucs4;
    for (int shift = 24; shift >= 0; shift -= 8)
        ucs4.push_back(static_cast<char>(cp >> shift & 0xFF));
    if (form == "UCS-4BE") return ucs4;
    std::string out;
    std::optional<size_t> r =
        count_through("UCS-4BE", form.starts_with("GB18030") ? form : "GB18030-2022", ucs4, &out);
    if (!r || *r != 0) return std::nullopt;
    if (form.starts_with("GB18030")) return out;
    std::string in = out;
    r = count_through("GB18030-2022", form, in, &out);
    if (!r || *r != 0) return std::nullopt;
    return out;
}

}  // namespace repertoire

// The repertoires say a conversion is lossless exactly where the modules
// convert every probe character of the source identically.
TEST(CodesetRepertoire, MatchesWhatTheModulesConvert) {
    // U+30FB is in GB2312 and not in GBK, U+4E02 and U+20AC in GBK and not
    // in GB2312.
    const uint32_t probes[] = {0x41,   0x4E2D,  0x30FB,  0x4E02,   0x20AC,   0xE000,
                               0xFFFD, 0x10000, 0x20000, 0x10FFFF, 0x110000, 0x7FFFFFFF};
    int pairs = 0;
    for (const icv::ModuleEntry &m : icv::list_modules(kRealDir)) {
        bool lossless = true;
        for (uint32_t cp : probes) {
            std::optional<std::string> text = repertoire::encode(cp, m.from);
            if (!text) continue;  // not a character of the source
            std::optional<size_t> count = repertoire::count_through(m.from, m.to, *text);
            ASSERT_TRUE(count) << m.from << " -> " << m.to << " U+" << std::hex << cp;
            if (*count != 0) lossless = false;
        }
        EXPECT_EQ(icv::holds_every_character_of(m.to, m.from), lossless)
            << m.from << " -> " << m.to;
        ++pairs;
    }
    EXPECT_GT(pairs, 30);
    // Names go through the aliases; an unknown code set is never assumed to
    // hold anything.
    EXPECT_TRUE(icv::holds_every_character_of("cp54936", "utf8"));
    EXPECT_FALSE(icv::holds_every_character_of("X-UNKNOWN", "GB18030"));
    EXPECT_TRUE(icv::codeset_keeps_state("UTF-16"));
    EXPECT_FALSE(icv::codeset_keeps_state("UTF-16LE"));
    EXPECT_TRUE(icv::codeset_keeps_state("X-UNKNOWN"));
}
