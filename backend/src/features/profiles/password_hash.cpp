#include "features/profiles/password_hash.h"

#include <semaphore>
#include <stdexcept>

#include <sodium.h>

namespace kavri::features {

namespace {

// Each Argon2id computation holds 64 MiB for its whole run. Requests arrive on
// threads of their own, so without a bound many at once (parallel guesses, a
// burst of creates) take memory by the gigabyte; the rest wait their turn.
constexpr std::ptrdiff_t simultaneous_computations = 2;
std::counting_semaphore<simultaneous_computations> computation_slots(simultaneous_computations);

class ComputationSlot {
public:
  ComputationSlot() { computation_slots.acquire(); }
  ~ComputationSlot() { computation_slots.release(); }
  ComputationSlot(const ComputationSlot&) = delete;
  ComputationSlot& operator=(const ComputationSlot&) = delete;
};

} // namespace

std::string hash_password(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  const ComputationSlot slot;
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Hashing the password ran out of memory.");
  }
  return hash;
}

bool password_matches(const std::string& stored_hash, const std::string& password) {
  const ComputationSlot slot;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace kavri::features
