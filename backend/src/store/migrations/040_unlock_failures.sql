-- Wrong passwords given in a row to unlock each profile, and the time
-- (milliseconds since the Unix epoch) before which no further attempt is
-- checked, kept here so that a restart does not start the count afresh.

ALTER TABLE profiles ADD COLUMN failed_unlocks INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profiles ADD COLUMN unlock_retry_at INTEGER NOT NULL DEFAULT 0;
