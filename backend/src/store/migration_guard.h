#pragma once

#include "store/database.h"
#include "store/database_backup.h"
#include "store/migration.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavri::store {

// The upgrade could not be done; what() is a message for people saying which
// migration failed and why, where their data stands and where its copy is.
class UpgradeFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct UpgradeOutcome {
  // The copy taken before the upgrade; none when nothing was pending or the
  // database was new.
  std::optional<BackupFile> backup;
};

// Applies the pending migrations, but before it changes a database that
// already holds data, writes a complete copy of it to the backups folder, so
// an upgrade that goes wrong in a way no transaction undoes can still be
// walked back. Removes what an interrupted copy left first. `on_progress`
// hears the share of the whole (copy and migrations) done. Throws
// UpgradeFailed; migrations are never applied without their copy.
UpgradeOutcome upgrade_with_backup(Database& database, const BackupFolder& backups,
                                   const std::vector<Migration>& migrations,
                                   const std::function<void(double)>& on_progress = {});

} // namespace kavri::store
