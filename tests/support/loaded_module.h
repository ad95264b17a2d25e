/* SPDX-License-Identifier: MIT */
// A built module loaded by file name from the build tree, as a host loads it:
// through the public module interface only.
#pragma once

#include <string>

#include "icv/icv_module.h"

namespace icvtest {

// A module loaded with dlopen, its entry points found with dlsym.  Loaded once
// per process and never unloaded.
struct Module : icv_entry_points {
    void *handle = nullptr;
    void *symbol(const char *name) const;  // fails the test when missing
};
const Module &gb18030_to_ucs4be();
const Module &ucs4be_to_gb18030();
// Any module of the build tree by file name, such as "GB18030@UTF-8.so".
const Module &module(const std::string &file_name);
std::string module_path(const std::string &file_name);

}  // namespace icvtest
