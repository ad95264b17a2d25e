/* SPDX-License-Identifier: MIT */
// Where conversion modules live, and what a module directory offers.
//
// A conversion from FROM to TO is the shared library "FROM@TO.so" in a module
// directory.  Without an explicit directory the host uses a compiled-in
// default that works both from the build tree and from an installed tree.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace icv {

// "FROM@TO.so".  The names must already be valid code set names.
std::string module_file_name(std::string_view from, std::string_view to);

// The places the default is chosen from.
struct ModuleDirCandidates {
    // The running program's path (empty when unknown) and the module
    // directory relative to the directory that holds it, as installed.
    std::filesystem::path executable;
    std::filesystem::path relative_to_executable;
    // The build tree and its module directory.
    std::filesystem::path build_tree;
    std::filesystem::path build_dir;
    // The absolute install location, for a program whose path is unknown.
    std::filesystem::path install_dir;
};

// The module directory of the running program:
//  1. the one next to the executable, when it exists: an installed tree,
//     wherever it was moved (also one installed inside a build tree);
//  2. the build tree's, for a program inside the build tree;
//  3. the one next to the executable, existing or not, so that an error
//     names where the modules were expected;
//  4. the absolute install location when the executable is unknown.
// An installed program never loads modules from a build tree, which may lie
// in a directory that others can write.
std::filesystem::path choose_module_dir(const ModuleDirCandidates &candidates);

// The candidates compiled into this library, with /proc/self/exe as the
// executable.
ModuleDirCandidates builtin_module_dir_candidates();

// choose_module_dir(builtin_module_dir_candidates()).
std::filesystem::path default_module_dir();

// The file of dir that converts from -> to (canonical names): "FROM@TO.so",
// else the module whose names differ from them only in case.  Stores the
// file's stat in *sb, or sets *stat_errno to why it has none; the exact name
// then.
std::filesystem::path find_module_file(const std::filesystem::path &dir, std::string_view from,
                                       std::string_view to, struct stat *sb, int *stat_errno);

// Why the modules of dir should not be loaded unasked to convert from -> to
// (any names a conversion takes), or "": the directory, or a file the
// conversion maps (its module, and the library the modules load from beside
// them; a link's target), can be written by a user other than its owner, or
// belongs to a user other than root or the caller.  Anyone who may change
// such a file may run code in the program that loads it; a module that the
// conversion does not load runs nothing.
std::string module_dir_trust_problem(const std::filesystem::path &dir, std::string_view from,
                                     std::string_view to);

// One module found in a directory.
struct ModuleEntry {
    std::string from;
    std::string to;
    std::filesystem::path path;
};

// The modules of a directory: regular files (or links to them) named
// "FROM@TO.so" with two valid code set names, sorted by FROM then TO.
// Throws std::filesystem::filesystem_error when the directory cannot be read.
std::vector<ModuleEntry> list_modules(const std::filesystem::path &dir);

}  // namespace icv
