#include "features_contract.h"
#include "support/temporary_directory.h"

using kavri::features_contract::FeaturesContract;

namespace {

// A PATH without a Docker CLI. Windows has no host sandbox, so without Docker
// the runner runs nothing, rather than code on the bare host.
class RunnerWithoutDocker : public FeaturesContract {
protected:
  RunnerWithoutDocker() : FeaturesContract({{"PATH", empty_folder()}}) {}

  static std::string empty_folder() {
    static const kavri::test_support::TemporaryDirectory folder;
    return folder.path().string();
  }
};

} // namespace

TEST_F(RunnerWithoutDocker, SaysItCannotRunCodeAndRunsNothing) {
  auto status = client().get("/runner/status");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.json()["available"], false);
  EXPECT_FALSE(status.json().contains("engine"));
  const std::string reason = status.json()["reason"];
  EXPECT_NE(reason.find("Docker command-line tool (docker) was not found"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("Bubblewrap"), std::string::npos) << "Windows has no bubblewrap to offer: " << reason;

  for (const char* language : {"python", "bash"}) {
    auto refused = client().post("/runner/exec", {{"language", language}, {"code", "print(1)"}});
    EXPECT_EQ(refused.status, 503) << language << ": " << refused.body;
    EXPECT_EQ(refused.detail(), reason);
  }
}
