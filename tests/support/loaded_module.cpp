// SPDX-License-Identifier: MIT
#include "support/loaded_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace icvtest {

// Loads built modules from ICV_MODULE_DIR and keeps them in function-local statics, so later calls
// reuse what the first one loaded. A module that cannot be loaded, or lacks an entry point, aborts
// the whole test program with a message.
std::string module_path(const std::string &file_name) {
    return std::string(ICV_MODULE_DIR) + "/" + file_name;
}

void *Module::symbol(const char *name) const {
    void *p = dlsym(handle, name);
    // The failure does not stop the test, so the caller still receives the null pointer.
    if (p == nullptr) ADD_FAILURE() << "module lacks " << name;
    return p;
}

static Module load(const char *file_name) {
    Module m{};
    std::string path = module_path(file_name);
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m.handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::abort();
    }
    // The lookup has to run first, since it fills the m whose open_attr is tested next.
    if (!icv_find_entry_points(m.handle, &m) || m.open_attr == nullptr) {
        std::fprintf(stderr, "%s lacks an entry point\n", path.c_str());
        std::abort();
    }
    return m;
}

const Module &gb18030_to_ucs4be() {
    static const Module m = load("GB18030@UCS-4BE.so");
    return m;
}

const Module &ucs4be_to_gb18030() {
    static const Module m = load("UCS-4BE@GB18030.so");
    return m;
}

const Module &module(const std::string &file_name) {
    // Loaded once each; the tests that load modules do so from one thread.
    static std::map<std::string, Module> loaded;
    auto it = loaded.find(file_name);
    // Later insertions into a std::map leave its elements in place, so references handed out
    // earlier stay valid.
    if (it == loaded.end()) it = loaded.emplace(file_name, load(file_name.c_str())).first;
    return it->second;
}

}  // namespace icvtest
