/*
 * Builds the header page query and keeps the keys that carry the header and item pagings from one
 * page to the next. HeaderPaging goes on after the highest H_ID it has taken. ItemPaging goes on
 * from a document and line position, chosen from the first and last rows as soon as each page is
 * opened.
 */
#include "stages/document_paging.h"

#include "source/source_query.h"
#include "stages/source_dates.h"

namespace zv {

namespace {

// Every column of a header row; the stages use some of them.
// clang-format off
constexpr std::string_view kHeaderColumns[] = {
    "H_ID",       "H_TYP",      "H_ROK",      "H_NUMER",        "H_SERIA",
    "H_X",        "H_DOKUMENT", "cast (h_data - 36163 as datetime) as data",
    "H_KON",      "H_K_NAZWA1", "H_K_NAZWA2", "H_K_ADRES1",     "H_K_KODP",
    "H_K_MIASTO", "H_ZEZWOLENIE", "H_WAL_EXP", "H_KURS_EXP",    "H_FX1",
    "H_FX2",      "H_NIP",      "H_ODB",      "H_O_NAZWA1",     "H_O_NAZWA2",
    "H_O_ADRES1", "H_O_KODP",   "H_O_MIASTO", "H_O_ADRES2",     "H_OPIS",
    "H_TOTAL",    "H_RABAT",    "H_VAT_R",    "H_RABATO",       "H_NARZUT",
    "H_VAT_N",    "H_NARZUTO",  "H_VAT",      "H_ZAOKRAGLENIE", "H_TERMIN",
    "cast (H_TERMIN - 36163 as datetime) as TERMIN",
    "H_ROZLICZONO", "H_PLATNOSC", "H_SUMAWPLAT", "H_ROZNICE",   "H_NZWROT",
    "H_RZWROT",   "H_SZWROT",   "H_KP",       "H_OTWARTA",      "H_USER",
    "H_FLAG1",    "H_TAG",      "H_DEK_ID",   "H_DEK_KOD",      "H_Y",
    "H_Z",
};
// clang-format on

}  // namespace

std::vector<std::string> HeaderPageSql(const std::vector<std::string>& filter) {
  std::vector<std::string> lines{"SELECT TOP " + std::to_string(kPageRows)};
  for (std::string_view column : kHeaderColumns) lines.push_back("  " + std::string(column) + ",");
  // Drops the comma after the last column, so the column list ends without one before FROM.
  lines.back().pop_back();
  lines.emplace_back("FROM TRANHEAD");
  lines.insert(lines.end(), filter.begin(), filter.end());
  // Begins with AND, so the filter lines must already open a WHERE clause.
  lines.emplace_back("  AND H_ID > :IdDokumentu");
  lines.push_back(SinceAnalysisStartLine("H_DATA"));
  // Rows come in rising H_ID, so TOP takes the lowest ids above the key.
  lines.emplace_back("ORDER BY H_ID");
  return lines;
}

void HeaderPaging::BindKey(SourceQuery& query) const { query.ParamByName("IdDokumentu").SetInteger(last_id_); }

void HeaderPaging::PageOpened(SourceQuery& query) {
  first_page_ = false;
  page_rows_ = query.RecordCount();
}

bool HeaderPaging::Take(const SourceQuery& row) {
  const int id = row.FieldByName("H_ID").AsInteger();
  // Keeps the highest id taken so far; the next BindKey sends it, so the next page reads only
  // higher ids.
  if (id > last_id_) last_id_ = id;
  return true;
}

ItemPosition ItemAt(const SourceQuery& query) {
  return {query.FieldByName("E_ID").AsInteger(), query.FieldByName("E_LP").AsInteger()};
}

void ItemPaging::BindKey(SourceQuery& query) const {
  query.ParamByName("IdDokumentu").SetInteger(key_.document);
  query.ParamByName("LpDokumentu").SetInteger(key_.line);
}

void ItemPaging::PageOpened(SourceQuery& query) {
  first_page_ = false;
  page_rows_ = query.RecordCount();
  if (page_rows_ == 0) return;
  query.First();
  const ItemPosition first = ItemAt(query);
  query.Last();
  const ItemPosition last = ItemAt(query);
  // Back to the first row, because the page loop reads on from wherever the cursor stands.
  query.First();
  // With fewer than kPageRows rows, the key becomes the page's last row. A full page that spans
  // documents 10 to 12 gets {11, kAfterEveryLine} instead.
  if (page_rows_ < kPageRows) {
    key_ = last;
  } else if (first.document == last.document) {
    // One document fills the page: it goes on after its last line read.
    key_ = last;
  } else {
    // The page may end inside its last document: the next one reads it whole.
    key_ = {last.document - 1, kAfterEveryLine};
  }
}

}  // namespace zv
