// On Windows the temporary copy of the configuration lives in the user's own
// temporary folder, which only that user can read.
#include <gtest/gtest.h>

#include "base/platform.h"
#include "config/temp_config_file.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

TEST(TempConfigFile, LivesInTheUsersTemporaryFolder) {
  TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
  platform::TErrorCode err = 0;
  std::string folder = platform::RuntimeDirectory(err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(temp.Path(), folder + "\\SETUP1.TMP");
  temp.Write("[Setup]\r\nApp=A\r\n");
  EXPECT_EQ(test::ReadText(temp.Path()), "[Setup]\r\nApp=A\r\n");
  temp.Delete();
  EXPECT_FALSE(test::Exists(temp.Path()));
}

}  // namespace
}  // namespace arv::setup
