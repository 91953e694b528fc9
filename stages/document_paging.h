#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class SourceQuery;

// Documents are read from the source in pages of at most this many rows,
// ordered by their key; only a full page can be followed by another.
inline constexpr int kPageRows = 10000;

// ---- Document headers (TRANHEAD) ------------------------------------------
//
// Each page holds the next headers after the highest id read so far; only a
// full page can be followed by another (see ReadDocumentPages, which drives
// both pagings).

// "SELECT TOP 10000", every header column (one per line, the dates read as
// DATA and TERMIN), "FROM TRANHEAD", the stage's `filter` lines (the first
// begins with WHERE), the rows after :IdDokumentu within the analysed period
// (:LastImport), "ORDER BY H_ID".
std::vector<std::string> HeaderPageSql(const std::vector<std::string>& filter);

class HeaderPaging {
 public:
  // `last_id`: the highest H_ID read, 0 before the first page; every row
  // taken raises it, and the next page starts after it.
  explicit HeaderPaging(int& last_id) : last_id_(last_id) {}

  bool PageToRead() const { return first_page_ || page_rows_ == kPageRows; }
  // IdDokumentu := the highest id read.
  void BindKey(SourceQuery& query) const;
  void PageOpened(SourceQuery& query);
  // Every header of a page is handled in it.
  bool Take(const SourceQuery& row);

 private:
  int& last_id_;
  bool first_page_ = true;
  int page_rows_ = 0;
};

// ---- Document items (TRANELEM) --------------------------------------------
//
// Item pages are ordered by document and line (E_ID, E_LP). A full page may
// end inside a document; the rows of that last document are passed over and
// the next page starts with it, so the rows of one document are handled
// together. A document that fills a whole page by itself cannot be moved to
// the next page: its rows are handled and the next page continues after its
// last line read.
//
//   query.SetSqlLines({"select TOP 10000", ..., ItemPaging::kAfterKeyLine, ..., "ORDER BY E_ID, E_LP"});
//   ItemPaging paging;
//   while (paging.PageToRead()) {
//     paging.BindKey(query);
//     OpenTimed(query, ...);
//     paging.PageOpened(query);
//     for (; !query.Eof(); query.Next())
//       if (paging.Take(query)) Handle(query);
//   }

// Where an item lies at the source.
struct ItemPosition {
  int document = 0;  // E_ID
  int line = 0;      // E_LP
};

// E_ID and E_LP of the current row of an item query.
ItemPosition ItemAt(const SourceQuery& query);

class ItemPaging {
 public:
  // The condition of an item page: the rows after the key (parameters
  // IdDokumentu and LpDokumentu, set by BindKey).
  static constexpr char kAfterKeyLine[] =
      "  AND (E_ID > :IdDokumentu OR (E_ID = :IdDokumentu AND E_LP > :LpDokumentu))";

  // True for the first page and after a full page.
  bool PageToRead() const { return first_page_ || page_rows_ == kPageRows; }
  void BindKey(SourceQuery& query) const;
  // Once the page is open: reads where it ends, decides where the next page
  // starts and goes back to the first row.
  void PageOpened(SourceQuery& query);
  // A row the next page reads again (its document goes on past this page).
  bool LeftForNextPage(ItemPosition row) const { return After(row, key_); }
  // False for a row the next page reads again.
  bool Take(const SourceQuery& row) const { return !LeftForNextPage(ItemAt(row)); }
  // Where the next page starts: the rows after this position.
  ItemPosition Key() const { return key_; }

 private:
  static constexpr int kAfterEveryLine = INT_MAX;
  static bool After(ItemPosition a, ItemPosition b) {
    return a.document != b.document ? a.document > b.document : a.line > b.line;
  }

  // The first page starts after document 0.
  ItemPosition key_{0, kAfterEveryLine};
  bool first_page_ = true;
  int page_rows_ = 0;
};

}  // namespace zv
