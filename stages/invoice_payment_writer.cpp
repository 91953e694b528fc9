/*
 * Fills the inputs of the payment-import stored procedure from a TFakWplaty and the configuration,
 * runs it, and reads its action and id. The X-macro keeps the slot enum and the name list in one
 * order, so p[NAME] indexes that parameter. ResetPayment gives a fresh record whose three dates
 * are all one moment.
 */
#include "stages/invoice_payment_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters in the procedure's own order.
// clang-format off
#define ZV_FAKWPLATY_PARAMS(X)                                                                                    \
  X(OID) X(OAKCJA) X(AIDSYSTEM) X(AIDODDZIALU) X(AIDTABELIFAKTURY) X(AIDTABELIFAKTURYZEW) X(AIDFAKTURYZEW)          \
  X(AIDTABELIFAKTURYWPLATY) X(AIDTABELIFAKTURYWPLATYZEW) X(AIDFAKTURYWPLATYZEW) X(ANUMERDOKZEW) X(AWERSJAZRODLA)    \
  X(AIDHEAD) X(ADATADOKUMENTU) X(AEXXID) X(AKWOTA) X(AFORMA) X(ANUMER) X(ASUFIX) X(AOPIS) X(ASYNC) X(ADATAWPISU)    \
  X(AUSUNIETY) X(AARC) X(AIDTYPU) X(ADATAWPLATY) X(AOPERATOR) X(ANUMER_STR) X(ANUMERDOKFAKTURYZEW) X(AWPLATA)       \
  X(AAKTUALIZUJWPLATE) X(AOPCJE)
// clang-format on

#define ZV_SLOT(name) name,
// Here OID comes before OAKCJA, so the enum values differ from the item procedure's. Only the
// names are used to index.
enum Param : std::size_t { ZV_FAKWPLATY_PARAMS(ZV_SLOT) };
#undef ZV_SLOT

}  // namespace

void ResetPayment(TFakWplaty& record, TDateTime now) {
  // Every field returns to its default before the dates are set, so no value survives from an
  // earlier payment.
  record = TFakWplaty{};
  record.ADATADOKUMENTU = record.ADATAWPISU = record.ADATAWPLATY = now;
}

ProcedureParams PaymentParams(fb::StoredProcedure& procedure) {
#define ZV_NAME(name) #name,
  return ProcedureParams(procedure, {ZV_FAKWPLATY_PARAMS(ZV_NAME)});
#undef ZV_NAME
}

WriteAnswer WritePayment(const ProcedureParams& p, int system, const TOpcjeGImp& options, const TFakWplaty& r) {
  using text::FirstChars;
  p[AIDSYSTEM].SetInteger(system);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  p[AIDTABELIFAKTURY].SetInteger(key_map::kInvoiceHeader);
  p[AIDTABELIFAKTURYZEW].SetInteger(key_map::kInvoiceHeader);
  p[AIDFAKTURYZEW].SetString(FirstChars(r.AIDFAKTURYZEW, 100));
  p[AIDTABELIFAKTURYWPLATY].SetInteger(key_map::kInvoicePayment);
  // The external payment table comes from the record, while the internal one above is fixed by
  // key_map.
  p[AIDTABELIFAKTURYWPLATYZEW].SetInteger(r.AIDTABELIFAKTURYWPLATYZEW);
  p[AIDFAKTURYWPLATYZEW].SetString(FirstChars(r.AIDFAKTURYWPLATYZEW, 100));
  p[ANUMERDOKZEW].SetString(FirstChars(r.ANUMERDOKZEW, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDHEAD].SetInteger(r.AIDHEAD);
  p[ADATADOKUMENTU].SetDateTime(r.ADATADOKUMENTU);
  p[AEXXID].SetInteger(r.AEXXID);
  p[AKWOTA].SetFloat(r.AKWOTA);
  p[AFORMA].SetInteger(r.AFORMA);
  p[ANUMER].SetInteger(r.ANUMER);
  p[ASUFIX].SetString(FirstChars(r.ASUFIX, 10));
  p[AOPIS].SetString(FirstChars(r.AOPIS, 250));
  p[ASYNC].SetInteger(r.ASYNC);
  p[ADATAWPISU].SetDateTime(r.ADATAWPISU);
  p[AUSUNIETY].SetInteger(r.AUSUNIETY);
  p[AARC].SetInteger(r.AARC);
  p[AIDTYPU].SetInteger(r.AIDTYPU);
  p[ADATAWPLATY].SetDateTime(r.ADATAWPLATY);
  // The operator text is cut to 121 characters, the longest cut in this writer.
  p[AOPERATOR].SetString(FirstChars(r.AOPERATOR, 121));
  p[ANUMER_STR].SetString(FirstChars(r.ANUMER_STR, 30));
  p[ANUMERDOKFAKTURYZEW].SetString(FirstChars(r.ANUMERDOKFAKTURYZEW, 50));
  p[AWPLATA].SetFloat(r.AWPLATA);
  p[AAKTUALIZUJWPLATE].SetInteger(r.AAKTUALIZUJWPLATE);
  p[AOPCJE].SetInteger(r.AOPCJE);
  // OAKCJA and OID are read from the outputs after the single Execute.
  p.Procedure().Execute();
  return {p[OAKCJA].AsInteger(), p[OID].AsInteger()};
}

}  // namespace zv
