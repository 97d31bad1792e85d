// The signature check and the program start, for real under wine64, against fixtures signed at
// build time.
#include <gtest/gtest.h>

#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/Trust.h"
#include "tests/update/WinTestSupport.h"

namespace {

using sys::TrustResult;
using namespace updatetest;

class TrustWin : public ::testing::Test {
 protected:
  // The test root must be trusted once for the whole suite. An assertion failure here stops every
  // test in it.
  static void SetUpTestSuite() { ASSERT_TRUE(TrustTestRoot()); }
};

TEST_F(TrustWin, OnlyTheConfiguredSignerUnderATrustedRootPasses) {
  struct Case {
    const char* file;
    TrustResult expected;
  } cases[] = {
      {"setup-signed.exe", TrustResult::Trusted},
      {"setup-unsigned.exe", TrustResult::NotTrusted},
      {"setup-tampered.exe", TrustResult::NotTrusted},
      {"setup-other.exe", TrustResult::OtherSigner},
      // Same publisher name under a root nobody trusts: the verification alone may pass it
      // (wine does, for SHA-256 leaves); the signer's chain refuses it.
      {"setup-untrusted.exe", TrustResult::ChainError},
  };
  // Each fixture must give its own result. Only the properly signed one is Trusted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(sys::VerifySignedBy(Fixture(c.file), u"" VL_SETUP_SIGNER), c.expected);
  }
}

// The signer name must match exactly: a trailing blank, a missing first character or an empty name
// each gives OtherSigner for the signed fixture.
TEST_F(TrustWin, SignerNameMustMatchExactly) {
  std::u16string name = u"" VL_SETUP_SIGNER;
  EXPECT_EQ(sys::VerifySignedBy(Fixture("setup-signed.exe"), name + u" "),
            TrustResult::OtherSigner);
  EXPECT_EQ(sys::VerifySignedBy(Fixture("setup-signed.exe"), name.substr(1)),
            TrustResult::OtherSigner);
  EXPECT_EQ(sys::VerifySignedBy(Fixture("setup-signed.exe"), u""), TrustResult::OtherSigner);
}

// A file that does not exist reports NotTrusted, not a chain error or another signer.
TEST_F(TrustWin, MissingFileIsNotTrusted) {
  EXPECT_EQ(sys::VerifySignedBy(Fixture("no-such-setup.exe"), u"" VL_SETUP_SIGNER),
            TrustResult::NotTrusted);
}

// The folder must exist and end in a backslash, so a file name can be appended to it directly.
TEST(TempFolderWin, EndsInABackslash) {
  std::u16string t = sys::GetTempFolder();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), u'\\');
  EXPECT_NE(GetFileAttributesW(W(t)), INVALID_FILE_ATTRIBUTES);
}

// The signed fixture is run under a name with spaces. It writes "<its path>.ran" holding its
// command line, so the file proves that it started and its text proves that the quoted line
// arrived unchanged.
TEST(StartProgramWin, QuotedPathWithSpacesStartsTheProgram) {
  std::u16string dir = SpacedFolder(L"vl start test");
  std::u16string exe = dir + u"vl setup.exe";
  ASSERT_TRUE(CopyFileW(W(Fixture("setup-signed.exe")), W(exe), FALSE));
  // A file left by an earlier run is removed, so waiting for it proves this start.
  DeleteFileW(W(exe + u".ran"));
  EXPECT_TRUE(sys::StartProgram(u"\"" + exe + u"\" /SILENT", SW_SHOWNORMAL));
  ASSERT_TRUE(WaitForFile(exe + u".ran", 20000));
  std::vector<uint8_t> ran = ReadAll(exe + u".ran");
  // The file holds the command line as raw UTF-16 with no terminator, so halving the byte count
  // gives its length in units.
  std::u16string cmd(reinterpret_cast<const char16_t*>(ran.data()), ran.size() / 2);
  EXPECT_EQ(cmd, u"\"" + exe + u"\" /SILENT");
}

// A program in a folder that does not exist cannot start, so StartProgram must report failure.
TEST(StartProgramWin, MissingProgramFails) {
  EXPECT_FALSE(sys::StartProgram(u"\"C:\\no such folder\\setup.exe\" /SILENT", SW_SHOWNORMAL));
}

}  // namespace
