#include "assets/asset_responder.h"
#include "fixtures/test_support.h"
#include "support/base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <span>

namespace kavri::fixture_interface {
const AssetTable& asset_table();
}

namespace kavri::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path fixture_folder = KAVRI_FIXTURE_INTERFACE_DIR;

std::string hash_source_of(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  return "'sha256-" + base64_encode(std::span<std::uint8_t const>(digest, sizeof digest)) + "'";
}

std::string header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name)
      return value;
  }
  return "<missing>";
}

TEST(AssetTable, EveryFileIsFoundAndDecompressesToItsOriginal) {
  const auto& table = fixture_interface::asset_table();
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture_folder)) {
    if (entry.is_regular_file())
      paths.push_back("/" + std::filesystem::relative(entry.path(), fixture_folder).generic_string());
  }
  ASSERT_EQ(table.files.size(), paths.size());
  for (const auto& path : paths) {
    const auto* file = table.find(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->path, path);
    auto contents = decompress(*file);
    ASSERT_TRUE(contents.ok()) << path;
    EXPECT_EQ(contents.value(), read_text_file(fixture_folder / path.substr(1))) << path;
  }
}

TEST(AssetTable, NearMissesAreNotFound) {
  const auto& table = fixture_interface::asset_table();
  using namespace std::string_view_literals;
  for (const auto path : {"index.html"sv, "/index.htm"sv, "/INDEX.HTML"sv, "/index.html/"sv, "/assets/"sv,
                          "/assets"sv, ""sv, "/assets/main.js\0"sv, "/index.html\0x"sv, "//index.html"sv})
    EXPECT_EQ(table.find(path), nullptr) << path;
}

TEST(AssetTable, HashesTheInlineScriptsAndTheBridgeScript) {
  const auto& table = fixture_interface::asset_table();
  ASSERT_EQ(table.script_hash_sources.size(), 2u);
  EXPECT_EQ(table.script_hash_sources[0], "'sha256-oKJhYmpKZNlOnhrnb90LNJoPdsIqU2/N8zPHmI9EDoQ='");
  EXPECT_THAT(std::string(table.bridge_script), HasSubstr("__KAVRI_BRIDGE__"));
  EXPECT_EQ(table.script_hash_sources[1], hash_source_of(table.bridge_script));
}

TEST(SecurityPolicy, ListsEveryDirectiveCompletedWithHashesAndNonce) {
  const std::string_view hashes[]{"'sha256-AAA='", "'sha256-BBB='"};
  EXPECT_EQ(content_security_policy(hashes, "N0NCE", PolicyVariant::Packaged),
            "default-src 'self'; base-uri 'self'; form-action 'self'; object-src 'none'; "
            "frame-src kavri://localhost/runner-preview.html http://127.0.0.1:*; "
            "script-src 'self' 'unsafe-inline' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'unsafe-inline' "
            "'nonce-N0NCE'; "
            "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' data: blob:; "
            "connect-src 'self' http://127.0.0.1:* http://localhost:*");
  EXPECT_THAT(
      content_security_policy(hashes, "N0NCE", PolicyVariant::DevelopmentServer),
      HasSubstr(
          "connect-src 'self' http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:*"));
}

// Frames may load only the preview page and the loopback display address:
// not the interface itself (a framed interface would carry the bridge), nor
// any other host.
TEST(SecurityPolicy, AdmitsFramesOnlyFromThePreviewPageAndTheLoopbackDisplay) {
  const std::string_view hashes[]{"'sha256-AAA='"};
  for (auto variant : {PolicyVariant::Packaged, PolicyVariant::DevelopmentServer}) {
    const auto policy = content_security_policy(hashes, "N0NCE", variant);
    const auto start = policy.find("frame-src ");
    ASSERT_NE(start, std::string::npos) << policy;
    const auto end = policy.find(';', start);
    EXPECT_EQ(policy.substr(start, end - start),
              "frame-src kavri://localhost/runner-preview.html http://127.0.0.1:*");
    EXPECT_THAT(policy, Not(HasSubstr("child-src")));
  }
}

// The preview's own scripts run, so its policy must hold it by itself:
// sandboxed without its origin however it is loaded, and reaching no address.
TEST(AssetResponder, ThePreviewPageCarriesItsOwnSandboxedPolicy) {
  const auto& table = fixture_interface::asset_table();
  const auto response = respond_with_asset(table, "/runner-preview.html", "n", PolicyVariant::Packaged);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(response.body, read_text_file(fixture_folder / "runner-preview.html"));
  const auto policy = header(response, "Content-Security-Policy");
  EXPECT_EQ(policy, runner_preview_content_security_policy());
  for (const auto* directive :
       {"default-src 'none'", "script-src 'unsafe-inline'", "connect-src 'none'", "form-action 'none'",
        "base-uri 'none'", "sandbox allow-scripts allow-forms allow-modals allow-popups allow-pointer-lock"})
    EXPECT_THAT(policy, HasSubstr(directive));
  for (const auto* never : {"allow-same-origin", "allow-top-navigation", "'self'", "http:", "kavri:"})
    EXPECT_THAT(policy, Not(HasSubstr(never)));
  // Only that page: the interface keeps the page's policy.
  EXPECT_THAT(header(respond_with_asset(table, "/index.html", "n", PolicyVariant::Packaged),
                     "Content-Security-Policy"),
              HasSubstr(std::string(table.script_hash_sources[0])));
}

TEST(AssetResponder, ThePageCarriesThisResponsesNonceInBodyAndPolicy) {
  const auto& table = fixture_interface::asset_table();
  for (const auto* path : {"/index.html", "/", "/index.html?fresh=1", "/index.html#/runner/x"}) {
    const auto response = respond_with_asset(table, path, "first-nonce", PolicyVariant::Packaged);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.mime_type, "text/html; charset=utf-8");
    EXPECT_THAT(response.body, HasSubstr(R"(<style nonce="first-nonce">)"));
    EXPECT_THAT(response.body, HasSubstr(R"(<p nonce="first-nonce">)"));
    EXPECT_THAT(response.body, Not(HasSubstr("__KAVRI_STYLE_NONCE__")));
    const auto policy = header(response, "Content-Security-Policy");
    EXPECT_THAT(policy, HasSubstr("'nonce-first-nonce'"));
    EXPECT_THAT(policy, HasSubstr(std::string(table.script_hash_sources[0])));
    EXPECT_THAT(policy, HasSubstr(std::string(table.script_hash_sources[1])));
  }
  const auto second = respond_with_asset(table, "/index.html", "second-nonce", PolicyVariant::Packaged);
  EXPECT_THAT(second.body, HasSubstr(R"(<style nonce="second-nonce">)"));
}

TEST(AssetResponder, OtherFilesAreServedUnchangedAndUnknownPathsAreNotFound) {
  const auto& table = fixture_interface::asset_table();
  const auto script = respond_with_asset(table, "/assets/main.js", "n", PolicyVariant::Packaged);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.mime_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, read_text_file(fixture_folder / "assets" / "main.js"));

  const auto font = respond_with_asset(table, "/assets/pattern.woff2", "n", PolicyVariant::Packaged);
  EXPECT_EQ(font.mime_type, "font/woff2");
  EXPECT_EQ(font.body.size(), 3000u);

  const auto missing = respond_with_asset(table, "/nothing.js", "n", PolicyVariant::Packaged);
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(header(missing, "Content-Security-Policy"), "<missing>");
}

TEST(Base64, EncodesWithPadding) {
  auto encode = [](std::string_view text) {
    return base64_encode(
        std::span<std::uint8_t const>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(encode("\xff\xfe\xfd"), "//79");
}

} // namespace
} // namespace kavri::testing
