// The hall's two tables, of entries and of players, in the hall's order and
// paged: the first key of every page of kPageRows is kept beside the table,
// so that any page, and the place of any row, is found through an index in
// a few steps, however long the table, where counting or skipping rows
// would walk the whole table. A row only ever comes in or moves up, and
// each page that it passes shifts by one row: its new first row is the row
// before its old one, or the row itself.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace snake {

// The rows of a page: the front page's places.
constexpr int64_t kPageRows = 100;

// A row's key in the hall's order, smallest first: higher points first, and
// among equal points the one verified first (a smaller id), since a new
// entry goes below every equal one.
int64_t PlaceKey(int16_t points, int64_t entryId);
// The entry a key was made of.
int64_t EntryOfKey(int64_t key);

// A table in the order of its keys, as the paging asks it. Keys are unique.
class PagedTable {
 public:
  virtual ~PagedTable() = default;
  // The pages (number, first key) whose first key is after `after` and, when
  // `upTo` is given, not after it.
  virtual std::vector<std::pair<int64_t, int64_t>> PagesStartingIn(int64_t after,
                                                                   std::optional<int64_t> upTo) = 0;
  // The greatest key before `key`, in the table as it stands.
  virtual std::optional<int64_t> KeyBefore(int64_t key) = 0;
  virtual std::optional<int64_t> LastKey() = 0;
  // The page that begins at or before the key: (number, first key).
  virtual std::optional<std::pair<int64_t, int64_t>> PageOf(int64_t key) = 0;
  virtual std::optional<std::pair<int64_t, int64_t>> LastPage() = 0;
  virtual std::optional<int64_t> PageStart(int64_t page) = 0;
  // The rows with keys from `from` up to, not including, `before` (all from
  // `from` on when not given): at most a page's when asked of a page.
  virtual int64_t RowsBetween(int64_t from, std::optional<int64_t> before) = 0;
  virtual void SetPageStart(int64_t page, int64_t key) = 0;
};

// Before a row takes `newKey`: a new row, or one that moves up from
// `oldKey`. The table still holds the row at its old key, or not at all.
void ShiftPagesFor(PagedTable& table, int64_t newKey, std::optional<int64_t> oldKey);
// After a new row is in: a row that begins a page of its own gives it one.
void AddPageForLastRow(PagedTable& table);

int64_t RowCount(PagedTable& table);
// The place of the row with this key, 1 for the first.
int64_t PlaceOfKey(PagedTable& table, int64_t key);

// Where the rows from place offset + 1 on begin: the first key of their
// page, and the rows of that page before them (fewer than a page's).
struct PageStep {
  int64_t start = 0;
  int64_t skip = 0;
};
std::optional<PageStep> StepTo(PagedTable& table, int64_t offset);

}  // namespace snake
