// Warehouse items deleted at the source are removed from the CRM.
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/system.h"
#include "shell/configuration.h"
#include "source/source_query.h"
#include "stages/key_map.h"
#include "stages/key_map_compare.h"
#include "stages/procedure_params.h"
#include "stages/source_dates.h"
#include "stages/warehouse_item_key.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// Passed as the label to RunComparison, StartTrans and CommitTrans, so that every log and error
// line of this stage carries the same name.
constexpr char kLabel[] = "TThImport.UsunUsunietePozycje";

// Live CRM items of live documents dated from the analysis start, mapped from
// this source system and data version and from no other (80: warehouse items).
const char kMappedItemsSql[] =
    " SELECT MD.ID, IE.IDOUT\n"
    " FROM MAGDETAIL MD \n"
    " LEFT JOIN MAGHEAD MH ON MH.ID=MD.IDHEAD \n"
    " INNER JOIN IMPEKSP IE ON (MD.ID = IE.IDLICZ) \n"
    " WHERE IE.IDTABELI = 80 AND IE.IDTABELIOUT = 80\n"
    "   AND IE.IDSYSTEMOUT = :IDSYSTEMOUT \n"
    "   AND IE.WERSJAZRODLA = :WERSJAZRODLA \n"
    "   AND MD.USUNIETY = 0 AND MH.USUNIETY = 0 \n"
    "   AND MH.DATA >= :LASTIMPORT \n"
    "   AND NOT EXISTS (SELECT * FROM IMPEKSP IE2 WHERE MD.ID = IE2.IDLICZ AND IE2.IDTABELI = 80 AND "
    "IE2.IDTABELIOUT = 80 AND (IE2.IDSYSTEMOUT <> :IDSYSTEMOUT OR IE2.WERSJAZRODLA <> :WERSJAZRODLA) )";

// One CRM item and the source key its key-map row names.
struct MappedItem {
  // IDOUT of the key-map row, read as text. StillAtSource parses it back into a packed key.
  std::string key;
  int id = 0;
};

// Finds CRM warehouse items whose source item no longer exists, and removes them. The source keys
// are gathered first and the CRM items second, then each CRM item is checked against the source
// keys.
class RemoveDeletedWarehouseItems {
 public:
  explicit RemoveDeletedWarehouseItems(StageContext& context)
      : c_(context), analysis_start_(AnalysisPeriodStart(context.options.OkresAnalizy)) {}

  // The order of steps matters. If ReadSourceKeys did not run before RemoveItemsGoneAtSource,
  // source_keys_ would be empty, so every mapped item would look gone and be removed.
  void Run() {
    RunComparison(c_, kLabel, [&] {
      c_.log.AddLog("Analiza usuniętych pozycji dokumentów magazynowych ...");
      ReadSourceKeys();
      ReadMappedItems();
      RemoveItemsGoneAtSource();
    });
  }

 private:
  void ReadSourceKeys() {
    c_.log.AddLog("  Pobieranie pozycji FPP ...");
    SourceQuery& query = c_.source.page;
    query.Close();
    // Only rows of types 5, 6 and 12 with a positive E_LP are read, dated from the analysis start.
    // Each E_ID and E_LP pair is one source item key.
    query.SetSqlLines({"SELECT", "  E_ID, E_LP", "FROM TRANELEM", "where E_TYP in (5, 6, 12)", "  AND E_LP >0",
                       SinceAnalysisStartLine("E_DATA")});
    // Fills the :LastImport placeholder that SinceAnalysisStartLine wrote into the statement, with
    // the same date the CRM query uses.
    query.ParamByName("LastImport").SetDateTime(analysis_start_);
    OpenTimed(query, true, kPageIndent, c_.log);
    // Sized from the row count up front, so that the inserts below do not rehash the set as it
    // grows.
    source_keys_.reserve(static_cast<std::size_t>(query.RecordCount()));
    for (query.First(); !query.Eof(); query.Next())
      source_keys_.insert(PackedItemKey(query.FieldByName("E_ID").AsInteger(), query.FieldByName("E_LP").AsInteger()));
    query.Close();
  }

  // Reads in a transaction of its own, committed before any removal starts. On failure the query
  // is closed and the error is rethrown as a CrmSideError that carries the original exception.
  void ReadMappedItems() {
    fb::Transaction& transaction = c_.crm.Transaction();
    fb::Query& query = c_.crm.QueryW();
    try {
      StartTrans(transaction, kLabel);
      c_.log.AddLog("  Pobieranie pozycji Telva ...");
      query.Close();
      query.SetSql(kMappedItemsSql);
      query.Param("IDSYSTEMOUT").SetInteger(key_map::kSourceSystem);
      query.Param("WERSJAZRODLA").SetInteger(c_.options.WersjaZrodla);
      query.Param("LASTIMPORT").SetDateTime(analysis_start_);
      ReadCrmRowsTimed(query, c_.log, [&](const fb::Query& row) {
        mapped_.push_back({row.Field("IDOUT").AsString(), row.Field("ID").AsInteger()});
      });
      query.Close();
      CommitTrans(transaction, kLabel);
    } catch (const std::exception&) {
      query.Close();
      throw CrmSideError{std::current_exception()};
    }
  }

  // An IDOUT that PackedItemKey cannot turn into a key counts as absent at the source, so that
  // item is removed too.
  bool StillAtSource(const MappedItem& item) const {
    const auto key = PackedItemKey(item.key);
    return key && source_keys_.contains(*key);
  }

  // One unit of work for all removals: a failure undoes every one of them.
  void RemoveItemsGoneAtSource() {
    c_.log.AddLog("  Usuwanie pozycji ...");
    fb::Transaction& transaction = c_.crm.Transaction();
    StartTrans(transaction, kLabel);
    const std::uint32_t start = platform::TickCount();
    // ID is index 0, matching the single parameter name given to ProcedureParams on the next line.
    enum : std::size_t { ID };
    const ProcedureParams remove(c_.crm.IBSPUMD(), {"ID"});
    int removed = 0;
    // Each mapped item has exactly one chance to be removed. Only items whose key is missing from
    // source_keys_ reach Execute.
    for (const MappedItem& item : mapped_) {
      if (StillAtSource(item)) continue;
      remove[ID].SetInteger(item.id);
      remove.Procedure().Execute();
      // A detail line is written per removal, naming both the CRM id and the source key.
      c_.log.AddDetail("UMD: ID=" + std::to_string(item.id) + ", IDOUT=" + item.key);
      ++removed;
    }
    // The commit comes only after the loop. An exception from Execute leaves this method before
    // this point.
    CommitTrans(transaction, kLabel);
    c_.log.AddLog("  " + ElapsedText(start));
    c_.log.AddLog("  Usunięto: " + std::to_string(removed) + " pozycji");
  }

  StageContext& c_;
  // Computed once in the constructor, so that the source query and the CRM query filter from the
  // same day.
  const TDateTime analysis_start_;
  // Keys built by PackedItemKey from E_ID and E_LP. Duplicate source rows collapse into a single
  // entry.
  std::unordered_set<std::uint64_t> source_keys_;
  std::vector<MappedItem> mapped_;
};

}  // namespace

void TThImport::UsunUsunietePozycje() {
  StageContext context = Context();
  RemoveDeletedWarehouseItems(context).Run();
}

}  // namespace zv
