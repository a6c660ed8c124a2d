#include "common/data_folder.h"

#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kavri::common {
namespace {

namespace fs = std::filesystem;

// The message a refused lock gives, or nothing when the lock was taken.
std::optional<std::string> refusal(const fs::path& root, std::unique_ptr<DataFolderLock>& taken) {
  try {
    taken = std::make_unique<DataFolderLock>(root);
    return std::nullopt;
  } catch (const std::runtime_error& error) {
    return std::string(error.what());
  }
}

TEST(DataFolderLock, OneHolderPerFolderUntilItLetsGo) {
  test_support::TemporaryDirectory scratch;
  const fs::path first_folder = scratch.path() / "first";
  const fs::path other_folder = scratch.path() / "other";
  fs::create_directories(first_folder);
  fs::create_directories(other_folder);

  std::unique_ptr<DataFolderLock> holder;
  ASSERT_EQ(refusal(first_folder, holder), std::nullopt);
  EXPECT_TRUE(fs::exists(first_folder / DataFolderLock::file_name));

  const struct {
    const char* description;
    fs::path folder;
    bool refused;
  } cases[] = {
      {"a second holder of a held folder", first_folder, true},
      {"another folder", other_folder, false},
      {"the held folder asked for once more", first_folder, true},
  };
  for (const auto& test_case : cases) {
    std::unique_ptr<DataFolderLock> second;
    const auto said = refusal(test_case.folder, second);
    EXPECT_EQ(said.has_value(), test_case.refused) << test_case.description << ": " << said.value_or("");
    if (said) {
      EXPECT_NE(said->find("is in use by another kavri-backend"), std::string::npos) << *said;
      EXPECT_NE(said->find(first_folder.string()), std::string::npos) << *said;
      EXPECT_NE(said->find("(process "), std::string::npos) << "the holder's id stays readable: " << *said;
    }
  }

  holder.reset();
  std::unique_ptr<DataFolderLock> next;
  EXPECT_EQ(refusal(first_folder, next), std::nullopt) << "the folder is free once its holder lets go";
}

} // namespace
} // namespace kavri::common
