/*
 * Makes and recognises temporary names: the target path, ".tmp-", and ten base-36 characters. The
 * characters come from a generator seeded once from the clock and random_device, mixed with a call
 * counter. IsTemporaryNameOf checks exactly that shape: the prefix, the infix, the length and the
 * alphabet.
 */
#include "platform/temporary_name.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

namespace platform {

namespace {
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 10;
constexpr std::string_view kSuffixCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";
}  // namespace

std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(std::random_device{}()) << 32));
  std::uint64_t salt = generator() ^ counter.fetch_add(1);
  std::string suffix;
  // Each step takes the lowest base-36 digit of salt and then divides. For example, salt 37 gives
  // "1100000000".
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i, salt /= kSuffixCharacters.size())
    suffix.push_back(kSuffixCharacters[salt % kSuffixCharacters.size()]);
  return path + std::string(kTemporaryInfix) + suffix;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name)) return false;
  name.remove_prefix(target_name.size());
  if (!name.starts_with(kTemporaryInfix)) return false;
  name.remove_prefix(kTemporaryInfix.size());
  // The suffix must be exactly ten characters, so any longer remainder fails.
  if (name.size() != kTemporarySuffixLength) return false;
  for (char c : name)
    if (kSuffixCharacters.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace platform
