// A link planted at the temporary copy's path is never written through, also
// when it dangles: following it would create a file wherever it points.
#include <gtest/gtest.h>
#include <unistd.h>

#include "config/temp_config_file.h"
#include "base/errors.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

TEST(TempConfigLinkTest, DanglingLinkIsNeitherFollowedNorCreatedThrough) {
  test::TTempDir dir;
  const std::string copy = dir / "SETUP1.TMP", target = dir / "created-through-the-link";
  ASSERT_EQ(symlink(target.c_str(), copy.c_str()), 0);
  TTempConfigFile temp(copy);
  EXPECT_THROW(temp.Write("[Setup]\r\nApp=A\r\n"), EFCreateError);
  EXPECT_FALSE(test::Exists(target));
  temp.Delete();
  EXPECT_FALSE(test::Exists(copy));
}

}  // namespace
}  // namespace arv::setup
