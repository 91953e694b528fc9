/*
 * Fills the inputs of the item-import stored procedure from a TFakDetail and the configuration,
 * runs it, and reads its action and id. One X-macro list of parameter names drives both the slot
 * enum and the name list given to ProcedureParams, so p[NAME] always points at that name's slot.
 * DescribeInvoiceItem renders a subset of the same values for the log. It applies the same cuts
 * and unit rule, so a log line shows what was sent.
 */
#include "stages/invoice_item_writer.h"

#include "platform/formatting.h"
#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters in the procedure's own order.
// clang-format off
#define ZV_FAKDETAIL_PARAMS(X)                                                                                  \
  X(OAKCJA) X(OID) X(AIDSYSTEM) X(AIDODDZIALU) X(AIDTABELIFAKTURY) X(AIDTABELIFAKTURYZEW) X(AIDFAKTURYZEW)        \
  X(ANUMERDOKZEW) X(AIDTABELITOWARY) X(AIDTABELITOWARYZEW) X(AIDTOWARUZEW) X(AWERSJAZRODLA) X(AIDOPERATORA)       \
  X(AIDHEAD) X(ALP) X(ANAZWA) X(AVAT) X(AVATNAZWA) X(ASWW) X(ACENANETTO) X(AWLASNANETTO) X(ARABATNETTO)           \
  X(AZAKUPNETTO) X(AIDETAPU) X(AIDGRUPY1) X(AIDGRUPY2) X(AIDGRUPY3) X(AIDGRUPY4) X(AIDGRUPY5) X(AARC) X(AILOSC)   \
  X(AEXXID) X(ASYNC) X(AUSUNIETY) X(AJM) X(AIDTOWARU) X(AOPIS) X(AOPIS_STR) X(AOPCCENAZAKUPU) X(AIDMAGAZYNU)
// clang-format on

#define ZV_SLOT(name) name,
// Each value is the name's position in ZV_FAKDETAIL_PARAMS. InvoiceItemParams builds its name list
// from the same macro, in the same order, so index and name stay paired when the list changes.
enum Param : std::size_t { ZV_FAKDETAIL_PARAMS(ZV_SLOT) };
#undef ZV_SLOT

// Shared by the writer and the log description, so AOPIS_STR is cut the same way in both.
constexpr std::size_t kDescriptionChars = 500;

}  // namespace

// Only ASCII a–z are raised; other bytes are left as they are, including those of multibyte
// characters. For example, "szt." gives "SZT.". The result is then cut to 80 characters.
std::string SentUnit(const std::string& unit) {
  std::string upper = unit;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text::FirstChars(upper, 80);
}

ProcedureParams InvoiceItemParams(fb::StoredProcedure& procedure) {
#define ZV_NAME(name) #name,
  return ProcedureParams(procedure, {ZV_FAKDETAIL_PARAMS(ZV_NAME)});
#undef ZV_NAME
}

WriteAnswer WriteInvoiceItem(const ProcedureParams& p, int system, const TOpcjeGImp& options, const TFakDetail& r) {
  using text::FirstChars;
  // The table ids for the invoice header and the product come from key_map. Each goes to both the
  // internal and the external table parameter.
  p[AIDSYSTEM].SetInteger(system);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  p[AIDTABELIFAKTURY].SetInteger(key_map::kInvoiceHeader);
  p[AIDTABELIFAKTURYZEW].SetInteger(key_map::kInvoiceHeader);
  p[AIDFAKTURYZEW].SetString(FirstChars(r.AIDFAKTURYZEW, 100));
  p[ANUMERDOKZEW].SetString(FirstChars(r.ANUMERDOKZEW, 50));
  p[AIDTABELITOWARY].SetInteger(key_map::kProduct);
  p[AIDTABELITOWARYZEW].SetInteger(key_map::kProduct);
  p[AIDTOWARUZEW].SetString(FirstChars(r.AIDTOWARUZEW, 100));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p[AIDHEAD].SetInteger(r.AIDHEAD);
  p[ALP].SetInteger(r.ALP);
  // Each text is cut to its parameter's length here, so callers may pass texts of any length.
  p[ANAZWA].SetString(FirstChars(r.ANAZWA, 250));
  p[AVAT].SetInteger(r.AVAT);
  p[AVATNAZWA].SetString(FirstChars(r.AVATNAZWA, 80));
  p[ASWW].SetString(FirstChars(r.ASWW, 50));
  p[ACENANETTO].SetFloat(r.ACENANETTO);
  p[AWLASNANETTO].SetFloat(r.AWLASNANETTO);
  p[ARABATNETTO].SetFloat(r.ARABATNETTO);
  p[AZAKUPNETTO].SetFloat(r.AZAKUPNETTO);
  p[AIDETAPU].SetInteger(r.AIDETAPU);
  p[AIDGRUPY1].SetInteger(r.AIDGRUPY1);
  p[AIDGRUPY2].SetInteger(r.AIDGRUPY2);
  p[AIDGRUPY3].SetInteger(r.AIDGRUPY3);
  p[AIDGRUPY4].SetInteger(r.AIDGRUPY4);
  p[AIDGRUPY5].SetInteger(r.AIDGRUPY5);
  p[AARC].SetInteger(r.AARC);
  p[AILOSC].SetFloat(r.AILOSC);
  p[AEXXID].SetInteger(r.AEXXID);
  p[ASYNC].SetInteger(r.ASYNC);
  p[AUSUNIETY].SetInteger(r.AUSUNIETY);
  p[AJM].SetString(SentUnit(r.AJM));
  p[AIDTOWARU].SetInteger(r.AIDTOWARU);
  // AOPIS goes uncut, while AOPIS_STR carries only its first 500 characters.
  p[AOPIS].SetString(r.AOPIS);
  p[AOPIS_STR].SetString(FirstChars(r.AOPIS, kDescriptionChars));
  // The boolean option is sent as 1 or 0.
  p[AOPCCENAZAKUPU].SetInteger(options.OPCCENAZAKUPU ? 1 : 0);
  p[AIDMAGAZYNU].SetInteger(r.AIDMAGAZYNU);
  // The outputs can be read only after Execute.
  p.Procedure().Execute();
  return {p[OAKCJA].AsInteger(), p[OID].AsInteger()};
}

std::string DescribeInvoiceItem(const TFakDetail& r) {
  using fmt_settings::FloatToStr;
  using text::FirstChars;
  std::string lines;
  // Each call appends one "NAME: value" line ended by CR LF, in the order of the calls below.
  const auto line = [&](std::string_view name, const std::string& value) {
    lines.append(name).append(": ").append(value).append("\r\n");
  };
  // Only these fields are described; the configuration inputs and the -1/0 defaults are left out.
  line("AIDFAKTURYZEW", FirstChars(r.AIDFAKTURYZEW, 100));
  line("ANUMERDOKZEW", FirstChars(r.ANUMERDOKZEW, 50));
  line("AIDTOWARUZEW", FirstChars(r.AIDTOWARUZEW, 100));
  line("AIDHEAD", std::to_string(r.AIDHEAD));
  line("ALP", std::to_string(r.ALP));
  line("ANAZWA", FirstChars(r.ANAZWA, 250));
  line("AVAT", std::to_string(r.AVAT));
  line("AVATNAZWA", FirstChars(r.AVATNAZWA, 80));
  line("ACENANETTO", FloatToStr(r.ACENANETTO));
  line("ARABATNETTO", FloatToStr(r.ARABATNETTO));
  line("AZAKUPNETTO", FloatToStr(r.AZAKUPNETTO));
  line("AILOSC", FloatToStr(r.AILOSC));
  line("AJM", SentUnit(r.AJM));
  line("AIDTOWARU", std::to_string(r.AIDTOWARU));
  line("AOPIS", r.AOPIS);
  line("AOPIS_STR", FirstChars(r.AOPIS, kDescriptionChars));
  return lines;
}

}  // namespace zv
