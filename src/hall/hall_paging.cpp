#include "hall/hall_paging.h"

#include <cstdint>

namespace snake {

namespace {

// An entry's id fits in the low bits, and the points, 16 bits of them from
// the highest as the smallest, above it.
constexpr int kIdBits = 40;
constexpr int64_t kIdMask = (int64_t{1} << kIdBits) - 1;
constexpr int64_t kMostPoints = 32767;

}  // namespace

int64_t PlaceKey(int16_t points, int64_t entryId) {
  return ((kMostPoints - points) << kIdBits) | (entryId & kIdMask);
}

int64_t EntryOfKey(int64_t key) {
  return key & kIdMask;
}

void ShiftPagesFor(PagedTable& table, int64_t newKey, std::optional<int64_t> oldKey) {
  for (const auto& [page, start] : table.PagesStartingIn(newKey, oldKey)) {
    // The row before the page's first moves down into it, unless the new
    // key comes between the two: then the row itself begins the page.
    const std::optional<int64_t> before = table.KeyBefore(start);
    table.SetPageStart(page, before && *before > newKey ? *before : newKey);
  }
}

void AddPageForLastRow(PagedTable& table) {
  const int64_t rows = RowCount(table);
  if (rows == 0 || (rows - 1) % kPageRows != 0) return;
  if (const std::optional<int64_t> last = table.LastKey())
    table.SetPageStart((rows - 1) / kPageRows + 1, *last);
}

int64_t RowCount(PagedTable& table) {
  const std::optional<std::pair<int64_t, int64_t>> last = table.LastPage();
  // Before its first page, a table holds its first row at most.
  if (!last) return table.RowsBetween(INT64_MIN, std::nullopt);
  return (last->first - 1) * kPageRows + table.RowsBetween(last->second, std::nullopt);
}

int64_t PlaceOfKey(PagedTable& table, int64_t key) {
  const std::optional<std::pair<int64_t, int64_t>> page = table.PageOf(key);
  if (!page) return 1;
  return (page->first - 1) * kPageRows + table.RowsBetween(page->second, key) + 1;
}

std::optional<PageStep> StepTo(PagedTable& table, int64_t offset) {
  if (offset < 0) return std::nullopt;
  const std::optional<int64_t> start = table.PageStart(offset / kPageRows + 1);
  if (!start) return std::nullopt;
  return PageStep{*start, offset % kPageRows};
}

}  // namespace snake
