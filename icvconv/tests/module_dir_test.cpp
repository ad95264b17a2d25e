// SPDX-License-Identifier: MIT
// Where an icvconv outside the build tree takes its modules from: only the
// directory beside it, as installed, or --module-dir; never the build tree
// it was built in.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

class ModuleDirTest : public ScratchDirTest {};

TEST_F(ModuleDirTest, InstalledProgramWithoutItsModulesDoesNotUseTheBuildTree) {
    fs::path bin = dir_ / "prefix" / "bin";
    fs::create_directories(bin);
    fs::copy_file(kIcvconv, bin / "icvconv");
    const fs::path expected = (bin / TEST_MODULE_DIR_FROM_BINDIR).lexically_normal();

    RunResult version = run_process((bin / "icvconv").string(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("module directory: " + expected.string() + "\n"), std::string::npos)
        << version.out;

    RunOptions in;
    in.input = "A";
    RunResult convert = run_process((bin / "icvconv").string(), with_pair({}), in);
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err.rfind("icvconv: no conversion from GB18030 to UCS-4BE (" +
                                    (expected / "GB18030@UCS-4BE.so").string() + ": ",
                                0),
              0u)
        << convert.err;

    // --module-dir still chooses any directory.
    RunResult chosen = run_process((bin / "icvconv").string(),
                                   with_pair({"--module-dir", kModuleDir.string()}), in);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, ucs4be_ascii("A"));
}

// Modules that someone else may have changed run code as the caller: the
// default directory is refused when others may write it, the module the
// conversion loads or the library modules load from beside them, or when it
// belongs to another user; --module-dir loads them all the same.  A module
// the conversion does not load runs nothing and does not matter.
TEST_F(ModuleDirTest, DirectoryOthersCouldHaveChangedIsRefused) {
    const fs::path program =
        install_copy(dir_, {"GB18030@UCS-4BE.so", "UCS-4BE@GB18030.so", "libicv-codesets.so.1"});
    const fs::path modules =
        (program.parent_path() / TEST_MODULE_DIR_FROM_BINDIR).lexically_normal();
    const fs::path module = modules / "GB18030@UCS-4BE.so";
    const fs::path other_module = modules / "UCS-4BE@GB18030.so";
    const fs::path library = modules / "libicv-codesets.so.1";
    RunOptions in;
    in.input = "A";
    ASSERT_EQ(run_process(program.string(), with_pair({}), in).status, 0);

    struct Case {
        fs::path path;
        mode_t mode;
        bool to_nobody;
        std::string says;
    } cases[] = {
        {modules, 0777, false,
         "module directory " + modules.string() + " can be written by users other than its owner"},
        {modules, 0775, false,
         "module directory " + modules.string() + " can be written by users other than its owner"},
        {module, 0666, false,
         "module " + module.string() + " can be written by users other than its owner"},
        {library, 0666, false,
         "module " + library.string() + " can be written by users other than its owner"},
        {other_module, 0666, false, ""},
        {modules, 0755, true,
         "module directory " + modules.string() + " belongs to another user (uid 65534)"},
    };
    for (const Case &c : cases) {
        if (c.to_nobody && geteuid() != 0) continue;  // giving a file away needs root
        const struct stat before = [&] {
            struct stat st {};
            stat(c.path.c_str(), &st);
            return st;
        }();
        chmod(c.path.c_str(), c.mode);
        if (c.to_nobody) {
            ASSERT_EQ(chown(c.path.c_str(), 65534, 65534), 0);
        }
        RunResult refused = run_process(program.string(), with_pair({}), in);
        if (c.says.empty()) {
            EXPECT_EQ(refused.status, 0) << c.path << ": " << refused.err;
            EXPECT_EQ(refused.out, ucs4be_ascii("A"));
        } else {
            EXPECT_EQ(refused.status, 1) << c.says;
            EXPECT_EQ(refused.err, "icvconv: " + c.says + ": not loading modules from " +
                                       modules.string() + " (--module-dir " + modules.string() +
                                       " loads them all the same)\n");
        }
        RunResult chosen =
            run_process(program.string(), with_pair({"--module-dir", modules.string()}), in);
        EXPECT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_EQ(chosen.out, ucs4be_ascii("A"));
        chmod(c.path.c_str(), before.st_mode & 07777);
        if (c.to_nobody) {
            ASSERT_EQ(chown(c.path.c_str(), before.st_uid, before.st_gid), 0);
        }
    }
}

}  // namespace
}  // namespace icvtest
