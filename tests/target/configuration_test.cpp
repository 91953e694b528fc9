/*
 * Tests the configuration's pure functions without a database: DecodeKonfImportRow, NextRunTime
 * and AnalysisPeriodStart. MapRow stands in for a row of KONFIMPORT, with every known column
 * present but null unless set, and a removed column raising. BitCases pairs each option-word bit
 * with the TOpcjeGImp flag it drives. The same table sets a single bit and then checks every flag,
 * so a bit that switched a neighbouring flag is caught. The NextRun cases are built from literal
 * day counts and checked against EncodeDateTime separately.
 */
#include "shell/configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <variant>

#include "platform/error.h"

namespace zv {
namespace {

// A KONFIMPORT row held in memory; every column null unless set.
class MapRow : public KonfImportRow {
 public:
  using Cell = std::variant<std::monostate, std::int32_t, std::string, TDateTime>;

  // Registers the twenty columns the decoder reads as present but null. Only a column taken out
  // with Remove is missing.
  MapRow() {
    for (const char* c :
         {"OPCJE",          "OPCJEIMPORTU",   "OPCJEAKTUALIZACJI", "WERSJAZRODLA",  "IDOPERATORA", "IDODDZIALU",
          "OKRESANALIZY",   "KATALOG1",       "KATALOG2",          "NAZWASKROTKON", "MAGAZYNDEF",  "MAGAZYNWZORZEC",
          "FIRMA",          "SERWER",         "SCIEZKA",           "LOGIN",         "HASLO",       "DATAOSTATNIEGO",
          "DATANASTEPNEGO", "INTERWALAUTOIMP"})
      cells_[c] = std::monostate{};
  }
  // Replaces or adds the cell and returns the row, so calls chain. A column that was not
  // registered is simply added.
  MapRow& Set(const std::string& column, Cell value) {
    cells_[column] = std::move(value);
    return *this;
  }
  // A removed column differs from a null one: reading it makes At throw.
  MapRow& Remove(const std::string& column) {
    cells_.erase(column);
    return *this;
  }

  // A null cell, or a cell of another type, reads as 0. The Text and DateTime getters below read
  // such cells as "" and 0 in the same way.
  std::int32_t Integer(std::string_view column) const override {
    const Cell& c = At(column);
    return std::holds_alternative<std::int32_t>(c) ? std::get<std::int32_t>(c) : 0;
  }
  std::string Text(std::string_view column) const override {
    const Cell& c = At(column);
    return std::holds_alternative<std::string>(c) ? std::get<std::string>(c) : "";
  }
  TDateTime DateTime(std::string_view column) const override {
    const Cell& c = At(column);
    return std::holds_alternative<TDateTime>(c) ? std::get<TDateTime>(c) : 0;
  }

 private:
  // Throws an Error naming the column when the key is absent from the map.
  const Cell& At(std::string_view column) const {
    auto it = cells_.find(std::string(column));
    if (it == cells_.end()) throw Error("Nie ma pola " + std::string(column));
    return it->second;
  }
  std::map<std::string, Cell> cells_;
};

struct BitCase {
  const char* column;
  int bit;
  const char* field;
  // Returns the named field as an int, so bool flags compare as 0 or 1.
  std::function<int(const TOpcjeGImp&)> get;
};

// Stringizes the field name for failure messages and builds a getter lambda that reads that field.
#define FLAG(column, bit, field)                                          \
  BitCase {                                                               \
    column, bit, #field, [](const TOpcjeGImp& o) { return int(o.field); } \
  }

const std::vector<BitCase>& BitCases() {
  // A function-local static, built on first use, so it does not depend on the initialization order
  // of statics across translation units.
  static const std::vector<BitCase> cases = {
      FLAG("OPCJE", 0, LogSzczegolowy),
      FLAG("OPCJEIMPORTU", 0, ImportBit0),
      FLAG("OPCJEIMPORTU", 1, ImportTowarow),
      FLAG("OPCJEIMPORTU", 2, ImportKontrahentow),
      FLAG("OPCJEIMPORTU", 3, ImportKontaktow),
      FLAG("OPCJEIMPORTU", 4, ImportDokHandlowych),
      FLAG("OPCJEIMPORTU", 7, OPCJE_KONTRAHENCIMANAGER),
      FLAG("OPCJEIMPORTU", 8, OPCJE_SZUKACNIPSKROT),
      FLAG("OPCJEIMPORTU", 9, OPCJE_SZUKACNIP),
      FLAG("OPCJEIMPORTU", 10, OPCJE_SZUKACSKROT),
      FLAG("OPCJEIMPORTU", 11, OPCJE_SZUKACNAZWA),
      FLAG("OPCJEIMPORTU", 12, OPCJE_SZUKACFAKTKLUCZ),
      FLAG("OPCJEIMPORTU", 13, OPCJE_NIEDODAJNOWEGO),
      FLAG("OPCJEIMPORTU", 21, ImportDokMagazynowych),
      FLAG("OPCJEIMPORTU", 22, ImportBit22),
      FLAG("OPCJEIMPORTU", 24, ImportBit24),
      FLAG("OPCJEIMPORTU", 25, ArchiwizujTowary),
      FLAG("OPCJEAKTUALIZACJI", 0, OPCJE_KONTRAHENCIWSZYSTKIEDANE),
      FLAG("OPCJEAKTUALIZACJI", 1, OPCJE_KONTRAHENCIDANETELEADR),
      FLAG("OPCJEAKTUALIZACJI", 2, OPCJE_KONTRAHENCILIMITKREDYTU),
      FLAG("OPCJEAKTUALIZACJI", 10, OPCJE_KONTAKTYWSZYSTKIEDANE),
      FLAG("OPCJEAKTUALIZACJI", 11, OPCJE_KONTAKTYDANETELEADR),
      FLAG("OPCJEAKTUALIZACJI", 12, OPCJE_KONTRAHENCINIPREGON),
      FLAG("OPCJEAKTUALIZACJI", 14, OPCJE_KONTAKTYSTANOWISKO),
      FLAG("OPCJEAKTUALIZACJI", 15, OPCJE_KONTAKTYNIPPESEL),
      FLAG("OPCJEAKTUALIZACJI", 16, OPCJE_TOWARYWSZYSTKIEDANE),
      FLAG("OPCJEAKTUALIZACJI", 17, OPCCENAZAKUPU),
  };
  return cases;
}

#undef FLAG

TEST(DecodeKonfImportRow, EachOptionBitSetsItsOwnFlagAndNoOther) {
  for (const BitCase& c : BitCases()) {
    TOpcjeGImp o;
    // Only this case's column has a value, exactly one bit; every other column is null and the
    // time is 0.
    DecodeKonfImportRow(MapRow().Set(c.column, std::int32_t{1} << c.bit), 0, o);
    for (const BitCase& other : BitCases())
      EXPECT_EQ(other.get(o), &other == &c ? 1 : 0) << c.column << " bit " << c.bit << " -> " << other.field;
  }
}

TEST(DecodeKonfImportRow, UnlistedBitsSwitchNothingAndWordsAreKeptWhole) {
  // Bit 31 makes the words negative; bits 5, 6, 14 to 20, 23 and 26 to 31 of
  // OPCJEIMPORTU and the unlisted ones of the others are not read.
  const std::int32_t import_rest = static_cast<std::int32_t>(0xFC9FC060u);
  const std::int32_t update_rest = static_cast<std::int32_t>(0xFFFC23F8u);
  TOpcjeGImp o;
  // OPCJE carries every bit except bit 0, the only bit of that word the table reads.
  DecodeKonfImportRow(MapRow()
                          .Set("OPCJE", static_cast<std::int32_t>(0xFFFFFFFEu))
                          .Set("OPCJEIMPORTU", import_rest)
                          .Set("OPCJEAKTUALIZACJI", update_rest),
                      0, o);
  for (const BitCase& c : BitCases()) EXPECT_EQ(c.get(o), 0) << c.field;
  // The raw words are stored unchanged, sign bit included, next to the flags decoded from them.
  EXPECT_EQ(o.OpcjeImportu, import_rest);
  EXPECT_EQ(o.OpcjeAktualizacji, update_rest);
}

TEST(DecodeKonfImportRow, ColumnsAndConstants) {
  const TDateTime now = EncodeDateTime({2024, 3, 15, 10, 0, 0, 0});
  TOpcjeGImp o;
  // The session, configuration and lock ids set here are not columns, and decoding must leave them
  // as they are.
  o.IdSesji = 5;
  o.IdKonfImport = 9;
  o.IdBlokady = 3;
  // Set to true beforehand so the test can show decoding resets it.
  o.OPCJE_FAKTURYOPERATORNAZWA = true;
  DecodeKonfImportRow(MapRow()
                          .Set("WERSJAZRODLA", 4)
                          .Set("IDOPERATORA", 12)
                          .Set("IDODDZIALU", -1)
                          .Set("OKRESANALIZY", -10)
                          .Set("KATALOG1", "/var/log/import")
                          .Set("KATALOG2", "k2")
                          .Set("NAZWASKROTKON", "DETAL")
                          .Set("MAGAZYNDEF", "MAG Główny")
                          .Set("MAGAZYNWZORZEC", "MW")
                          .Set("FIRMA", "Żółta Sp. z o.o.")
                          .Set("SERWER", "fppcs")
                          .Set("SCIEZKA", " x ")
                          .Set("LOGIN", "sa")
                          .Set("HASLO", "tajne")
                          .Set("DATAOSTATNIEGO", 45000.5)
                          .Set("DATANASTEPNEGO", 45001.25)
                          .Set("INTERWALAUTOIMP", 1.0 / 24),
                      now, o);
  EXPECT_EQ(o.IdSesji, 5);
  EXPECT_EQ(o.IdKonfImport, 9);
  EXPECT_EQ(o.IdBlokady, 3);
  EXPECT_EQ(o.WersjaZrodla, 4);
  EXPECT_EQ(o.IdOperatora, 12);
  EXPECT_EQ(o.IdOddzialu, -1);
  EXPECT_EQ(o.OkresAnalizy, -10);
  EXPECT_EQ(o.Katalog1, "/var/log/import");
  EXPECT_EQ(o.Katalog2, "k2");
  EXPECT_EQ(o.NazwaSkrotKon, "DETAL");
  EXPECT_EQ(o.MagazynDef, "MAG Główny");
  EXPECT_EQ(o.MagazynWzorzec, "MW");
  EXPECT_EQ(o.Firma, "Żółta Sp. z o.o.");
  EXPECT_EQ(o.Serwer, "fppcs");
  EXPECT_TRUE(o.SciezkaPodana);
  EXPECT_EQ(o.Login, "sa");
  EXPECT_EQ(o.Haslo, "tajne");
  EXPECT_EQ(o.DataOstatniego, 45000.5);
  EXPECT_EQ(o.DataNastepnego, 45001.25);
  EXPECT_EQ(o.InterwalAutoImp, 1.0 / 24);
  // The time passed to the decoder becomes the reading time. The start time is reset to 0, and
  // DodatkoweOpcje is always set to 127.
  EXPECT_EQ(o.CzasOdczytu, now);
  EXPECT_EQ(o.CzasStartu, 0);
  EXPECT_FALSE(o.OPCJE_FAKTURYOPERATORNAZWA);
  EXPECT_EQ(o.DodatkoweOpcje, 127);
}

TEST(DecodeKonfImportRow, NullsReadAsZeroEmptyAndZeroDate) {
  TOpcjeGImp o;
  o.Katalog1 = "old";
  o.DataNastepnego = 5;
  o.SciezkaPodana = true;
  // Every column is null except SCIEZKA, which holds only whitespace. The old values are
  // overwritten: "old" becomes "", and 5 becomes 0.
  DecodeKonfImportRow(MapRow().Set("SCIEZKA", " \t "), 1, o);
  EXPECT_EQ(o.Katalog1, "");
  EXPECT_EQ(o.DataNastepnego, 0);
  EXPECT_FALSE(o.SciezkaPodana);  // blank after trimming
  EXPECT_EQ(o.DodatkoweOpcje, 127);
}

TEST(DecodeKonfImportRow, MissingColumnRaisesWithEarlierFieldsAlreadyRead) {
  TOpcjeGImp o;
  o.Login = "kept";
  // OPCJEIMPORTU 2 sets bit 1. SERWER is missing, so decoding throws on reaching it.
  EXPECT_THROW(DecodeKonfImportRow(MapRow().Set("KATALOG1", "new").Set("OPCJEIMPORTU", 2).Remove("SERWER"), 1, o),
               Error);
  // Fields read before SERWER are already written and LOGIN is not reached. The reading time stays
  // 0, so it is stamped only after every column has been read.
  EXPECT_EQ(o.Katalog1, "new");
  EXPECT_TRUE(o.ImportTowarow);
  EXPECT_EQ(o.Login, "kept");
  EXPECT_EQ(o.CzasOdczytu, 0);
}

struct NextRunCase {
  const char* name;
  TDateTime next;
  TDateTime interval;
  TDateTime now;
  TDateTime expected;
};

class NextRun : public testing::TestWithParam<NextRunCase> {};

// The expected value is the first next + k*interval with k >= 0 that is not earlier than now. In
// one_step, now - 0.5h plus 1h gives now + 0.5h. In exactly_k_steps, 7:30 plus three steps of 3
// hours (0.125 day) gives exactly 10:30, which counts as not earlier and is kept.
TEST_P(NextRun, FirstMomentOfTheSeriesNotEarlierThanNow) {
  EXPECT_DOUBLE_EQ(NextRunTime(GetParam().next, GetParam().interval, GetParam().now), GetParam().expected);
}

// Literal day counts: the cases are built before main, when no other
// translation unit's statics may be relied on.
constexpr TDateTime kNow = 45366.4375;  // 15.03.2024 10:30
// One hour as a fraction of a day.
constexpr TDateTime kHour = 1.0 / 24;
// 10:30 minus 3 hours: 0.4375 - 0.125 = 0.3125.
constexpr TDateTime kSevenThirty = 45366.3125;

INSTANTIATE_TEST_SUITE_P(Cases, NextRun,
                         testing::Values(NextRunCase{"future_stays", kNow + 2, kHour, kNow, kNow + 2},
                                         NextRunCase{"equal_to_now_stays", kNow, kHour, kNow, kNow},
                                         NextRunCase{"one_step", kNow - 0.5 * kHour, kHour, kNow, kNow + 0.5 * kHour},
                                         NextRunCase{"exactly_k_steps_lands_on_now", kSevenThirty, 0.125, kNow, kNow},
                                         NextRunCase{"null_starts_from_day_zero", 0, 1, kNow, std::ceil(kNow)},
                                         NextRunCase{"future_with_zero_interval_stays", kNow + 1, 0, kNow, kNow + 1},
                                         NextRunCase{"equal_with_zero_interval_stays", kNow, 0, kNow, kNow}),
                         [](const testing::TestParamInfo<NextRunCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Checks the literals at run time, where EncodeDateTime may be called.
TEST(NextRunTime, CaseDatesAreWhatTheyClaim) {
  EXPECT_EQ(kNow, EncodeDateTime({2024, 3, 15, 10, 30, 0, 0}));
  EXPECT_EQ(kSevenThirty, EncodeDateTime({2024, 3, 15, 7, 30, 0, 0}));
}

// The next run lies one day in the past. No number of steps of a zero or negative interval can
// reach now, so NextRunTime must raise an Error with this message prefix and code 0.
TEST(NextRunTime, ZeroOrNegativeIntervalWithANextRunInThePastIsRefused) {
  for (TDateTime interval : {0.0, -kHour}) {
    try {
      NextRunTime(kNow - 1, interval, kNow);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Niepoprawny interwał automatycznego importu: ")) << e.what();
      EXPECT_EQ(e.Code(), 0);
    }
  }
}

// About a hundred years at one millisecond per step is roughly 3.2e12 steps. The result must still
// be the first step at or after now: not before now, and one step less is before it.
TEST(NextRunTime, MillionsOfStepsAreComputedNotWalked) {
  const TDateTime ms = 1.0 / 86400000;
  const TDateTime start = EncodeDate(1924, 3, 15);
  const TDateTime next = NextRunTime(start, ms, kNow);
  EXPECT_GE(next, kNow);
  EXPECT_LT(next - ms, kNow);
}

struct PeriodCase {
  int n;
  TDateTime expected;
};

TEST(AnalysisPeriodStart, MonthsBackOrDaysBack) {
  const TDateTime today = EncodeDateTime({2024, 3, 15, 14, 20, 0, 0});
  // A positive n goes n months back to the first of that month: 15 months back from March 2024 is
  // December 2022. Zero or negative n goes |n| days back from today's date with the time dropped:
  // -15 gives 29 February 2024. Results are clamped at 1 January 1753. For example, 2024*12+2 -
  // 3253 = 21037 months gives February 1753, and 3254 gives January 1753. The int32 extremes also
  // give the earliest date.
  for (const PeriodCase& c : {PeriodCase{0, EncodeDate(2024, 3, 1)}, PeriodCase{1, EncodeDate(2024, 2, 1)},
                              PeriodCase{2, EncodeDate(2024, 1, 1)}, PeriodCase{3, EncodeDate(2023, 12, 1)},
                              PeriodCase{15, EncodeDate(2022, 12, 1)}, PeriodCase{-1, EncodeDate(2024, 3, 14)},
                              PeriodCase{-10, EncodeDate(2024, 3, 5)}, PeriodCase{-15, EncodeDate(2024, 2, 29)},
                              // Further back than the source's dates go: from its earliest date.
                              PeriodCase{3253, EncodeDate(1753, 2, 1)}, PeriodCase{3254, EncodeDate(1753, 1, 1)},
                              PeriodCase{3255, EncodeDate(1753, 1, 1)}, PeriodCase{-99999, EncodeDate(1753, 1, 1)},
                              PeriodCase{std::numeric_limits<std::int32_t>::max(), EncodeDate(1753, 1, 1)},
                              PeriodCase{std::numeric_limits<std::int32_t>::min(), EncodeDate(1753, 1, 1)}}) {
    EXPECT_EQ(AnalysisPeriodStart(c.n, today), c.expected) << c.n;
  }
}

}  // namespace
}  // namespace zv
