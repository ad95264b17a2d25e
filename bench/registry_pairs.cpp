// SPDX-License-Identifier: MIT
// The registry's rows read as codesets/codesets.cpp reads them, with the
// loop records themselves linked in (the benchmark links every pair loop),
// so that a loop added to a row counts here without another list.
#include "bench/registry_pairs.h"

#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_ucs4be.h"
#include "pairs/gb18030_to_utf16_utf32.h"
#include "pairs/gb18030_to_utf8.h"
#include "pairs/gb_code_set_loops.h"
#include "pairs/gbk_gb2312_to_unicode.h"
#include "pairs/unicode_to_unicode.h"
#include "pairs/ucs4be_to_gb18030.h"
#include "pairs/unicode_to_gb18030.h"

#define ICV_CODESET(member, name, descriptor, ...) extern "C" const encoding_desc descriptor;
#include "codesets/codesets.def"

namespace bench {

namespace {

struct Row {
    const char *name;
    const encoding_desc *desc;
};
const Row rows[] = {
#define ICV_CODESET(member, name, descriptor, ...) {name, &descriptor},
#include "codesets/codesets.def"
};

const pair_loop *const loops[] = {
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) pair_loops
#define ICV_PAIR_LOOPS(...) __VA_OPT__(__VA_ARGS__, )
#include "codesets/codesets.def"
    // The self-contained modules' loops (modules/CMakeLists.txt,
    // ICV_SELF_CONTAINED_PAIRS), which are no row's.
    &gb18030_to_ucs4be_loop,
    &ucs4be_to_gb18030_loop,
};

const encoding_desc *descriptor_named(const std::string &name) {
    for (const Row &r : rows)
        if (name == r.name) return r.desc;
    return nullptr;
}

}  // namespace

const std::vector<std::string> &registry_codesets() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Row &r : rows) v.push_back(r.name);
        return v;
    }();
    return names;
}

bool has_pair_loop(const std::string &from, const std::string &to) {
    const encoding_desc *f = descriptor_named(from), *t = descriptor_named(to);
    for (const pair_loop *l : loops)
        if (l->from_enc == f && l->to_enc == t) return f != nullptr;
    return false;
}

}  // namespace bench
