/*
 * Keeps the whole set in one byte that each member reads or rewrites through the mask from Bit, so
 * sets copy, compare and pass as plain bytes. FromBits and Bits move that byte in and out
 * unchanged, and Set picks Include or Exclude by its flag.
 */
#pragma once
// A one-byte set of a small enumeration: bit n stands for the value n.
#include <cstdint>
#include <initializer_list>

namespace platform {

template <class E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> values) {
    for (E value : values) Include(value);
  }
  static constexpr EnumSet FromBits(std::uint8_t bits) {
    EnumSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
  constexpr void Include(E value) { bits_ = static_cast<std::uint8_t>(bits_ | Bit(value)); }
  constexpr void Exclude(E value) { bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(value)); }
  constexpr void Set(E value, bool on) { on ? Include(value) : Exclude(value); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Clear() { bits_ = 0; }
  constexpr std::uint8_t Bits() const { return bits_; }

  constexpr friend bool operator==(EnumSet a, EnumSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr std::uint8_t Bit(E value) {
    // Value 3 gives 1u << 3 = 8, so a set holding 0 and 3 has the bits 9.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(value));
  }
  std::uint8_t bits_ = 0;
};

}  // namespace platform
