/*
 * Keeps long tables paged by storing the first key of each page. An insertion runs in order:
 * ShiftPagesFor before the row is in, then the row itself, then AddPageForLastRow. PlaceSql,
 * RowCount and StepTo rely on those starts and on every page but the last being full.
 */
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
  // For 100 points and id 7 the key is (32667 << 40) | 7. Even -32768 points give 65535 above the
  // id, so keys never turn negative.
  return ((kMostPoints - points) << kIdBits) | (entryId & kIdMask);
}

int64_t EntryOfKey(int64_t key) {
  return key & kIdMask;
}

std::string PlaceSql(const std::string& table, const std::string& key) {
  const std::string rows = std::to_string(kPageRows);
  // Finds the last page starting at or before the key: four rows ahead of it on page 3 make place
  // 2 * 100 + 1 + 4 = 205.
  return "(SELECT (pg.page - 1) * " + rows + " + 1 + (SELECT count(*) FROM " + table +
         " pr WHERE pr.place_key >= pg.start AND pr.place_key < " + key + ") FROM " + table +
         "_pages pg WHERE pg.start <= " + key + " ORDER BY pg.start DESC LIMIT 1)";
}

std::string ShiftPagesSql(const std::string& table, const std::string& greatest,
                          const std::string& newKey, const std::string& oldKey) {
  const std::string pages = table + "_pages";
  // A page starting at 50 after a row at 40 moves to 45 for new key 45, but to 40 for new key 30.
  return "UPDATE " + pages + " SET start = " + greatest + "(" + newKey +
         ", coalesce((SELECT max(pr.place_key) FROM " + table + " pr WHERE pr.place_key < " +
         pages + ".start), " + newKey + ")) WHERE start > " + newKey + " AND start <= " + oldKey;
}

std::string PlayerPageSql(const std::string& columns, const std::string& start,
                          const std::string& limit, const std::string& offset) {
  return "SELECT " + columns + ", " + PlaceSql("entries", "e.place_key") +
         ", p.games, 0 FROM (SELECT nickname, place_key, games FROM players WHERE place_key >= " +
         start + " ORDER BY place_key LIMIT " + limit + " OFFSET " + offset +
         ") p JOIN entries e ON e.place_key = p.place_key JOIN games g ON g.id = e.game "
         "ORDER BY p.place_key";
}

void ShiftPagesFor(PagedTable& table, int64_t newKey, std::optional<int64_t> oldKey) {
  // A new row has no old key, so every page after it shifts.
  table.ShiftPages(newKey, oldKey.value_or(INT64_MAX));
}

void AddPageForLastRow(PagedTable& table) {
  const int64_t rows = RowCount(table);
  // Row 101 gives 100 % 100 = 0 and opens page 2.
  if (rows == 0 || (rows - 1) % kPageRows != 0) return;
  if (const std::optional<int64_t> last = table.LastKey())
    table.SetPageStart((rows - 1) / kPageRows + 1, *last);
}

int64_t RowCount(PagedTable& table) {
  const std::optional<std::pair<int64_t, int64_t>> last = table.LastPage();
  // Before its first page, a table holds its first row at most.
  if (!last) return table.RowsFrom(INT64_MIN);
  return (last->first - 1) * kPageRows + table.RowsFrom(last->second);
}

std::optional<PageStep> StepTo(PagedTable& table, int64_t offset) {
  if (offset < 0) return std::nullopt;
  const std::optional<int64_t> start = table.PageStart(offset / kPageRows + 1);
  if (!start) return std::nullopt;
  // Offset 250 leads to page 3 and skips 50 rows.
  return PageStep{*start, offset % kPageRows};
}

}  // namespace snake
