#pragma once

#include "platform/system_services.h"

namespace kavri {

class WindowsSystemServices : public SystemServices {
public:
  std::optional<std::string> environment_variable(std::string_view name) const override;
  std::uint32_t process_id() const override;
  Result<std::array<std::uint8_t, 16>> secure_random_128() override;
  // The folder of the running executable.
  Result<std::filesystem::path> resource_directory() const override;
  // The user's roaming application-data folder (the known folder RoamingAppData).
  Result<std::filesystem::path> user_data_base_directory() const override;
  void pause(std::chrono::milliseconds duration) override;
};

} // namespace kavri
