// lmfpack widget --script: a script widget's folder with the runtime as its
// DLL, refused when a script of it does not compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/lmfpack/lmfpack.h"
#include "tools/lmfpack/script_widget.h"

namespace lmfpack {
namespace {

namespace fs = std::filesystem;

// Parent directories are created first because ofstream does not make them. Binary mode keeps the
// "\r\n" and "\n" endings exactly as given, and the temporary stream closes before Write returns,
// so the file is complete for the next reader.
void Write(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

class ScriptPack : public ::testing::Test {
 protected:
  // The test's own name is part of the folder, so tests running in separate processes do not
  // delete each other's files. The remove_all makes SetUp repeatable within a test, which the
  // refusal test relies on.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("lmfpack-script-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    skin_ = dir_ / "Note";
    Write(skin_ / "FRIMLET.ini", "[Info]\r\nName=Note\r\ndllName=Note.dll\r\n");
    Write(skin_ / "widget.lua", "dofile('lib/util.lua')\nfunction on_paint(g) end\n");
    Write(skin_ / "lib" / "util.lua", "return 1\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"widget", "--script", skin_.string(), "-o", (dir_ / "Note.LMFWidget").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // Emptied on each call, so a second Pack in one test cannot match text left by the first.
    out_.str("");
    err_.str("");
    return lmfpack::Run(args, out_, err_);
  }

  fs::path dir_, skin_;
  std::ostringstream out_, err_;
};

TEST_F(ScriptPack, PacksTheFolderWithTheRuntimeAsItsDll) {
  ASSERT_EQ(Pack({"--dll", std::string(LMF_TEST_DLLS) + "/x86.dll"}), 0) << err_.str();
  std::string listing = out_.str();
  for (const char* entry : {"plugins\\Note\\widget.lua", "plugins\\Note\\lib\\util.lua", "Res\\Dll\\Note.dll"})
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
}

TEST_F(ScriptPack, RefusesScriptsThatDoNotCompileAndSaysWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"widget.lua", "widget.lua:2:"},
      {"lib/util.lua", "lib/util.lua:2:"},
  };
  for (const auto& [file, where] : cases) {
    // Rebuilds the folder, otherwise the broken widget.lua of the first case would still be there
    // when lib/util.lua is tried.
    SetUp();
    Write(skin_ / file, "local x = 1\nlocal = 2\n");
    EXPECT_EQ(Pack({"--dll", std::string(LMF_TEST_DLLS) + "/x86.dll"}), 2) << file;
    EXPECT_NE(err_.str().find(where), std::string::npos) << err_.str();
    // A refusal must also leave no package behind.
    EXPECT_FALSE(fs::exists(dir_ / "Note.LMFWidget")) << file;
  }
  SetUp();
  fs::remove(skin_ / "widget.lua");
  EXPECT_EQ(Pack({"--dll", std::string(LMF_TEST_DLLS) + "/x86.dll"}), 2);
  EXPECT_NE(err_.str().find("widget.lua: error: missing"), std::string::npos) << err_.str();
}

TEST_F(ScriptPack, WithoutARuntimeBesideItOrGivenItSaysSo) {
  // No --dll is passed here, so the runtime has to be looked for.
  EXPECT_EQ(Pack({"--host", "x64"}), 2);
  EXPECT_NE(err_.str().find("ScriptWidget-x64.dll: error: the script widget runtime is not beside lmfpack"),
            std::string::npos)
      << err_.str();
}

TEST(ScriptCompile, BytecodeIsRefusedAsTheRuntimeRefusesIt) {
  // An empty result means the source compiled; otherwise the result holds the error text.
  EXPECT_EQ(CompileLua("return 1", "a.lua"), "");
  EXPECT_NE(CompileLua("\x1bLua\x54", "a.lua").find("attempt to load a binary chunk"), std::string::npos);
}

}  // namespace
}  // namespace lmfpack
