#include "app/navigation_policy.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

TEST(NavigationPolicy, KeepsWindowsOnTheirOwnPagesAndSendsLinksToTheBrowser) {
  struct Case {
    const char* uri;
    UserGesture gesture;
    NavigationVerdict verdict;
  };
  const Case cases[]{
      {"kavri://localhost/index.html#/settings", UserGesture::No, NavigationVerdict::Allow},
      {"kavri://localhost", UserGesture::No, NavigationVerdict::Allow},
      {"about:srcdoc", UserGesture::No, NavigationVerdict::Allow},
      {"https://ollama.com/download", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"HTTP://example.com/", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"mailto:someone@example.com", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"https://example.com/", UserGesture::No, NavigationVerdict::Refuse},
      {"kavri://localhost.example.com/", UserGesture::Yes, NavigationVerdict::Refuse},
      {"file:///home/someone/notes.txt", UserGesture::Yes, NavigationVerdict::Refuse},
      {"javascript:alert(1)", UserGesture::Yes, NavigationVerdict::Refuse},
      {"data:text/html,<p>x</p>", UserGesture::Yes, NavigationVerdict::Refuse},
      {"http://127.0.0.1:6080/vnc.html?autoconnect=1", UserGesture::No, NavigationVerdict::Allow},
      {"http://127.0.0.1:6080", UserGesture::No, NavigationVerdict::Allow},
      {"http://127.0.0.1:6080/", UserGesture::Yes, NavigationVerdict::Allow},
      {"http://127.0.0.1:80@example.com/", UserGesture::No, NavigationVerdict::Refuse},
      {"http://127.0.0.1.example.com:80/", UserGesture::No, NavigationVerdict::Refuse},
      {"http://127.0.0.1/", UserGesture::No, NavigationVerdict::Refuse},
      {"http://127.0.0.1:/", UserGesture::No, NavigationVerdict::Refuse},
      {"https://127.0.0.1:6080/", UserGesture::No, NavigationVerdict::Refuse},
      {"http://localhost:6080/", UserGesture::No, NavigationVerdict::Refuse},
  };
  for (const auto& test_case : cases)
    EXPECT_EQ(judge_navigation(test_case.uri, test_case.gesture, NavigationTarget::ThisWindow),
              test_case.verdict)
        << test_case.uri;
}

// A link with a target never opens a window of the shell's own.
TEST(NavigationPolicy, NewWindowsGoToTheBrowserOrNowhere) {
  struct Case {
    const char* uri;
    UserGesture gesture;
    NavigationVerdict verdict;
  };
  const Case cases[]{
      {"kavri://localhost/index.html", UserGesture::Yes, NavigationVerdict::Refuse},
      {"https://ollama.com/download", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"https://ollama.com/download", UserGesture::No, NavigationVerdict::Refuse},
      {"http://127.0.0.1:8080/", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"http://127.0.0.1:8080/", UserGesture::No, NavigationVerdict::Refuse},
      {"about:blank", UserGesture::Yes, NavigationVerdict::Refuse},
  };
  for (const auto& test_case : cases)
    EXPECT_EQ(judge_navigation(test_case.uri, test_case.gesture, NavigationTarget::NewWindow),
              test_case.verdict)
        << test_case.uri;
}

} // namespace
} // namespace kavri::testing
