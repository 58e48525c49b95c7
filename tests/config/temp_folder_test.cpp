// On Windows the temporary copy of the configuration lives in the user's own
// temporary folder, which only that user can read, under a name of this run's own.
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
  EXPECT_EQ(temp.Path(), "");
  temp.Write("[Setup]\r\nApp=A\r\n");
  EXPECT_EQ(temp.Path().rfind(folder + "\\SETUP1-", 0), 0u) << temp.Path();
  EXPECT_EQ(temp.Path().size(), folder.size() + std::string("\\SETUP1-XXXXXX.TMP").size());
  EXPECT_EQ(test::ReadText(temp.Path()), "[Setup]\r\nApp=A\r\n");
  temp.Delete();
  EXPECT_FALSE(test::Exists(temp.Path()));
}

}  // namespace
}  // namespace arv::setup
