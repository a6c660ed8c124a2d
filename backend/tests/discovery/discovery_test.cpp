#include "features/discovery/discovery_report.h"
#include "features/discovery/gpu_probe.h"
#include "features/discovery/model_catalogue.h"
#include "features/discovery/model_fit.h"
#include "features/discovery/system_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace kavri::discovery;

TEST(ModelFit, FollowsGpuMemoryThenSystemMemory) {
  struct Case {
    double model_gb;
    std::optional<double> ram_gb;
    std::optional<double> vram_gb;
    const char* expected;
  };
  const Case cases[] = {
      {4.0, 32.0, 12.0, "good"},      // fits the GPU with room for the context
      {10.2, 32.0, 12.0, "good"},     // exactly 85% of the GPU
      {11.0, 32.0, 12.0, "tight"},    // fits the GPU with little to spare
      {12.0, 32.0, 12.0, "tight"},    // exactly the GPU's memory
      {13.0, 32.0, 12.0, "cpu-only"}, // spills out of the GPU into system memory
      {24.0, 32.0, 12.0, "cpu-only"}, // exactly 75% of system memory
      {25.0, 32.0, 12.0, "too-large"},
      {6.5, 16.0, std::nullopt, "cpu-only"}, // no dedicated GPU
      {13.0, 16.0, std::nullopt, "too-large"},
      {6.5, std::nullopt, std::nullopt, "unavailable"}, // memory unknown
      {6.5, std::nullopt, 8.0, "good"},                 // the GPU alone decides when memory is unknown
      {9.0, std::nullopt, 8.0, "unavailable"},
      {6.5, 0.0, std::nullopt, "unavailable"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(fit_name(judge_fit(test.model_gb, {test.ram_gb, test.vram_gb})), test.expected)
        << test.model_gb << " GB model, RAM " << test.ram_gb.value_or(-1) << ", VRAM "
        << test.vram_gb.value_or(-1);
  }
}

TEST(ModelCatalogue, EmbeddedCatalogueHasEveryUseCaseInSeveralSizes) {
  const auto& catalogue = builtin_catalogue();
  std::map<std::string, std::set<double>> sizes_by_use;
  std::set<std::string> names;
  for (const CatalogueModel& model : catalogue) {
    EXPECT_TRUE(names.insert(model.name).second) << "duplicate " << model.name;
    EXPECT_FALSE(model.title.empty()) << model.name;
    EXPECT_FALSE(model.parameter_size.empty()) << model.name;
    EXPECT_GT(model.memory_gb, 0) << model.name;
    sizes_by_use[model.use_case].insert(model.memory_gb);
  }
  for (const char* use_case : {"vude", "coding", "embedding", "vision"})
    EXPECT_GE(sizes_by_use[use_case].size(), 3u) << use_case;
}

TEST(ModelCatalogue, RejectsBrokenCatalogues) {
  for (
      const char* text :
      {"", "[]", R"({"models": {}})", R"({"models": [{"name": "x"}]})",
       R"({"models": [{"name": "x", "title": "t", "use_case": "vude", "kavri_role": "vude", "parameter_size": "1B", "download_gb": 1, "memory_gb": 0, "runtime": "Ollama"}]})"})
    EXPECT_THROW(parse_catalogue(text), std::runtime_error) << text;
}

TEST(GpuProbe, ParsesNvidiaSmiLines) {
  auto gpus = parse_nvidia_smi_output("NVIDIA GeForce RTX 4090, 24564\nNVIDIA A100-SXM4-80GB, [N/A]\n\n");
  ASSERT_EQ(gpus.size(), 2u);
  EXPECT_EQ(gpus[0].name, "NVIDIA GeForce RTX 4090");
  EXPECT_NEAR(gpus[0].memory_gb.value_or(0), 23.99, 0.01);
  EXPECT_FALSE(gpus[1].memory_gb);
}

TEST(GpuProbe, DescribesAnAdapterByItsVendorAndDedicatedMemory) {
  constexpr std::uint64_t mebibyte = 1024 * 1024;
  struct Case {
    const char* name;
    const char* vendor;
    std::uint64_t dedicated_bytes;
    const char* expected_name;
    GpuKind expected_kind;
    std::optional<double> expected_memory_gb;
  };
  const Case cases[] = {
      {"NVIDIA GeForce RTX 4060 Laptop GPU", "10de", 8188 * mebibyte, "NVIDIA GeForce RTX 4060 Laptop GPU",
       GpuKind::Dedicated, 8.0},
      {"Intel(R) Iris(R) Xe Graphics", "8086", 128 * mebibyte, "Intel(R) Iris(R) Xe Graphics",
       GpuKind::Integrated, 0.125},
      // An APU's carve-out is memory it shares, however DXGI counts it.
      {"AMD Radeon(TM) Graphics", "0x1002", 512 * mebibyte, "AMD Radeon(TM) Graphics", GpuKind::Integrated,
       0.5},
      {"AMD Radeon RX 7600", "1002", 8176 * mebibyte, "AMD Radeon RX 7600", GpuKind::Dedicated, 7.98},
      {"  Carte graphique générique  ", "1af4", 0, "Carte graphique générique", GpuKind::Unknown,
       std::nullopt},
      {"", "10DE", 0, "NVIDIA (PCI 10de)", GpuKind::Dedicated, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.expected_name);
    const GpuInfo gpu = gpu_from_adapter(test.name, test.vendor, test.dedicated_bytes);
    EXPECT_EQ(gpu.name, test.expected_name);
    EXPECT_EQ(gpu_kind_name(gpu.kind), gpu_kind_name(test.expected_kind));
    ASSERT_EQ(gpu.memory_gb.has_value(), test.expected_memory_gb.has_value());
    if (test.expected_memory_gb) {
      EXPECT_NEAR(*gpu.memory_gb, *test.expected_memory_gb, 0.01);
    }
  }
}

TEST(DiscoveryReport, StatusFollowsOllamaAndInstalledModels) {
  SystemFacts system{"Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0", 16.0, {}};
  struct Case {
    OllamaInventory ollama;
    const char* status;
  };
  const Case cases[] = {
      {{false, "http://127.0.0.1:11434", {}, "nomic-embed-text"}, "runtime-unavailable"},
      {{true, "http://127.0.0.1:11434", {{"nomic-embed-text:latest", true}}, "nomic-embed-text"},
       "models-missing"},
      {{true, "http://127.0.0.1:11434", {{"llama3.2:3b", false}}, "nomic-embed-text"}, "memory-degraded"},
      // Another embedding model does not serve recall, which uses the configured one.
      {{true, "http://127.0.0.1:11434", {{"llama3.2:3b", false}, {"bge-m3", true}}, "nomic-embed-text"},
       "memory-degraded"},
      {{true,
        "http://127.0.0.1:11434",
        {{"llama3.2:3b", false}, {"nomic-embed-text", true}},
        "nomic-embed-text:latest"},
       "ready"},
  };
  for (const Case& test : cases) {
    auto report = build_discovery_report(system, test.ollama, builtin_catalogue());
    EXPECT_EQ(report["kavri"]["status"], test.status);
    EXPECT_FALSE(report["kavri"]["summary"].get<std::string>().empty());
  }
}

TEST(DiscoveryReport, RecordsCarryFitInstalledAndPullCommand) {
  SystemFacts system{"Debian",
                     "Linux 6.1.0",
                     16.0,
                     {{"Intel Iris Xe Graphics", GpuKind::Integrated, std::nullopt},
                      {"NVIDIA GeForce RTX 4060", GpuKind::Dedicated, 8.0}}};
  OllamaInventory ollama{true,
                         "http://127.0.0.1:11434",
                         {{"nomic-embed-text:latest", true}, {"qwen2.5:7b", false}},
                         "nomic-embed-text"};
  std::vector<CatalogueModel> catalogue = {
      {"qwen2.5:7b", "Chat", "vude", "vude", "7.6B", 4.7, 6.5, "Ollama"},
      {"nomic-embed-text", "Embeddings", "embedding", "memory", "137M", 0.3, 0.5, "Ollama"},
      {"gemma2:27b", "Big", "vude", "vude", "27B", 16, 20, "Ollama"},
  };
  auto report = build_discovery_report(system, ollama, catalogue);
  EXPECT_EQ(report["system"]["os"], "Debian · Linux 6.1.0");
  EXPECT_EQ(report["system"]["memory"]["total_gb"], 16.0);
  ASSERT_EQ(report["system"]["gpus"].size(), 2u);
  EXPECT_EQ(report["system"]["gpus"][0]["kind"], "integrated");
  EXPECT_TRUE(report["system"]["gpus"][0]["memory_gb"].is_null());

  const auto& models = report["recommended_models"];
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0]["fit"], "good");
  EXPECT_EQ(models[0]["installed"], true);
  EXPECT_EQ(models[1]["installed"], true) << "a name without a tag is the :latest tag";
  EXPECT_EQ(models[2]["installed"], false);
  EXPECT_EQ(models[2]["fit"], "too-large");
  EXPECT_EQ(models[2]["pull_command"], "ollama pull gemma2:27b");
  for (const char* field : {"name", "title", "kavri_role", "use_case", "runtime"})
    EXPECT_TRUE(models[0][field].is_string()) << field;
}
