// SPDX-License-Identifier: MIT
// The binary interface of the built modules: the exact dynamic symbol table,
// the sizes of the exported data, the libraries they need, and the layout of
// the records that cross the module boundary.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "codeset_module_files.h"
#include "codesets/codesets.h"
#include "encodings/gb18030_tables.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

// ---------------------------------------------------------------------------
// Record layouts: field order, offsets and widths (sizes are u64, booleans
// i32, on the 64-bit ABI).

#define LAYOUT(record, field, type, offset)                                       \
    static_assert(std::is_same_v<decltype(record::field), type>, #field " type"); \
    static_assert(offsetof(record, field) == (offset), #field " offset")

// Each line becomes two compile-time checks, one for the type and one for the offset, so a changed
// record stops the build with the field's name. No test has to run for it.
LAYOUT(generic_iconv_state, _errno, int32_t, 0);
LAYOUT(generic_iconv_state, flags, uint32_t, 4);
LAYOUT(generic_iconv_state, non_id_count, uint64_t, 8);
LAYOUT(generic_iconv_state, from_wchar, int32_t, 16);
LAYOUT(generic_iconv_state, to_wchar, int32_t, 20);
LAYOUT(generic_iconv_state, ctl7_value, int32_t, 24);
// ctl7_value ends at 28, and the pointer needs an address divisible by 8, so four bytes of padding
// come before it. The same happens between hex_restored, which ends at 52, and transliterate_fn at
// 56.
LAYOUT(generic_iconv_state, from_enc, const encoding_desc *, 32);
LAYOUT(generic_iconv_state, to_enc, const encoding_desc *, 40);
LAYOUT(generic_iconv_state, hex_restored, int32_t, 48);
LAYOUT(generic_iconv_state, transliterate_fn,
       int32_t (*)(uint32_t *, size_t *, const uint32_t *, size_t), 56);
LAYOUT(generic_iconv_state, inc_to_inc, int32_t (*)(uint32_t *, uint32_t), 64);
LAYOUT(generic_iconv_state, from_enc_udata, void *, 72);
LAYOUT(generic_iconv_state, to_enc_udata, void *, 80);
LAYOUT(generic_iconv_state, translit_lib, void *, 88);
LAYOUT(generic_iconv_state, via_iconvstr, int32_t, 96);
LAYOUT(generic_iconv_state, compose_mode, int32_t, 100);
LAYOUT(generic_iconv_state, compose_table, const compose_entry *, 104);
LAYOUT(generic_iconv_state, compose_table_len, uint64_t, 112);
// The arrays live inside the record, so their lengths fix what follows: four 32-bit units occupy
// 120 to 136, and the six units of hex_buf occupy 144 to 168.
LAYOUT(generic_iconv_state, compose_buf, uint32_t[4], 120);
LAYOUT(generic_iconv_state, compose_buf_len, uint64_t, 136);
LAYOUT(generic_iconv_state, hex_buf, uint32_t[6], 144);
LAYOUT(generic_iconv_state, hex_buf_len, uint64_t, 168);
LAYOUT(generic_iconv_state, saved_bytes, unsigned char[24], 176);
LAYOUT(generic_iconv_state, saved_bytes_len, uint64_t, 200);
// The last field starts at 200 and takes 8 bytes, so there is no padding at the end. A field added
// there changes the size and fails here even though all offsets above still hold.
static_assert(sizeof(generic_iconv_state) == 208);

using ReadFn = int32_t (*)(generic_iconv_state *, const unsigned char *, size_t, uint32_t *);
using OutputFn = int32_t (*)(generic_iconv_state *, uint32_t, unsigned char *, size_t);
// The record opens with three pairs of pointer and length, 16 bytes apart.
// DescriptorsMatchTheDeclaredLayout reads them from a loaded module by that stride, so a change
// here has to be carried over to it.
LAYOUT(encoding_desc, non_id_char, const uint32_t *, 0);
LAYOUT(encoding_desc, non_id_char_len, uint64_t, 8);
LAYOUT(encoding_desc, non_id_prefix, const uint32_t *, 16);
LAYOUT(encoding_desc, non_id_prefix_len, uint64_t, 24);
LAYOUT(encoding_desc, illegal_prefix, const uint32_t *, 32);
LAYOUT(encoding_desc, illegal_prefix_len, uint64_t, 40);
LAYOUT(encoding_desc, hex_to_int, int32_t (*)(uint32_t), 48);
LAYOUT(encoding_desc, init_udata, int32_t (*)(void **), 56);
LAYOUT(encoding_desc, save_udata, void (*)(void *), 64);
LAYOUT(encoding_desc, restore_udata, void (*)(void *), 72);
LAYOUT(encoding_desc, read_char, ReadFn, 80);
LAYOUT(encoding_desc, read_wchar, ReadFn, 88);
LAYOUT(encoding_desc, output_char, OutputFn, 96);
LAYOUT(encoding_desc, output_wchar, OutputFn, 104);
LAYOUT(encoding_desc, output_reset, int32_t (*)(generic_iconv_state *, unsigned char *, size_t),
       112);
LAYOUT(encoding_desc, inc_to_ucs4, int32_t (*)(uint32_t *, size_t *, uint32_t), 120);
LAYOUT(encoding_desc, ucs4_to_inc, int32_t (*)(uint32_t *, const uint32_t *, size_t), 128);
// Seventeen members of 8 bytes each, without padding: 17 * 8 = 136. The exported descriptor
// symbols are checked against this same size.
static_assert(sizeof(encoding_desc) == 136);

LAYOUT(compose_entry, codes, uint32_t[4], 0);
LAYOUT(compose_entry, len, uint64_t, 16);
LAYOUT(compose_entry, code, uint32_t, 24);
// The last field ends at 28, and the 64-bit length makes the record's alignment 8, so it is padded
// to 32. That is the distance between entries of a table of them.
static_assert(sizeof(compose_entry) == 32);

// The record of libicv-codesets.so.1, as modules built before a change find
// it: new members only at the end.
using DescPtr = const encoding_desc *;
// Two 32-bit words share the first eight bytes, so the pointers that follow start at 8 without
// padding.
LAYOUT(icv_codesets, abi, uint32_t, 0);
LAYOUT(icv_codesets, state_size, uint32_t, 4);
LAYOUT(icv_codesets, generic_iconv_open, int32_t (*)(generic_iconv_state *), 8);
LAYOUT(icv_codesets, generic_iconv_close, void (*)(generic_iconv_state *), 16);
LAYOUT(icv_codesets, generic_iconv,
       size_t (*)(generic_iconv_state *, const char **, size_t *, char **, size_t *), 24);
LAYOUT(icv_codesets, gb18030, DescPtr, 32);
LAYOUT(icv_codesets, gb18030_2022, DescPtr, 40);
LAYOUT(icv_codesets, ucs4be, DescPtr, 48);
LAYOUT(icv_codesets, utf8, DescPtr, 56);
LAYOUT(icv_codesets, utf16, DescPtr, 64);
LAYOUT(icv_codesets, utf16be, DescPtr, 72);
LAYOUT(icv_codesets, utf16le, DescPtr, 80);
LAYOUT(icv_codesets, utf32, DescPtr, 88);
LAYOUT(icv_codesets, utf32be, DescPtr, 96);
LAYOUT(icv_codesets, utf32le, DescPtr, 104);
LAYOUT(icv_codesets, gbk, DescPtr, 112);
LAYOUT(icv_codesets, gb2312, DescPtr, 120);
// A lower bound and not an exact size, unlike the other records: gb2312 ends at 120 + 8 = 128, and
// members appended after it must not break the build.
static_assert(sizeof(icv_codesets) >= 128);

LAYOUT(mapping_record, key, uint32_t, 0);
LAYOUT(mapping_record, value, uint32_t, 4);
// The sizes of the exported tables further down are written as a number of records times 8 and
// depend on this.
static_assert(sizeof(mapping_record) == 8);

#undef LAYOUT

// The public header: its pointer types are the entry points' own types, and
// the behaviour bits and request codes that callers compile in keep their
// values.
static_assert(std::is_same_v<decltype(&_icv_open), icv_open_fn>);
static_assert(std::is_same_v<decltype(&_icv_open_attr), icv_open_attr_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconv), icv_iconv_fn>);
static_assert(std::is_same_v<decltype(&_icv_close), icv_close_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvctl), icv_iconvctl_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvstr), icv_iconvstr_fn>);

static_assert(FLAG_SKIP_NUL == 0x0001 && FLAG_ILLEGAL_REPLACE == 0x0002 &&
              FLAG_ILLEGAL_DISCARD == 0x0100 && FLAG_ILLEGAL_HEX == 0x0200 &&
              FLAG_RESTORE_ILLEGAL_HEX == 0x0400 && FLAG_NON_ID_DISCARD == 0x0800 &&
              FLAG_NON_ID_HEX == 0x1000 && FLAG_RESTORE_NON_ID_HEX == 0x2000 &&
              FLAG_TRANSLITERATE == 0x4000);
// Both are combinations of the bits above: 0x0100 for illegal and 0x0800 for non-identical
// characters give 0x0900, and 0x0001 with 0x0002 gives 0x0003.
static_assert(FLAG_DISCARD_PAIR == 0x0900 && FLAG_ICONVSTR_MASK == 0x0003);
static_assert(CTL_QUERY_FLAGS == 1 && CTL_QUERY_DISCARD == 2 && CTL_QUERY_TRANSLIT == 3 &&
              CTL_CHANGE_FLAGS == 4 && CTL_CHANGE_DISCARD == 5 && CTL_CHANGE_TRANSLIT == 6 &&
              CTL_QUERY_CTL7_VALUE == 7);

// ---------------------------------------------------------------------------
// A small reader of a shared object's dynamic section and symbol table.

struct DynSymbol {
    uint64_t size = 0;
    unsigned type = 0;      // STT_
    bool writable = false;  // lives in a section with SHF_WRITE
};

// The symbols are keyed by name, so a name that occurs twice in the table leaves one entry.
// runpath stays empty when the object has no DT_RUNPATH.
struct DynInfo {
    std::map<std::string, DynSymbol> defined;
    std::vector<std::string> needed;
    std::string runpath;
};

// Copies the bytes out instead of casting a pointer, since an offset in a file need not suit the
// alignment of T. A read beyond the end records a failure and gives a zeroed value, so the caller
// carries on; ASSERT macros cannot be used in a function that returns a value.
template <typename T>
T read_at(const std::vector<char> &file, uint64_t offset) {
    T value;
    if (offset + sizeof(T) > file.size()) {
        ADD_FAILURE() << "read past the end of the file at " << offset;
        std::memset(&value, 0, sizeof value);
        return value;
    }
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

std::string string_at(const std::vector<char> &file, const Elf64_Shdr &strtab, uint64_t index) {
    uint64_t offset = strtab.sh_offset + index;
    // The marker text ends up among the names or libraries, where the comparison with the expected
    // set shows it.
    if (index >= strtab.sh_size || offset >= file.size()) return "<bad string index>";
    return std::string(file.data() + offset);  // NUL-terminated inside the section
}

// Works on the bytes of the file and does not load it, so it sees what was linked and not what the
// dynamic loader makes of it. It finds its data through the section headers. Errors are recorded
// as test failures, and the result is then empty or incomplete.
DynInfo read_dynamic(const std::string &path) {
    DynInfo info;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << "cannot read " << path;
        return info;
    }
    const auto eh = read_at<Elf64_Ehdr>(file, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return info;
    }
    std::vector<Elf64_Shdr> sections;
    // The entries are spaced by the size that the file header states; the index is widened to 64
    // bits before the multiplication.
    for (unsigned i = 0; i < eh.e_shnum; ++i)
        sections.push_back(read_at<Elf64_Shdr>(file, eh.e_shoff + uint64_t{i} * eh.e_shentsize));

    for (const Elf64_Shdr &sh : sections) {
        if (sh.sh_type == SHT_DYNSYM) {
            // For a symbol table, as for a dynamic section, sh_link is the index of the section
            // with its strings. at() throws on an index out of range, and googletest reports that
            // as a failure.
            const Elf64_Shdr &strtab = sections.at(sh.sh_link);
            // Starts at the second entry, because entry 0 of an ELF symbol table is reserved and
            // undefined.
            for (uint64_t off = sh.sh_entsize; off + sh.sh_entsize <= sh.sh_size;
                 off += sh.sh_entsize) {
                const auto sym = read_at<Elf64_Sym>(file, sh.sh_offset + off);
                /* Local symbols (the section symbols some linkers add) are
                 * not exports. */
                if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
                DynSymbol d;
                d.size = sym.st_size;
                d.type = ELF64_ST_TYPE(sym.st_info);
                // Special indices such as SHN_ABS lie far above the number of sections and name
                // none of them. Such a symbol keeps writable at false.
                if (sym.st_shndx < sections.size())
                    d.writable = (sections[sym.st_shndx].sh_flags & SHF_WRITE) != 0;
                info.defined[string_at(file, strtab, sym.st_name)] = d;
            }
        } else if (sh.sh_type == SHT_DYNAMIC) {
            const Elf64_Shdr &strtab = sections.at(sh.sh_link);
            for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size;
                 off += sizeof(Elf64_Dyn)) {
                const auto dyn = read_at<Elf64_Dyn>(file, sh.sh_offset + off);
                // DT_NULL ends the list, and the section may hold unused entries after it.
                if (dyn.d_tag == DT_NULL) break;
                if (dyn.d_tag == DT_NEEDED)
                    info.needed.push_back(string_at(file, strtab, dyn.d_un.d_val));
                if (dyn.d_tag == DT_RUNPATH) info.runpath = string_at(file, strtab, dyn.d_un.d_val);
            }
        }
    }
    return info;
}

// The order matters: loaded() compares with the first element, and the test names below are chosen
// by index.
const char *const kModules[] = {"GB18030@UCS-4BE.so", "UCS-4BE@GB18030.so"};

// Any name other than the first one gives the UCS-4BE to GB18030 module, so it must be called with
// names from kModules.
const icvtest::Module &loaded(const std::string &file_name) {
    return file_name == kModules[0] ? icvtest::gb18030_to_ucs4be() : icvtest::ucs4be_to_gb18030();
}

// What every module exports, and nothing else.
struct Export {
    const char *name;
    unsigned type;
    uint64_t size;  // 0: not checked (functions)
};
// The single list behind both the test for exact names and the test for types and sizes. A new
// export has to be entered here, and a table that gains records needs its count changed.
const Export kExports[] = {
    {"_icv_open", STT_FUNC, 0},
    {"_icv_open_attr", STT_FUNC, 0},
    {"_icv_iconv", STT_FUNC, 0},
    {"_icv_iconvctl", STT_FUNC, 0},
    {"_icv_iconvstr", STT_FUNC, 0},
    {"_icv_close", STT_FUNC, 0},
    {"_generic_iconv_open", STT_FUNC, 0},
    {"_generic_iconv_close", STT_FUNC, 0},
    {"__mbtowc_dense_gb18030", STT_FUNC, 0},
    {"__wctomb_dense_gb18030", STT_FUNC, 0},
    {"_lib_version", STT_OBJECT, 4},
    {"gbk_unicode_tab", STT_OBJECT, 23940 * 8},
    {"gbk4_unicode_tab", STT_OBJECT, 39420 * 8},
    {"unicode_gbk_tab", STT_OBJECT, 63360 * 8},
    {"gb18030_desc", STT_OBJECT, sizeof(encoding_desc)},
    {"ucs4be_desc", STT_OBJECT, sizeof(encoding_desc)},
};

// The parameter is a module's file name. SetUp reads the file again for each test, so the tests
// share no state.
class ModuleAbi : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { info_ = read_dynamic(icvtest::module_path(GetParam())); }
    DynInfo info_;
};

TEST_P(ModuleAbi, ExportsExactlyTheModuleInterface) {
    std::set<std::string> expected;
    for (const Export &e : kExports) expected.insert(e.name);
    std::set<std::string> actual;
    for (const auto &[name, sym] : info_.defined) actual.insert(name);
    // Comparing whole sets catches a missing export as well as an extra one, and the failure
    // message shows both lists.
    EXPECT_EQ(actual, expected);
}

TEST_P(ModuleAbi, ExportedSymbolsHaveTheirTypesAndSizes) {
    for (const Export &e : kExports) {
        SCOPED_TRACE(e.name);
        auto it = info_.defined.find(e.name);
        // Has to be an ASSERT: the lines below use the iterator, which must not be dereferenced
        // when the name was not found.
        ASSERT_NE(it, info_.defined.end());
        EXPECT_EQ(it->second.type, e.type);
        if (e.size != 0) {
            EXPECT_EQ(it->second.size, e.size);
        }
    }
}

TEST_P(ModuleAbi, TablesAndVersionAreReadOnly) {
    for (const char *name :
         {"_lib_version", "gbk_unicode_tab", "gbk4_unicode_tab", "unicode_gbk_tab"}) {
        auto it = info_.defined.find(name);
        ASSERT_NE(it, info_.defined.end()) << name;
        // Judged by the flags of the section that holds the symbol. The two descriptors are not on
        // the list, so nothing is claimed about them here.
        EXPECT_FALSE(it->second.writable) << name;
    }
}

TEST_P(ModuleAbi, LibVersionIsOne) {
    // Reads the value from the loaded module, while the tests above look at the file.
    const auto *version = static_cast<const int32_t *>(loaded(GetParam()).symbol("_lib_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, 1);
}

// The C library only; a sanitizer build adds its runtimes.  No C++ runtime.
TEST_P(ModuleAbi, NeedsTheCLibraryOnly) {
    bool has_libc = false;
    for (const std::string &lib : info_.needed) {
        SCOPED_TRACE(lib);
        EXPECT_EQ(lib.find("libstdc++"), std::string::npos);
        const bool sanitizer_runtime =
            lib.rfind("libasan.so", 0) == 0 || lib.rfind("libubsan.so", 0) == 0 ||
            lib.rfind("liblsan.so", 0) == 0 || lib.rfind("libtsan.so", 0) == 0;
        // The library names are compared in full for libc.so.6 but by their beginning for the
        // sanitizers, whose version suffix varies.
        EXPECT_TRUE(lib == "libc.so.6" || sanitizer_runtime);
        has_libc = has_libc || lib == "libc.so.6";
    }
    EXPECT_TRUE(has_libc);
}

// The descriptors as the module laid them out: lengths at the offsets the
// header declares, texts reachable through the pointers.
TEST_P(ModuleAbi, DescriptorsMatchTheDeclaredLayout) {
    for (const char *name : {"gb18030_desc", "ucs4be_desc"}) {
        SCOPED_TRACE(name);
        // The descriptor is read as raw bytes and not through encoding_desc, so the check does not
        // depend on the compiler's view of the record: pointers at 0, 16 and 32, lengths at 8, 24
        // and 40.
        const auto *raw = static_cast<const unsigned char *>(loaded(GetParam()).symbol(name));
        ASSERT_NE(raw, nullptr);
        uint64_t len[3];
        const uint32_t *text[3];
        for (int i = 0; i < 3; ++i) {
            std::memcpy(&text[i], raw + 16 * i, sizeof text[i]);
            std::memcpy(&len[i], raw + 16 * i + 8, sizeof len[i]);
        }
        // The lengths fit byte counts of the texts compared below: one 32-bit unit makes 4, and
        // four units make 16.
        EXPECT_EQ(len[0], 4u);
        EXPECT_EQ(len[1], 16u);
        EXPECT_EQ(len[2], 16u);
        EXPECT_EQ(text[0][0], 0x3Fu);
        EXPECT_EQ(std::vector<uint32_t>(text[1], text[1] + 4),
                  (std::vector<uint32_t>{0x4E, 0x49, 0x2D, 0x2D}));
        EXPECT_EQ(std::vector<uint32_t>(text[2], text[2] + 4),
                  (std::vector<uint32_t>{0x49, 0x4C, 0x2D, 0x2D}));
    }
}

// googletest accepts letters, digits and underscores in the name of a parameterized test, so the
// file names with their '@', '-' and '.' cannot serve directly.
INSTANTIATE_TEST_SUITE_P(BuiltModules, ModuleAbi, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             return p.index == 0 ? std::string("GB18030_to_UCS4BE")
                                                 : std::string("UCS4BE_to_GB18030");
                         });

// ---------------------------------------------------------------------------
// The modules over the shared code-set library, and the library itself.

const char *const kCodesetModules[] = {ICV_CODESET_MODULE_FILES};

// Used in two ways: as a file name passed to module_path, and as the exact name that the modules
// must list among their needed libraries.
const char *const kCodesetLibrary = "libicv-codesets.so.1";

// Matches the beginning of the name, so any version suffix is accepted, such as libasan.so.8.
bool is_sanitizer_runtime(const std::string &lib) {
    return lib.rfind("libasan.so", 0) == 0 || lib.rfind("libubsan.so", 0) == 0 ||
           lib.rfind("liblsan.so", 0) == 0 || lib.rfind("libtsan.so", 0) == 0;
}

// Drops types and sizes, so that two objects can be compared by name alone.
std::set<std::string> defined_names(const DynInfo &info) {
    std::set<std::string> names;
    for (const auto &[name, sym] : info.defined) names.insert(name);
    return names;
}

// The counterpart of ModuleAbi for the modules over the shared library. It is a separate fixture
// because the expected exports and needed libraries differ.
class CodesetModuleAbi : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { info_ = read_dynamic(icvtest::module_path(GetParam())); }
    DynInfo info_;
};

// The entry points, the engine's set-up pair and the version word: no table,
// no descriptor, no locale function.
TEST_P(CodesetModuleAbi, ExportsTheEntryPointsOnly) {
    const std::set<std::string> expected = {
        "_icv_open",           "_icv_open_attr",       "_icv_iconv",
        "_icv_iconvctl",       "_icv_iconvstr",        "_icv_close",
        "_generic_iconv_open", "_generic_iconv_close", "_lib_version"};
    EXPECT_EQ(defined_names(info_), expected);
    auto version = info_.defined.find("_lib_version");
    ASSERT_NE(version, info_.defined.end());
    // The macro is a plain int and the field is unsigned, so the constant is converted to keep the
    // comparison between like types.
    EXPECT_EQ(version->second.type, unsigned{STT_OBJECT});
    EXPECT_EQ(version->second.size, 4u);
    EXPECT_FALSE(version->second.writable);
}

// The C library and the code-set library, found beside the module wherever
// the two are moved.
TEST_P(CodesetModuleAbi, NeedsTheCLibraryAndTheCodesetLibraryBesideIt) {
    std::set<std::string> needed;
    for (const std::string &lib : info_.needed)
        if (!is_sanitizer_runtime(lib)) needed.insert(lib);
    // Sanitizer runtimes were left out above, so the sets can be compared exactly and a missing
    // library fails just as an additional one does.
    EXPECT_EQ(needed, (std::set<std::string>{"libc.so.6", kCodesetLibrary}));
    // The dynamic loader replaces $ORIGIN with the directory of the object that carries it. The
    // test for equality rules out any further directory in the path.
    EXPECT_EQ(info_.runpath, "$ORIGIN");
}

TEST_P(CodesetModuleAbi, LibVersionIsOne) {
    // Loads the module directly, since loaded() knows just the two self-contained ones. RTLD_NOW
    // resolves all functions at once, so a missing one fails here, and the load also requires that
    // the code-set library is found. RTLD_LOCAL keeps the names away from libraries loaded later.
    void *handle = dlopen(icvtest::module_path(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto *version = static_cast<const int32_t *>(dlsym(handle, "_lib_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, 1);
    // Must come after the value has been read, because version points into the module.
    dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(BuiltModules, CodesetModuleAbi, ::testing::ValuesIn(kCodesetModules),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             std::string name;
                             // Builds the test name from the part before the first '.', so each
                             // file name needs one. '@' becomes '_' and other special characters
                             // become 'x': UTF-8@UCS-4BE.so would give UTFx8_UCSx4BE. Two modules
                             // must not end up with the same name.
                             for (const char *c = p.param; *c != '.'; ++c)
                                 name += (*c == '@') ? '_'
                                                     : (std::isalnum((unsigned char)*c) ? *c : 'x');
                             return name;
                         });

// One name under its own prefix: nothing a module exports, so that nothing in
// the library can take the place of a self-contained module's tables or
// descriptors in one process.  Like the modules, it needs the C library only.
TEST(CodesetLibraryAbi, ExportsItsRecordOnly) {
    const DynInfo info = read_dynamic(icvtest::module_path(kCodesetLibrary));
    // The record is the library's whole interface, reached under one name. A helper function that
    // became visible by accident would fail this comparison.
    EXPECT_EQ(defined_names(info), (std::set<std::string>{"icv_codesets_v1"}));
    for (const std::string &lib : info.needed) {
        SCOPED_TRACE(lib);
        EXPECT_TRUE(lib == "libc.so.6" || is_sanitizer_runtime(lib));
    }
}

// A module's name set and the library's have nothing in common, whichever
// module it is.
TEST(CodesetLibraryAbi, SharesNoNameWithAnyModule) {
    // Read once, before the loop, and then compared with the exports of each module in turn.
    const std::set<std::string> library =
        defined_names(read_dynamic(icvtest::module_path(kCodesetLibrary)));
    // Joins the self-contained modules and those over the shared library, so a module added to
    // either list is covered without a change here.
    std::vector<std::string> modules(std::begin(kModules), std::end(kModules));
    modules.insert(modules.end(), std::begin(kCodesetModules), std::end(kCodesetModules));
    for (const std::string &module : modules) {
        SCOPED_TRACE(module);
        // The check inside does not stop at the first clash, so one run reports all shared names
        // together with their module.
        for (const std::string &name : defined_names(read_dynamic(icvtest::module_path(module))))
            EXPECT_EQ(library.count(name), 0u) << name;
    }
}

}  // namespace
