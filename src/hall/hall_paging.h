// The hall's two tables, of entries and of players, in the hall's order and
// paged: the first key of every page of kPageRows is kept beside the table
// (TABLE_pages), so that any page, and the place of any row, is found
// through an index in a few steps, however long the table, where counting or
// skipping rows would walk the whole table. A row only ever comes in or
// moves up, and each page that it passes shifts by one row: its new first
// row is the row before its old one, or the row itself. The rules are
// written here once, as SQL that SQLite and PostgreSQL both run in the
// database, with no trip to the server per page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace snake {

// The rows of a page: the front page's places.
constexpr int64_t kPageRows = 100;

// A row's key in the hall's order, smallest first: higher points first, and
// among equal points the one verified first (a smaller id), since a new
// entry goes below every equal one.
int64_t PlaceKey(int16_t points, int64_t entryId);
// The entry a key was made of.
int64_t EntryOfKey(int64_t key);

// The place (1 for the first) of the row whose key is the SQL expression
// `key`, in `table`.
std::string PlaceSql(const std::string& table, const std::string& key);
// Shifts the pages of `table` for a row that takes the key `newKey` (a
// parameter), moving up from `oldKey` (a parameter: the greatest key for a
// new row), before the table holds it there. `greatest` is the dialect's
// name of the larger of two values.
std::string ShiftPagesSql(const std::string& table, const std::string& greatest,
                          const std::string& newKey, const std::string& oldKey);

// A page of players from the key `start` on, skipping `offset` and at most
// `limit` (parameters): for each, `columns` of its best entry e and its game
// g, the entry's rank, and the player p's games. The page is taken before
// the join, so that only its rows are looked up.
std::string PlayerPageSql(const std::string& columns, const std::string& start,
                          const std::string& limit, const std::string& offset);

// A table in the order of its keys, as the paging asks it. Keys are unique.
class PagedTable {
 public:
  virtual ~PagedTable() = default;
  // Runs ShiftPagesSql.
  virtual void ShiftPages(int64_t newKey, int64_t oldKey) = 0;
  virtual std::optional<int64_t> LastKey() = 0;
  // The last page: (number, first key).
  virtual std::optional<std::pair<int64_t, int64_t>> LastPage() = 0;
  virtual std::optional<int64_t> PageStart(int64_t page) = 0;
  // The rows from the key `from` on: at most a page's when asked of a page.
  virtual int64_t RowsFrom(int64_t from) = 0;
  virtual void SetPageStart(int64_t page, int64_t key) = 0;
};

// Before a row takes `newKey`: a new row, or one that moves up from
// `oldKey`. The table still holds the row at its old key, or not at all.
void ShiftPagesFor(PagedTable& table, int64_t newKey, std::optional<int64_t> oldKey);
// After a new row is in: a row that begins a page of its own gives it one.
void AddPageForLastRow(PagedTable& table);

int64_t RowCount(PagedTable& table);

// Where the rows from place offset + 1 on begin: the first key of their
// page, and the rows of that page before them (fewer than a page's).
struct PageStep {
  int64_t start = 0;
  int64_t skip = 0;
};
std::optional<PageStep> StepTo(PagedTable& table, int64_t offset);

}  // namespace snake
