#pragma once

#include <string>

namespace kavri::features {

// Argon2id through libsodium, in its self-describing string form (salt and
// cost parameters inside), with libsodium's interactive cost settings. At most
// two computations run at once in the process; further callers wait.
std::string hash_password(const std::string& password);
bool password_matches(const std::string& stored_hash, const std::string& password);

} // namespace kavri::features
