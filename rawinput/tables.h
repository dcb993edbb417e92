// The three fixed code table sets of the raw stream. The file does not say
// which set its stream uses; the open command tries them in turn.
//
// A table is 16 counts (count[k] = number of codes of length k + 1) followed
// by its symbols in code order. A symbol's high nibble is a run length, its
// low nibble a size; FF is reserved and decoding it fails the attempt.
#pragma once

#include <array>
#include <cstdint>

namespace orvik {

inline constexpr int firsttablesize = 29;    // 16 counts, 13 symbols (the last FF)
inline constexpr int secondtablesize = 180;  // 16 counts, 162 symbols, two trailing FF

struct TableSet {
  std::array<std::uint8_t, firsttablesize> first;
  std::array<std::uint8_t, secondtablesize> second;
};

// Set 1, 2 or 3.
const TableSet& tableset(int set);

}  // namespace orvik
