#include "features/runner/docker_command.h"
#include "features/runner/output_coalescer.h"
#include "features/runner/runner_languages.h"
#include "features/runner/utf8_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace kavri::runner;

TEST(RunnerLanguages, CoverTheNineteenServerLanguagesWithAliases) {
  const char* expected[] = {"python", "javascript", "typescript", "go",     "rust",   "c",      "cpp",
                            "java",   "ruby",       "php",        "bash",   "csharp", "kotlin", "swift",
                            "perl",   "lua",        "r",          "elixir", "dart"};
  ASSERT_EQ(sandbox_languages().size(), std::size(expected));
  for (std::size_t index = 0; index < std::size(expected); ++index)
    EXPECT_EQ(sandbox_languages()[index].language, expected[index]);

  struct Alias {
    const char* name;
    const char* language;
  };
  for (auto [name, language] : {Alias{"PY", "python"}, Alias{" c++ ", "cpp"}, Alias{"sh", "bash"},
                                Alias{"C#", "csharp"}, Alias{"exs", "elixir"}, Alias{"golang", "go"}}) {
    auto found = find_sandbox_language(name);
    ASSERT_TRUE(found.has_value()) << name;
    EXPECT_EQ(found->language, language) << name;
  }
  for (const char* refused : {"html", "htm", "cobol", "", "python; rm -rf /"})
    EXPECT_FALSE(find_sandbox_language(refused).has_value()) << refused;
}

TEST(DockerCommand, SandboxesTheRunAndKeepsCodeOffTheCommandLine) {
  auto python = *find_sandbox_language("python");
  SandboxLimits limits;
  auto arguments = docker_run_arguments("docker", python, "kavri-run-x", limits);
  auto has_pair = [&](const std::string& flag, const std::string& value) {
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
      if (arguments[index] == flag && arguments[index + 1] == value)
        return true;
    }
    return false;
  };
  EXPECT_EQ(arguments[0], "docker");
  EXPECT_EQ(arguments[1], "run");
  for (const char* flag : {"--rm", "--interactive", "--read-only"})
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), flag), arguments.end()) << flag;
  EXPECT_TRUE(has_pair("--network", "none"));
  EXPECT_TRUE(has_pair("--memory", limits.memory));
  EXPECT_TRUE(has_pair("--cpus", limits.cpus));
  EXPECT_TRUE(has_pair("--pids-limit", std::to_string(limits.process_count)));
  EXPECT_TRUE(has_pair("--user", "65534:65534"));
  EXPECT_TRUE(has_pair("--cap-drop", "ALL"));
  EXPECT_TRUE(has_pair("--name", "kavri-run-x"));
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), python.image), arguments.end());

  for (const auto& language : sandbox_languages()) {
    EXPECT_EQ(language.container_script.rfind("cat > /tmp/" + language.source_file + " && ", 0), 0u)
        << language.language << " must read its code from standard input";
    EXPECT_NE(language.image.find(':'), std::string::npos) << language.language << " needs a pinned tag";
  }
}

TEST(Utf8Chunks, HoldsBackCutCharactersAndReplacesInvalidBytes) {
  Utf8ChunkAssembler assembler;
  std::string euro = "\xE2\x82\xAC";
  EXPECT_EQ(assembler.take_complete("a" + euro.substr(0, 1)), "a");
  EXPECT_EQ(assembler.take_complete(euro.substr(1, 1)), "");
  EXPECT_EQ(assembler.take_complete(euro.substr(2) + "b"), euro + "b");
  EXPECT_EQ(assembler.take_complete("\xF0\x9F"), "");
  EXPECT_EQ(assembler.take_rest(), "\xEF\xBF\xBD\xEF\xBF\xBD") << "a stream that ends mid-character";

  struct Case {
    std::string bytes;
    std::string text;
  };
  for (const Case& test :
       {Case{"ok", "ok"}, Case{"\xFF", "\xEF\xBF\xBD"}, Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}})
    EXPECT_EQ(replace_invalid_utf8(test.bytes), test.text);
}

// What a coalescer has sent so far, as "stream:text" per event.
std::vector<std::string> sent_events(const CodeRun& run) {
  std::vector<std::string> sent;
  for (const auto& event : run.events().events_from(0, std::chrono::milliseconds(0)).events)
    sent.push_back(event["stream"].get<std::string>() + ":" + event["chunk"].get<std::string>());
  return sent;
}

TEST(OutputCoalescer, SendsAByteAtATimeAsChunksByWaitSizeAndStream) {
  using namespace std::chrono_literals;
  const auto start = OutputCoalescer::Clock::time_point{} + 1h;
  CodeRun run("run-x", "python");
  OutputCoalescer output(run);

  for (char letter : std::string("hello"))
    output.add(OutputStream::Stdout, std::string(1, letter), start + 1ms);
  EXPECT_EQ(output.due_at(), start + 1ms + OutputCoalescer::longest_wait);
  output.send_if_due(start + 1ms + OutputCoalescer::longest_wait - 1ms);
  EXPECT_TRUE(sent_events(run).empty()) << "sent before its time";
  output.send_if_due(start + 1ms + OutputCoalescer::longest_wait);
  EXPECT_EQ(sent_events(run), (std::vector<std::string>{"stdout:hello"}));
  EXPECT_FALSE(output.due_at().has_value());

  // A change of stream sends what waits, so the order of the two holds.
  output.add(OutputStream::Stdout, "a", start + 10ms);
  output.add(OutputStream::Stderr, "b", start + 10ms);
  output.add(OutputStream::Stdout, "c", start + 10ms);
  output.send();
  EXPECT_EQ(sent_events(run), (std::vector<std::string>{"stdout:hello", "stdout:a", "stderr:b", "stdout:c"}));

  // A full chunk goes at once, without waiting for the clock.
  for (std::size_t count = 0; count < OutputCoalescer::chunk_bytes; ++count)
    output.add(OutputStream::Stdout, "x", start + 20ms);
  ASSERT_EQ(sent_events(run).size(), 5u);
  EXPECT_EQ(sent_events(run).back(), "stdout:" + std::string(OutputCoalescer::chunk_bytes, 'x'));
  EXPECT_FALSE(output.due_at().has_value());
}
