// SPDX-License-Identifier: MIT
#include "host/codeset_repertoire.h"

#include <string>

#include "host/codeset_alias.h"
#include "host/codeset_name.h"
#include "host/codeset_registry.h"

namespace icv {

namespace {

// Answers what a code set can hold and whether it keeps state from a small fixed table, after
// resolving aliases. A name without a row gets the cautious answer: unknown repertoire, state
// kept. Whether a code set is known at all is asked of the registry instead, so a known one may
// still have an unknown repertoire.
struct CodesetFacts {
    const char *name;  // canonical
    Repertoire repertoire;
    bool keeps_state;
};

constexpr CodesetFacts kFacts[] = {
    {"GB18030", Repertoire::bmp, false},      {"GB18030-2022", Repertoire::unicode, false},
    {"UCS-4BE", Repertoire::ucs4, false},     {"UTF-8", Repertoire::unicode, false},
    {"UTF-16", Repertoire::unicode, true},    {"UTF-16BE", Repertoire::unicode, false},
    {"UTF-16LE", Repertoire::unicode, false}, {"UTF-32", Repertoire::unicode, true},
    {"UTF-32BE", Repertoire::unicode, false}, {"UTF-32LE", Repertoire::unicode, false},
    {"GBK", Repertoire::gbk, false},          {"GB2312", Repertoire::gb2312, false},
};

// Whether every character of `part` is one of `whole`.
bool contains(Repertoire whole, Repertoire part) {
    // Comes before the equality test, or two unknown repertoires would count as holding each
    // other.
    if (whole == Repertoire::unknown || part == Repertoire::unknown) return false;
    if (whole == part) return true;
    // Enum order means inclusion only from bmp up. GBK fits in UTF-8, but GB2312 does not fit in
    // GBK although it is listed before it.
    if (part == Repertoire::gb2312 || part == Repertoire::gbk) return whole >= Repertoire::bmp;
    // Here part is bmp or wider, too much for either of these two.
    if (whole == Repertoire::gb2312 || whole == Repertoire::gbk) return false;
    return whole >= part;
}

const CodesetFacts *facts_of(std::string_view name) {
    const std::string canonical = canonical_codeset_name(name);
    for (const CodesetFacts &f : kFacts)
        if (codeset_names_equal(canonical, f.name)) return &f;
    return nullptr;
}

}  // namespace

Repertoire codeset_repertoire(std::string_view name) {
    const CodesetFacts *f = facts_of(name);
    return f != nullptr ? f->repertoire : Repertoire::unknown;
}

bool is_known_codeset(std::string_view name) {
    const std::string canonical = canonical_codeset_name(name);
    for (const RegisteredCodeset &c : registered_codesets())
        if (codeset_names_equal(canonical, c.name)) return true;
    return false;
}

bool holds_every_character_of(std::string_view to, std::string_view from) {
    return contains(codeset_repertoire(to), codeset_repertoire(from));
}

bool codeset_keeps_state(std::string_view name) {
    const CodesetFacts *f = facts_of(name);
    // An unknown code set may keep any state.
    return f == nullptr || f->keeps_state;
}

}  // namespace icv
