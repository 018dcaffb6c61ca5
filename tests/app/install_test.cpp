// `cmake --install` of the build tree into a fresh prefix: the two programs
// in bin/, the desktop entry in share/applications (valid for the desktop's
// menus), the icon at every size in share/icons/hicolor; the installed
// tavrin-cli runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(Install, LaysOutTheProgramsTheDesktopEntryAndTheIcons) {
  TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  const ProgramResult install = run_program({"/bin/sh", "-c",
                                             "cmake --install '" + std::string(TAVRIN_BUILD_DIR) +
                                                 "' --prefix '" + prefix.string() + "'"},
                                            dir.path());
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  for (const char* program : {"bin/tavrin", "bin/tavrin-cli"}) {
    const fs::path p = prefix / program;
    ASSERT_TRUE(fs::is_regular_file(p)) << program;
    EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  const fs::path entry = prefix / "share/applications/tavrin.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("\nExec=tavrin\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=tavrin\n"), std::string::npos);
  for (const char* size : {"16x16", "24x24", "32x32", "48x48", "256x256"})
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor" / size / "apps/tavrin.png"))
        << size;

  const ProgramResult valid =
      run_program({"/usr/bin/desktop-file-validate", entry.string()}, dir.path());
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");

  const ProgramResult version =
      run_program({(prefix / "bin/tavrin-cli").string(), "--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.0.0.1\n");
}

}  // namespace
