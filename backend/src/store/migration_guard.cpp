#include "store/migration_guard.h"

#include "common/log.h"
#include "store/store_error.h"

#include <algorithm>

namespace kavri::store {
namespace {

// The copy reads every page once; rebuilding indexes costs far more, so the
// copy takes the smaller part of the progress shown.
constexpr double copy_share = 0.25;

bool has_pending(const std::vector<int>& applied, const std::vector<Migration>& migrations) {
  return std::any_of(migrations.begin(), migrations.end(), [&](const Migration& migration) {
    return std::find(applied.begin(), applied.end(), migration.version) == applied.end();
  });
}

std::string failure_message(const MigrationFailed& failure, const std::optional<BackupFile>& backup) {
  std::string message = "Upgrading your chats failed at migration " + failure.migration_name() + ": " +
                        failure.what() + ". Your data is as it was before this migration.";
  if (backup) {
    message += " A copy of your data from before the upgrade is at " + backup->path.string() + ".";
  }
  return message;
}

} // namespace

UpgradeOutcome upgrade_with_backup(Database& database, const BackupFolder& backups,
                                   const std::vector<Migration>& migrations,
                                   const std::function<void(double)>& on_progress) {
  auto report = [&](double fraction) {
    if (on_progress) {
      on_progress(fraction);
    }
  };
  const auto applied = database.applied_versions();
  const bool needs_copy = !applied.empty() && has_pending(applied, migrations);
  UpgradeOutcome outcome;
  try {
    backups.prepare();
    if (needs_copy) {
      outcome.backup = backups.write(database, BackupReason::upgrade,
                                     [&](double fraction) { report(fraction * copy_share); });
      common::log_info("copied the database before upgrading it: " + outcome.backup->path.string());
    }
  } catch (const std::exception& error) {
    if (needs_copy) {
      throw UpgradeFailed(
          std::string("Kavri did not upgrade your chats, because the copy it makes first could "
                      "not be written to ") +
          backups.path().string() + ": " + error.what() + ". Your data is unchanged.");
    }
    // A new database needs no copy; the folder's trouble can wait.
    common::log_error(std::string("could not prepare the backups folder: ") + error.what());
  }
  const double start = needs_copy ? copy_share : 0.0;
  try {
    database.apply_migrations(migrations, [&](double fraction) { report(start + (1.0 - start) * fraction); });
  } catch (const MigrationFailed& failure) {
    throw UpgradeFailed(failure_message(failure, outcome.backup));
  } catch (const std::exception& error) {
    std::string message = std::string("Upgrading your chats failed: ") + error.what() +
                          ". Every migration that did not finish left your data as it was before it.";
    if (outcome.backup) {
      message += " A copy of your data from before the upgrade is at " + outcome.backup->path.string() + ".";
    }
    throw UpgradeFailed(message);
  }
  return outcome;
}

} // namespace kavri::store
