// SPDX-License-Identifier: MIT
#include "host/module_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <system_error>

#include "host/codeset_alias.h"
#include "host/codeset_name.h"

#ifndef ICV_HOST_BUILD_TREE
#error "ICV_HOST_BUILD_TREE must be defined by the build"
#endif
#ifndef ICV_HOST_BUILD_MODULE_DIR
#error "ICV_HOST_BUILD_MODULE_DIR must be defined by the build"
#endif
#ifndef ICV_HOST_INSTALL_MODULE_DIR
#error "ICV_HOST_INSTALL_MODULE_DIR must be defined by the build"
#endif
#ifndef ICV_HOST_MODULE_DIR_FROM_BINDIR
#error "ICV_HOST_MODULE_DIR_FROM_BINDIR must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace icv {

namespace {

constexpr std::string_view kModuleSuffix = ".so";

bool is_existing_dir(const fs::path &p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Whether path lies inside dir (both absolute and normalised).
bool is_inside(const fs::path &path, const fs::path &dir) {
    if (dir.empty() || !dir.is_absolute()) return false;
    auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    // A trailing separator of dir gives an empty last element.
    return d == dir.end() || (std::next(d) == dir.end() && d->empty());
}

}  // namespace

std::string module_file_name(std::string_view from, std::string_view to) {
    std::string name;
    name.reserve(from.size() + to.size() + 1 + kModuleSuffix.size());
    name.append(from).append("@").append(to).append(kModuleSuffix);
    return name;
}

fs::path choose_module_dir(const ModuleDirCandidates &c) {
    if (c.executable.empty() || c.relative_to_executable.empty()) return c.install_dir;
    // The executable's path is fully resolved, so ".." can be taken away
    // lexically.
    fs::path installed = (c.executable.parent_path() / c.relative_to_executable).lexically_normal();
    if (is_existing_dir(installed)) return installed;
    if (is_inside(c.executable, c.build_tree) && is_existing_dir(c.build_dir)) return c.build_dir;
    return installed;
}

ModuleDirCandidates builtin_module_dir_candidates() {
    ModuleDirCandidates c;
    // One readlink, where std::filesystem::read_symlink would first lstat.
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n > 0 && static_cast<size_t>(n) < sizeof exe) c.executable = std::string(exe, n);
    c.relative_to_executable = ICV_HOST_MODULE_DIR_FROM_BINDIR;
    // Resolved like the executable's path, for the comparison.  That path
    // has no links, so a build tree written without "." or ".." that holds
    // it as written has none either: it needs no resolving.
    const fs::path build_tree = ICV_HOST_BUILD_TREE;
    std::error_code ec;
    if (build_tree.lexically_normal() == build_tree && is_inside(c.executable, build_tree))
        c.build_tree = build_tree;
    else if (c.build_tree = fs::weakly_canonical(build_tree, ec); ec)
        c.build_tree = build_tree;
    c.build_dir = ICV_HOST_BUILD_MODULE_DIR;
    c.install_dir = ICV_HOST_INSTALL_MODULE_DIR;
    return c;
}

fs::path default_module_dir() { return choose_module_dir(builtin_module_dir_candidates()); }

namespace {

// What is wrong with a file of st for holding modules, or "".
std::string trust_problem_of(const struct stat &st, const std::string &path, const char *what) {
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::string(what) + " " + path + " can be written by users other than its owner";
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return std::string(what) + " " + path + " belongs to another user (uid " +
               std::to_string(st.st_uid) + ")";
    return "";
}

}  // namespace

fs::path find_module_file(const fs::path &dir, std::string_view from, std::string_view to,
                          struct stat *sb, int *stat_errno) {
    fs::path exact = dir / module_file_name(from, to);
    if (::stat(exact.c_str(), sb) == 0) return exact;
    *stat_errno = errno;
    try {
        for (const ModuleEntry &m : list_modules(dir))
            if (codeset_names_equal(m.from, from) && codeset_names_equal(m.to, to)) {
                *stat_errno = ::stat(m.path.c_str(), sb) == 0 ? 0 : errno;
                return m.path;
            }
    } catch (const fs::filesystem_error &) {
        // An unreadable directory: the exact name is reported.
    }
    return exact;
}

std::string module_dir_trust_problem(const fs::path &dir, std::string_view from,
                                     std::string_view to) {
    // Plain system calls: this runs before every conversion.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return "";  // reported where it is used
    if (std::string problem = trust_problem_of(st, dir.string(), "module directory");
        !problem.empty())
        return problem;
    // What the conversion maps: its module, and the library the modules load
    // from beside them.  Links are followed to the file they name.  A file
    // that is not there is reported where it is used.
    int stat_errno = 0;
    const fs::path module = find_module_file(dir, canonical_codeset_name(from),
                                             canonical_codeset_name(to), &st, &stat_errno);
    if (stat_errno == 0 && S_ISREG(st.st_mode))
        if (std::string problem = trust_problem_of(st, module.string(), "module"); !problem.empty())
            return problem;
    const fs::path library = dir / ICV_HOST_CODESETS_LIBRARY;
    if (::stat(library.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return trust_problem_of(st, library.string(), "module");
    return "";
}

std::vector<ModuleEntry> list_modules(const fs::path &dir) {
    std::vector<ModuleEntry> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.size() <= kModuleSuffix.size() || !name.ends_with(kModuleSuffix)) continue;
        std::string_view stem(name.data(), name.size() - kModuleSuffix.size());
        size_t at = stem.find('@');
        if (at == std::string_view::npos) continue;
        std::string_view from = stem.substr(0, at), to = stem.substr(at + 1);
        if (!is_valid_codeset_name(from) || !is_valid_codeset_name(to)) continue;
        std::error_code ec;
        if (!entry.is_regular_file(ec)) continue;  // follows links
        found.push_back({std::string(from), std::string(to), entry.path()});
    }
    std::sort(found.begin(), found.end(), [](const ModuleEntry &a, const ModuleEntry &b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    return found;
}

}  // namespace icv
