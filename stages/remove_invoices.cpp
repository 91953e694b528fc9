// Invoices deleted or changed at the source are removed from the CRM, month by
// month over the analysed period, so that the next run brings them in anew.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/th_import.h"
#include "platform/text.h"
#include "shell/configuration.h"
#include "source/source_query.h"
#include "stages/key_map.h"
#include "stages/removal_period.h"
#include "stages/source_dates.h"
#include "stages/stage_errors.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// A CRM invoice imported from this source system and data version, of the
// configuration's branch; of one month when the year is not 0.
struct MappedInvoice {
  int id = 0;
  std::string source_key;  // IDOUT
  std::string number;      // NUMERDOK
};

class RemoveChangedInvoices {
 public:
  explicit RemoveChangedInvoices(StageContext& context) : c_(context) {}

  void Run() {
    c_.log.AddLog("Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...");
    if (std::optional<Period> period = ReadPeriod()) {
      try {
        RemoveOverPeriod(*period);
      } catch (const std::exception& e) {
        c_.log.ReportError(StageExceptionText(1, e));
        c_.log.Terminate();
      }
    }
    if (c_.log.Terminated()) return;
    c_.log.AddLog("Usunięto: " + std::to_string(removed_));
    c_.log.AddLog("");
  }

 private:
  struct Period {
    YearMonth first;  // the start of the analysed period
    YearMonth last;   // the newest source sales document
  };

  std::optional<Period> ReadPeriod() {
    try {
      SourceQuery& query = c_.source.page;
      query.Close();
      query.SetSqlLines({"SELECT min(" + SourceDate("H_DATA") + ") AS MINTrN_DataDok,",
                         "  max(" + SourceDate("H_DATA") + ") AS MAXTrN_DataDok", "FROM TRANHEAD",
                         "WHERE H_TYP IN (1, 2, 26)"});
      query.Open();
      // No source document at all reads as the zero date: a period that ends before it begins.
      const DateTimeParts newest = DecodeDateTime(query.FieldByName("MAXTrN_DataDok").AsDateTime());
      query.Close();
      const DateTimeParts start = DecodeDateTime(AnalysisPeriodStart(c_.options.OkresAnalizy));
      const Period period{{start.year, start.month}, {newest.year, newest.month}};
      if (period.first.year > 0) FindMonthsWithDocuments(EncodeDate(period.first.year, period.first.month, 1));
      return period;
    } catch (const std::exception& e) {
      c_.log.ReportError(StageExceptionText(0, e));
      c_.log.Terminate();
      return std::nullopt;
    }
  }

  // The months from `first_day` on in which the source or the CRM has an
  // invoice of the comparison: only those have anything to compare. A month
  // with neither is passed over, so that a document dated centuries ahead
  // does not cost a pair of queries for every month up to it.
  void FindMonthsWithDocuments(TDateTime first_day) {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(
        {"SELECT DISTINCT YEAR(" + SourceDate("H_DATA") + ") AS Y, MONTH(" + SourceDate("H_DATA") + ") AS M",
         "FROM TRANHEAD", "WHERE H_TYP IN (1, 2, 26)", SinceAnalysisStartLine("H_DATA")});
    query.ParamByName("LastImport").SetDateTime(first_day);
    for (query.Open(); !query.Eof(); query.Next())
      months_with_documents_.insert(MonthIndex(query.FieldByName("Y").AsInteger(), query.FieldByName("M").AsInteger()));
    query.Close();

    fb::Transaction& transaction = c_.crm.Transaction();
    fb::Query& crm = c_.crm.QueryW();
    try {
      StartTrans(transaction, "");
      crm.Close();
      crm.SetSql(
          " SELECT DISTINCT EXTRACT(YEAR FROM FH.DATADOKUMENTU), EXTRACT(MONTH FROM FH.DATADOKUMENTU) \r\n"
          " FROM FAKHEAD FH \r\n"
          " INNER JOIN IMPEKSP IE ON (FH.ID = IE.IDLICZ AND IE.IDTABELI = 4 AND IE.WERSJAZRODLA = :WERSJAZRODLA AND "
          "IE.IDSYSTEMOUT = :IDSYSTEMOUT) \r\n"
          " WHERE IDODDZIALU=:IDODDZIALU AND FH.DATADOKUMENTU >= :OD");
      BindMappedInvoices(crm);
      crm.Param("OD").SetDateTime(first_day);
      for (crm.Open(); !crm.Eof(); crm.Next())
        months_with_documents_.insert(
            MonthIndex(crm.Field(std::size_t{0}).AsInteger(), crm.Field(std::size_t{1}).AsInteger()));
      crm.Close();
      CommitTrans(transaction, "");
    } catch (const std::exception&) {
      crm.Close();
      RollbackTrans(transaction, "");
      throw;
    }
  }

  static int MonthIndex(int year, int month) { return year * 12 + month - 1; }

  void RemoveOverPeriod(const Period& period) {
    if (period.first.year == 0) {
      c_.log.AddLog("Usuwanie wszystkich faktur...");
      RemoveInvoicesOfMonth(0, 0);
      return;
    }
    c_.log.AddLog("Okres od: " + MonthText(period.first.year, period.first.month) +
                  " do: " + MonthText(period.last.year, period.last.month));
    const std::vector<YearMonth> months = MonthsOfPeriod(period.first, period.last);
    c_.log.ProgressStart(0, static_cast<int>(months.size()));
    for (const YearMonth& month : months) {
      if (months_with_documents_.contains(MonthIndex(month.year, month.month)))
        RemoveInvoicesOfMonth(month.year, month.month);
      c_.log.ProgressStep();
    }
  }

  // Year 0 compares every invoice of the branch with an empty list.
  void RemoveInvoicesOfMonth(int year, int month) {
    source_keys_.clear();
    if (year != 0 && !ReadSourceKeys(year, month)) return;
    c_.crm.IBSP().SetProcedureName("USUNFAKTURE");
    fb::Transaction& transaction = c_.crm.Transaction();
    fb::Query& query = c_.crm.QueryW();
    try {
      StartTrans(transaction, "");
      const std::vector<MappedInvoice> invoices = ReadMappedInvoices(query, year, month);
      if (year == 0) c_.log.ProgressStart(0, static_cast<int>(invoices.size()));
      fb::StoredProcedure& remove = c_.crm.IBSP();
      for (const MappedInvoice& invoice : invoices) {
        if (!source_keys_.contains(text::CaseFoldKey(invoice.source_key))) {
          StartTrans(transaction, "");
          remove.Param("ID").SetInteger(invoice.id);
          remove.Execute();
          ++removed_;
          c_.log.AddDetail("DEL:  " + MonthText(year, month) + "/" + std::to_string(invoice.id) + "/" + invoice.number);
        }
        if (year == 0) c_.log.ProgressStep();
      }
      CommitTrans(transaction, "");
    } catch (const std::exception& e) {
      // The month's removals go with the error; earlier months stay removed.
      RollbackTrans(transaction, "");
      query.Close();
      c_.log.ReportError("Wyjątek(2) " + MonthText(year, month) + ": " + std::to_string(HelpContext(e)) + " - " +
                         e.what());
      c_.log.Terminate();
    }
  }

  // False when the month must remove nothing: its source rows could not be
  // read, or a stop was asked for while they were.
  bool ReadSourceKeys(int year, int month) {
    try {
      SourceQuery& query = c_.source.page;
      query.Close();
      query.SetSqlLines({"SELECT H_ID", "FROM TRANHEAD", "WHERE H_TYP IN (1, 2, 26)",
                         " AND MONTH(" + SourceDate("H_DATA") + ") = :Month ",
                         " AND YEAR(" + SourceDate("H_DATA") + ") = :Year "});
      query.ParamByName("Month").SetInteger(month);
      query.ParamByName("Year").SetInteger(year);
      query.Open();
      c_.log.AddLogOnly("Rekordów do analizy za " + MonthText(year, month) + ": " +
                        std::to_string(query.RecordCount()));
      for (; !query.Eof(); query.Next()) {
        source_keys_.insert(text::CaseFoldKey(query.FieldByName("H_ID").AsString()));
        if (c_.log.Terminated()) return false;
      }
      query.Close();
      return true;
    } catch (const std::exception& e) {
      c_.log.ReportError("Wyjątek(1) " + MonthText(year, month) + " : " + std::to_string(HelpContext(e)) + " - " +
                         e.what());
      c_.log.Terminate();
      return false;
    }
  }

  std::vector<MappedInvoice> ReadMappedInvoices(fb::Query& query, int year, int month) {
    query.Close();
    std::string sql =
        " SELECT FH.ID, IE.IDOUT, IE.NUMERDOK \r\n"
        " FROM FAKHEAD FH \r\n"
        " INNER JOIN IMPEKSP IE ON (FH.ID = IE.IDLICZ AND IE.IDTABELI = 4 AND IE.WERSJAZRODLA = :WERSJAZRODLA AND "
        "IE.IDSYSTEMOUT = :IDSYSTEMOUT) \r\n"
        " WHERE IDODDZIALU=:IDODDZIALU ";
    if (year > 0)
      sql +=
          "\r\n   AND EXTRACT(YEAR FROM DATADOKUMENTU)=:YEAR \r\n"
          "   AND EXTRACT(MONTH FROM DATADOKUMENTU)=:MONTH ";
    query.SetSql(sql);
    BindMappedInvoices(query);
    if (year > 0) {
      query.Param("YEAR").SetInteger(year);
      query.Param("MONTH").SetInteger(month);
    }
    std::vector<MappedInvoice> invoices;
    for (query.Open(); !query.Eof(); query.Next())
      invoices.push_back(
          {query.Field("ID").AsInteger(), query.Field("IDOUT").AsString(), query.Field("NUMERDOK").AsString()});
    query.Close();
    return invoices;
  }

  // The invoices of this source system, data version and branch.
  void BindMappedInvoices(fb::Query& query) const {
    query.Param("WERSJAZRODLA").SetInteger(c_.options.WersjaZrodla);
    query.Param("IDSYSTEMOUT").SetInteger(key_map::kSourceSystem);
    query.Param("IDODDZIALU").SetInteger(c_.options.IdOddzialu);
  }

  StageContext& c_;
  std::unordered_set<int> months_with_documents_;  // MonthIndex
  std::unordered_set<std::string> source_keys_;
  // The true count, whatever it grows to.
  std::uint64_t removed_ = 0;
};

}  // namespace

void TThImport::RemoveInvoices() {
  StageContext context = Context();
  RemoveChangedInvoices(context).Run();
}

}  // namespace zv
