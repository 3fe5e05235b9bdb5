// The game's tables are numbered by its own signed counters (a column, a rank,
// a menu item), most of them from 1 with entry 0 unused. std::array takes its
// index as size_t; Table takes it as the game counts, so the algorithms read
// as they are told.
#pragma once

#include <array>
#include <cstddef>

namespace snake {

template <typename T, std::size_t N>
struct Table : std::array<T, N> {
  constexpr T& operator[](int index) {
    return std::array<T, N>::operator[](static_cast<std::size_t>(index));
  }
  constexpr const T& operator[](int index) const {
    return std::array<T, N>::operator[](static_cast<std::size_t>(index));
  }
};

}  // namespace snake
