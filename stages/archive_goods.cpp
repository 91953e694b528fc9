// Goods that no longer exist at the source are archived in the CRM.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/system.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/key_map.h"
#include "stages/key_map_compare.h"
#include "stages/procedure_params.h"
#include "stages/stage_steps.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr char kLabel[] = "TThImport.OznaczArchiwalneTowary";

// Live, not yet archived CRM products mapped from this source system and data
// version, and from no other source or version.
const char kMappedGoodsSql[] =
    " SELECT T.ID, IE.IDOUT\n"
    " FROM TOWARY T \n"
    " INNER JOIN IMPEKSP IE ON (T.ID = IE.IDLICZ) \n"
    " WHERE IE.IDTABELI = 42 AND IE.IDTABELIOUT = 42 \n"
    "   AND IE.IDSYSTEMOUT = :IDSYSTEMOUT \n"
    "   AND IE.WERSJAZRODLA = :WERSJAZRODLA \n"
    "   AND T.USUNIETY = 0 AND T.ARC = 0 \n"
    "   AND NOT EXISTS (SELECT * FROM IMPEKSP IE2 WHERE T.ID = IE2.IDLICZ AND IE2.IDTABELI = 42 AND "
    "IE2.IDTABELIOUT = 42 AND (IE2.IDSYSTEMOUT <> :IDSYSTEMOUT OR IE2.WERSJAZRODLA <> :WERSJAZRODLA) )";

// One key-map row of a CRM product: the source code it names and the product.
struct MappedProduct {
  std::string key;  // the source code, folded for comparison
  int id = 0;
};

class ArchiveRemovedGoods {
 public:
  explicit ArchiveRemovedGoods(StageContext& context) : c_(context) {}

  void Run() {
    RunComparison(c_, kLabel, [&] {
      c_.log.AddLog("Analiza usuniętych towarów ...");
      ReadSourceCodes();
      ReadMappedProducts();
      FindProductsStillAtSource();
      const int archived = ArchiveTheRest();
      // Without this commit the archiving would wait for a later phase's
      // commit, and a run with no such phase would undo it at its end.
      CommitTrans(c_.crm.Transaction(), kLabel);
      c_.log.AddLog("  Usunięto: " + std::to_string(archived) + " towarów");
    });
  }

 private:
  void ReadSourceCodes() {
    c_.log.AddLog("  Pobieranie towarów FPP ...");
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines({"SELECT", "  M_KOD", "FROM MATERIA"});
    OpenTimed(query, true, "    ", c_.log);
    std::vector<std::string> codes;
    codes.reserve(static_cast<std::size_t>(query.RecordCount()));
    for (query.First(); !query.Eof(); query.Next())
      codes.push_back(text::CaseFoldKey(query.FieldByName("M_KOD").AsString()));
    TimedStep(c_.log, "  Sortowanie wyników", [&] {
      source_codes_.reserve(codes.size());
      for (std::string& code : codes) source_codes_.insert(std::move(code));
    });
    query.Close();
  }

  void ReadMappedProducts() {
    try {
      fb::Transaction& transaction = c_.crm.Transaction();
      StartTrans(transaction, kLabel);
      c_.log.AddLog("  Pobieranie towarów Telva ...");
      fb::Query& query = c_.crm.QueryW();
      query.Close();
      query.SetSql(kMappedGoodsSql);
      query.Param("IDSYSTEMOUT").SetInteger(key_map::kSourceSystem);
      query.Param("WERSJAZRODLA").SetInteger(c_.options.WersjaZrodla);
      ReadCrmRowsTimed(query, c_.log, [&](const fb::Query& row) {
        mapped_.push_back({text::CaseFoldKey(row.Field("IDOUT").AsString()), row.Field("ID").AsInteger()});
      });
      // Products are archived in the order of their source codes.
      TimedStep(c_.log, "  Sortowanie wyników", [&] {
        std::stable_sort(mapped_.begin(), mapped_.end(),
                         [](const MappedProduct& a, const MappedProduct& b) { return a.key < b.key; });
      });
      query.Close();
      CommitTrans(transaction, kLabel);
    } catch (const std::exception&) {
      c_.crm.QueryW().Close();
      throw CrmSideError{std::current_exception()};
    }
  }

  // A product stays when any of its key-map rows names a code the source still has.
  void FindProductsStillAtSource() {
    std::vector<int> kept;
    TimedStep(c_.log, "  Budowanie listy wspólnych towarów", [&] {
      for (const MappedProduct& product : mapped_)
        if (source_codes_.contains(product.key)) kept.push_back(product.id);
    });
    TimedStep(c_.log, "  Sortowanie wyników", [&] { kept_ids_.insert(kept.begin(), kept.end()); });
  }

  // One call per key-map row whose product is not kept: a product with several
  // such rows is archived, counted and logged once for each.
  int ArchiveTheRest() {
    c_.log.AddLog("  Budowanie listy towarów do usunięcia");
    const std::uint32_t start = platform::TickCount();
    const ProcedureParams archive(c_.crm.IBSPAT(), {"ID"});
    int archived = 0;
    for (const MappedProduct& product : mapped_) {
      if (kept_ids_.contains(product.id)) continue;
      StartTrans(c_.crm.Transaction(), kLabel);
      archive[0].SetInteger(product.id);
      archive.Procedure().Execute();
      c_.log.AddDetail("    Usuwam: " + std::to_string(product.id));
      ++archived;
    }
    c_.log.AddLog("  " + ElapsedText(start));
    return archived;
  }

  StageContext& c_;
  std::unordered_set<std::string> source_codes_;
  std::vector<MappedProduct> mapped_;
  std::unordered_set<int> kept_ids_;
};

}  // namespace

void TThImport::OznaczArchiwalneTowary() {
  StageContext context = Context();
  ArchiveRemovedGoods(context).Run();
}

}  // namespace zv
