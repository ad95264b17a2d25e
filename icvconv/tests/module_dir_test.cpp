// Where an icvconv outside the build tree takes its modules from: only the
// directory beside it, as installed, or --module-dir; never the build tree
// it was built in.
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
    RunResult chosen = run_process((bin / "icvconv").string(), with_pair({"--module-dir", kModuleDir.string()}), in);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, ucs4be_ascii("A"));
}

}  // namespace
}  // namespace icvtest
