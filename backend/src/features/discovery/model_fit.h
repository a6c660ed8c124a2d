#pragma once

#include <optional>
#include <string>

namespace kavri::discovery {

enum class ModelFit { Good, Tight, CpuOnly, TooLarge, Unavailable };

struct MachineCapacity {
  std::optional<double> memory_total_gb;
  // The largest dedicated GPU's memory; integrated GPUs share system memory
  // and count as running on the processor.
  std::optional<double> best_gpu_memory_gb;
};

// good: fits the GPU with headroom for the context; tight: fits the GPU with
// little to spare; cpu-only: does not fit a GPU but fits system memory next to
// the desktop; too-large: fits neither; unavailable: the machine's memory is unknown.
ModelFit judge_fit(double model_memory_gb, const MachineCapacity& machine);

std::string fit_name(ModelFit fit);

} // namespace kavri::discovery
