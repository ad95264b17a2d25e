// SPDX-License-Identifier: MIT
#include "host/related_codeset.h"

#include <string>

namespace icv {

namespace {

// Answers a code set name that has a row here with a substitute to use, or none, and a short
// reason. A lookup folds the caller's name with key() and compares the result with the rows of a
// constant table, so spellings that differ in case or separators share one row. Nothing is changed
// at run time.
struct Entry {
    // Must be written as key() returns it, upper case without separators, or the row can never
    // match.
    const char *name;
    RelatedCodeset related;
};

constexpr const char *kBig5 = "Big5 is not supported yet";
constexpr const char *kGb2312Raw =
    "that names GB 2312 without the EUC form; text labelled GB2312 is EUC-CN";
constexpr const char *kHz = "HZ is not supported yet";
constexpr const char *kIso2022Cn = "ISO-2022-CN is not supported yet";
constexpr const char *kUcs2 = "UCS-2 is UTF-16 without surrogate pairs";
constexpr const char *kAscii = "ASCII text is UTF-8 as it is; there is no ASCII-only code set";

// One row per name (any spelling of it: see key()).
constexpr Entry kEntries[] = {
    {"BIG5", {nullptr, kBig5}},
    {"CSBIG5", {nullptr, kBig5}},
    {"CNBIG5", {nullptr, kBig5}},
    {"CP950", {nullptr, kBig5}},
    {"BIG5HKSCS", {nullptr, "Big5-HKSCS is not supported yet"}},
    {"EUCTW", {nullptr, "EUC-TW is not supported yet"}},
    {"GB231280", {"GB2312", kGb2312Raw}},
    {"CHINESE", {"GB2312", kGb2312Raw}},
    {"ISOIR58", {"GB2312", kGb2312Raw}},
    {"CSISO58GB231280", {"GB2312", kGb2312Raw}},
    {"CP20936", {"GB2312", "Windows code page 20936 is GB2312"}},
    {"XGBK", {"GBK", "x-gbk is GBK"}},
    {"WINDOWS9362000", {"GBK", "that is Windows code page 936"}},
    {"HZ", {nullptr, kHz}},
    {"HZGB2312", {nullptr, kHz}},
    {"ISO2022CN", {nullptr, kIso2022Cn}},
    {"ISO2022CNEXT", {nullptr, kIso2022Cn}},
    {"UCS2", {"UTF-16", kUcs2}},
    {"UCS2BE", {"UTF-16BE", kUcs2}},
    {"UCS2LE", {"UTF-16LE", kUcs2}},
    {"UCS4LE", {"UTF-32LE", "UTF-32LE holds every character UCS-4LE text has"}},
    {"ASCII", {"UTF-8", kAscii}},
    {"USASCII", {"UTF-8", kAscii}},
    {"ANSIX341968", {"UTF-8", kAscii}},
};

// The name in upper case without '-', '_' and '.'.
std::string key(std::string_view name) {
    std::string k;
    for (char c : name) {
        if (c == '-' || c == '_' || c == '.') continue;
        // Plain ASCII arithmetic keeps the result independent of the locale; digits and other
        // bytes pass unchanged, so "GB_2312-80" becomes "GB231280".
        k += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return k;
}

}  // namespace

std::optional<RelatedCodeset> related_codeset(std::string_view name) {
    const std::string k = key(name);
    // The copy returned points only at string literals, so it outlives k.
    for (const Entry &e : kEntries)
        if (k == e.name) return e.related;
    // An empty name, or one of separators only, also ends here, since no row has an empty name.
    return std::nullopt;
}

}  // namespace icv
