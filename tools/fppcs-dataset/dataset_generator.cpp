/*
 * Fills a new SQLite database, built from the FPP CS schema, with random goods groups, goods,
 * contractors, and trade and warehouse documents with their items, payments, settlement entries
 * and extra name lines. GenerateDataset validates the options, sets up the database and runs a
 * Generator inside one transaction. Run writes the catalogues first, because every document draws
 * its items and parties from the goods_ and contractors_ vectors filled on the way. The first
 * documents of each kind go through the fixed TradeCase and WarehouseCase cases in order. Codes,
 * rates, buyers and payment forms include awkward values at fixed indices and at random, such as
 * trailing blanks, lower case, empty rates and codes with no row behind them. UniqueCode keeps
 * codes distinct across goods and contractors, and NextNumber numbers documents per type,
 * upper-cased series and year.
 */
#include "tools/fppcs-dataset/dataset_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"
#include "tools/fppcs-dataset/fake_texts.h"
#include "tools/fppcs-dataset/polish_words.h"
#include "tools/fppcs-dataset/random_source.h"
#include "tools/fppcs-dataset/sqlite_writer.h"

namespace zv::dataset {
namespace {

// The correction mark of FPP CS: byte 255 in code page 1250.
constexpr std::string_view kCorrectionMark = "\xCB\x99";  // U+02D9 in UTF-8
// The buyer code written on most receipts and on a few other sales in place of a contractor code;
// such documents get no party fields from a contractor.
constexpr std::string_view kRetailBuyer = "~DETAL";

// Rounds to two decimal places, halves away from zero as std::round does: 12.3456 becomes 12.35.
double Round2(double value) { return std::round(value * 100.0) / 100.0; }

// The VAT rate of a rate text: "23" is 23, "7,5" is 7.5, "zw" and the like 0.
double VatRate(std::string_view text) {
  // This is checked before the generic case because std::stod would read "7,5" only up to the
  // comma and give 7.
  if (text == "7,5") return 7.5;
  // "-100" counts as 0, so goods with that rate keep net equal to gross. Any other text that does
  // not start with a number makes std::stod throw std::invalid_argument.
  if (text.empty() || text == "zw" || text == "np" || text == "-100") return 0.0;
  return std::stod(std::string(text));
}

// A goods row kept after insertion so that items can copy its unique code, name, unit, group, rate
// text and prices.
struct Good {
  std::string code;  // as stored
  std::string name;
  std::string unit;
  std::string group;
  std::string vat;  // the rate text
  double net = 0;
  double purchase = 0;
};

// A contractor kept so that later contractors can copy its names and NIP, and documents can copy
// its code, address and payment days.
struct Contractor {
  std::string code;  // as stored
  ContractorNames names;
  std::string address;
  std::string postal;
  std::string city;
  std::string nip;
  int payment_days = 0;
};

// Number, year and series of an unmarked invoice or bill that a later correction may refer to.
struct IssuedInvoice {
  int number = 0;
  int year = 0;
  std::string series;
};

// The special cases every database holds at least once, given to the first
// documents of each kind; later documents draw their case at random.
enum class TradeCase { Random, Invoice, Receipt, Correction, Open, MarkedInvoice, MarkedBill, ManyItems, Count };
enum class WarehouseCase { Random, Receipt, Issue, Transfer, Open, Count };

// Sums of item amounts that are already rounded; callers round the sums once more at the end to
// drop floating-point residue.
struct Totals {
  double net = 0;
  double vat = 0;
};

// Writes every row through six InsertStatements, one per table, and keeps the goods, contractors
// and invoices it has written so later rows can refer to them. options_ is only a reference and
// must outlive the Generator.
class Generator {
 public:
  Generator(const DatasetOptions& options, SqliteDatabase& db)
      : options_(options),
        random_(options.seed),
        groups_(db, "grupy", {"G_KOD", "G_NAZWA"}),
        goods_insert_(
            db, "MATERIA",
            {"M_KOD", "M_GRUPA", "M_NAZWA", "M_CERTYFIKAT", "M_JM", "M_STAN", "M_STANMIN", "M_STANMAX", "M_CENA_D",
             "M_CENAZF", "M_CENAS1", "M_CENAS2", "M_CENAS3", "M_PO", "M_PO2", "M_FLAG1", "M_SWW"}),
        contractors_insert_(
            db, "KONTRAH",
            {"K_KOD", "K_GRUPA", "K_NAZWA1", "K_NAZWA2", "K_ADRES1", "K_ADRES2", "K_KODPOCZTOWY", "K_MIASTO", "K_TEL",
             "K_FAX", "K_TYTUL", "K_OSOBA", "K_UPUST", "K_LIMIT", "K_PRZELEW", "K_KREDYT", "K_CENY", "K_NIP"}),
        headers_(
            db, "TRANHEAD",
            {"H_ID",         "H_TYP",          "H_ROK",      "H_NUMER",      "H_SERIA",    "H_X",         "H_DOKUMENT",
             "H_DATA",       "H_KON",          "H_K_NAZWA1", "H_K_NAZWA2",   "H_K_ADRES1", "H_K_KODP",    "H_K_MIASTO",
             "H_ZEZWOLENIE", "H_WAL_EXP",      "H_KURS_EXP", "H_FX1",        "H_FX2",      "H_NIP",       "H_ODB",
             "H_O_NAZWA1",   "H_O_NAZWA2",     "H_O_ADRES1", "H_O_KODP",     "H_O_MIASTO", "H_O_ADRES2",  "H_OPIS",
             "H_TOTAL",      "H_RABAT",        "H_VAT_R",    "H_RABATO",     "H_NARZUT",   "H_VAT_N",     "H_NARZUTO",
             "H_VAT",        "H_ZAOKRAGLENIE", "H_TERMIN",   "H_ROZLICZONO", "H_PLATNOSC", "H_SUMAWPLAT", "H_ROZNICE",
             "H_NZWROT",     "H_RZWROT",       "H_SZWROT",   "H_KP",         "H_OTWARTA",  "H_USER",      "H_FLAG1",
             "H_TAG",        "H_DEK_ID",       "H_DEK_KOD",  "H_Y",          "H_Z"}),
        lines_(db, "TRANELEM",
               {"E_ID",    "E_LP",  "E_DATA", "E_TYP",     "E_KON",     "E_KOD",      "E_NAZWA", "E_CECHA",
                "E_ILE",   "E_JM",  "E_OP",   "E_JM2",     "E_CENAZ",   "E_CENA0",    "E_CENAW", "E_CENAT",
                "E_CENAF", "E_WAL", "E_GR",   "E_POKWOTA", "E_PODATEK", "E_RECEPTURA"}),
        extras_(db, "FAKTELEM",
                {"F_ID", "F_LP", "F_L1", "F_L2", "F_L3", "F_L4", "F_L5", "F_L6", "F_L7", "F_L8", "F_L9"}) {}

  // The order matters: documents pick from goods_ and contractors_, which only WriteGoods and
  // WriteContractors fill. The summary counts follow the table order groups, goods, contractors,
  // headers, lines (items, payments and settlement entries together), extras.
  DatasetSummary Run() {
    WriteGroups();
    WriteGoods();
    WriteContractors();
    WriteDocuments();
    return {groups_.RowsInserted(),  goods_insert_.RowsInserted(), contractors_insert_.RowsInserted(),
            headers_.RowsInserted(), lines_.RowsInserted(),        extras_.RowsInserted()};
  }

 private:
  // A code not used yet, compared as the server compares keys: letter case and
  // trailing blanks do not count. At most 20 characters.
  std::string UniqueCode(std::string code) {
    // The code is cut first, so both the key and the returned code respect the 20-character limit.
    code = text::FirstChars(code, 20);
    const std::string base_key = text::UpperCase(text::TrimRight(code));
    // Goods and contractors share used_codes_, so a contractor code cannot clash with a goods code
    // either. For example, "KOWAL" after "kowal  " has the same key KOWAL and goes on to
    // numbering.
    if (used_codes_.insert(base_key).second) return code;
    // Taken: number it, going on from the last number given to this code.
    for (int& n = next_suffix_[base_key];;) {
      // next_suffix_ starts at 0, so the first retry is "-2": with "KOWAL" taken it gives
      // "KOWAL-2", then "KOWAL-3". The stem is trimmed and shortened to leave room for the suffix,
      // so the result stays within 20 characters.
      const std::string suffix = "-" + std::to_string(++n + 1);
      std::string candidate = text::FirstChars(text::TrimRight(code), 20 - suffix.size()) + suffix;
      if (used_codes_.insert(text::UpperCase(candidate)).second) return candidate;
    }
  }

  void WriteGroups() {
    for (const auto& group : words::GoodsGroups()) groups_.Set("G_KOD", group.code).Set("G_NAZWA", group.name).Insert();
  }

  // Builds a code from the first word of the product name, cut to five letters and upper-cased,
  // plus the 1-based index as six digits. A first word "abcdefg" at index 0 gives the stem
  // "ABCDE-000001".
  std::string GoodsCode(int index, const words::Product& product) {
    const std::string word(product.name.substr(0, product.name.find(' ')));
    const std::string prefix = text::UpperCase(text::FirstChars(word, 5));
    const std::string number = fmt::format("{:06}", index + 1);
    // The first goods get the awkward forms for sure, the rest at random.
    const int kind = index < 6 ? index : random_.Int(6, 100);
    switch (kind) {
      case 0: return prefix + "-" + number + "  ";             // trailing blanks
      case 1: return text::LowerCase(prefix) + "-" + number;   // lower case
      case 2: return prefix + "'S-" + number;                  // an apostrophe
      case 3: return prefix + " " + number;                    // a blank inside
      // For index 4 this gives "59" plus ten digits of index + 1: "590000000005".
      case 4: return "59" + fmt::format("{:010}", index + 1);  // a bar code
      default: break;
    }
    if (kind <= 14) return text::LowerCase(prefix) + "-" + number;
    if (kind <= 20) return prefix + "-" + number + std::string(static_cast<std::size_t>(random_.Int(1, 3)), ' ');
    if (kind <= 23) return prefix + "'S-" + number;
    if (kind <= 27) return prefix + " " + number;
    if (kind <= 32) return "59" + fmt::format("{:010}", index + 1);
    return prefix + "-" + number;
  }

  std::string VatText(int index) {
    // Goods 5 to 8 get these rates, one each; all other goods draw below.
    static constexpr std::array<std::string_view, 4> kForced = {"-100", "zw", "7,5", ""};
    if (index >= 5 && index < 5 + static_cast<int>(kForced.size())) return std::string(kForced[index - 5]);
    // Weights out of 1000: 700 for "23", 150 for "8", 50 for "5", 40 for "0", 40 for "zw", 10 for
    // "np", 5 for "7,5" and 5 for "-100".
    const int kind = random_.Int(1, 1000);
    if (kind <= 700) return "23";
    if (kind <= 850) return "8";
    if (kind <= 900) return "5";
    if (kind <= 940) return "0";
    if (kind <= 980) return "zw";
    if (kind <= 990) return "np";
    if (kind <= 995) return "7,5";
    return "-100";  // a slip the net price computation has to survive
  }

  void WriteGoods() {
    goods_.reserve(static_cast<std::size_t>(options_.goods));
    for (int i = 0; i < options_.goods; ++i) {
      const words::Product& product = random_.Pick(words::Products());
      Good good;
      // UniqueCode keeps the stored code distinct from every code already given out, contractor
      // codes included.
      good.code = UniqueCode(GoodsCode(i, product));
      const std::string_view variant = random_.Pick(words::ProductVariants());
      // One good in a hundred gets an empty name; the rest get the product name plus an optional
      // variant, cut to 60 characters.
      good.name =
          random_.Chance(0.01)
              ? ""
              : text::FirstChars(std::string(product.name) + (variant.empty() ? "" : " ") + std::string(variant), 60);
      good.unit = product.unit;
      good.group = random_.Chance(0.05) ? "" : std::string(product.group);
      good.vat = VatText(i);
      // Gross is drawn first and net derived from it: a gross of 12.30 at "23" gives a net of
      // 10.00, while at "zw" or "-100" net equals gross. The purchase price is 55–90% of net.
      const double gross = Round2(product.base_price * random_.Real(0.8, 1.3));
      good.net = Round2(gross / (1.0 + VatRate(good.vat) / 100.0));
      good.purchase = Round2(good.net * random_.Real(0.55, 0.9));
      // Goods sold by kg, l or mb get a fractional stock and the rest a whole one; either kind may
      // be negative.
      const bool weighed = good.unit == "kg" || good.unit == "l" || good.unit == "mb";
      const double stock = weighed ? Round2(random_.Real(-5.0, 800.0)) : static_cast<double>(random_.Int(-3, 500));
      // M_CENAS2 and M_CENAS3 are 95% and 90% of the net price, and M_PO and M_PO2 carry the same
      // rate text.
      goods_insert_.Set("M_KOD", good.code)
          .Set("M_GRUPA", good.group)
          .Set("M_NAZWA", good.name)
          .Set("M_CERTYFIKAT",
               random_.Chance(0.1) ? fmt::format("B/{}/{}", random_.Int(1, 999), random_.Int(2015, 2024)) : "")
          .Set("M_JM", good.unit)
          .Set("M_STAN", stock)
          .Set("M_STANMIN", static_cast<double>(random_.Int(0, 20)))
          .Set("M_STANMAX", static_cast<double>(random_.Int(50, 1000)))
          .Set("M_CENA_D", gross)
          .Set("M_CENAZF", good.purchase)
          .Set("M_CENAS1", good.net)
          .Set("M_CENAS2", Round2(good.net * 0.95))
          .Set("M_CENAS3", Round2(good.net * 0.9))
          .Set("M_PO", good.vat)
          .Set("M_PO2", good.vat)
          .Set("M_FLAG1", random_.Int(0, 1))
          .Set("M_SWW", random_.Chance(0.3) ? fmt::format("PKWiU {}.{}.{}", random_.Int(10, 99), random_.Int(10, 99),
                                                          random_.Int(10, 99))
                                            : "");
      goods_insert_.Insert();
      goods_.push_back(std::move(good));
    }
  }

  // Builds a code from the owner's surname; indices 0 to 3 take the fixed cases. Random kinds 4 to
  // 100 give surname plus first initial for 4–50, the bare surname for 51–65, a "PHU " prefix for
  // 66–75, lower case for 76–83, trailing blanks for 84–91, "O'" plus the first name for 92–94,
  // and "K" with a five-digit number otherwise, e.g. "K00042" at index 41.
  std::string ContractorCode(int index, const PersonName& owner) {
    const std::string surname = text::UpperCase(owner.surname);
    const int kind = index < 4 ? index : random_.Int(4, 100);
    switch (kind) {
      case 0: return surname + "  ";                  // trailing blanks
      case 1: return text::LowerCase(owner.surname);  // lower case
      case 2: return "O'ŻAK";                         // an apostrophe and a Polish letter
      case 3: return "PHU " + surname;
      default: break;
    }
    if (kind <= 50) return surname + " " + text::FirstChars(text::UpperCase(owner.first), 1);
    if (kind <= 65) return surname;
    if (kind <= 75) return "PHU " + surname;
    if (kind <= 83) return text::LowerCase(owner.surname);
    if (kind <= 91) return surname + std::string(static_cast<std::size_t>(random_.Int(1, 3)), ' ');
    if (kind <= 94) return "O'" + text::UpperCase(owner.first);
    return fmt::format("K{:05}", index + 1);
  }

  void WriteContractors() {
    contractors_.reserve(static_cast<std::size_t>(options_.contractors));
    for (int i = 0; i < options_.contractors; ++i) {
      const PersonName owner = RandomPerson(random_);
      Contractor contractor;
      // Index 2 always yields the same literal code, and surnames repeat, so UniqueCode often has
      // to number these.
      contractor.code = UniqueCode(ContractorCode(i, owner));
      // Now and then the same firm is entered twice under two codes.
      const bool copy = !contractors_.empty() && (i == 4 || random_.Chance(0.03));
      const Contractor* original = copy ? &random_.Pick(contractors_) : nullptr;
      contractor.names = copy ? original->names : RandomContractorNames(random_, owner);
      contractor.names.line1 = text::FirstChars(contractor.names.line1, 60);
      contractor.names.line2 = text::FirstChars(contractor.names.line2, 60);
      const words::City& city = random_.Pick(words::Cities());
      contractor.address = RandomStreetAddress(random_);
      contractor.postal = RandomPostalCode(random_, city.postal_prefix);
      contractor.city = city.name;
      // The NIP is shared with an earlier contractor on copies (the original's), at index 5 and in
      // 3% of the others (a random one's). Otherwise it is empty 10% of the time and freshly drawn
      // the rest.
      if (copy || i == 5 || (!contractors_.empty() && random_.Chance(0.03)))
        contractor.nip = (original != nullptr ? *original : random_.Pick(contractors_)).nip;
      else
        contractor.nip = random_.Chance(0.1) ? "" : RandomNip(random_);
      // 14 appears twice so it is drawn twice as often; the two empty titles below work the same
      // way.
      static constexpr std::array<int, 7> kPaymentDays = {0, 7, 14, 14, 21, 30, 60};
      contractor.payment_days = random_.Pick<int>(kPaymentDays);
      static constexpr std::array<std::string_view, 6> kTitles = {"Pan", "Pani", "Dyr.", "Inż.", "", ""};
      static constexpr std::array<std::string_view, 4> kPriceGroups = {"I", "II", "III", ""};
      const bool with_person = random_.Chance(0.6);
      contractors_insert_.Set("K_KOD", contractor.code)
          .Set("K_GRUPA", random_.Chance(0.7) ? "ODBIORCY" : "DOSTAWCY")
          .Set("K_NAZWA1", contractor.names.line1)
          .Set("K_NAZWA2", contractor.names.line2)
          .Set("K_ADRES1", contractor.address)
          .Set("K_ADRES2", RandomSecondAddressLine(random_))
          .Set("K_KODPOCZTOWY", contractor.postal)
          .Set("K_MIASTO", contractor.city)
          .Set("K_TEL", RandomPhone(random_))
          .Set("K_UPUST", static_cast<double>(random_.Pick<int>(std::array<int, 4>{0, 0, 5, 10})))
          .Set("K_LIMIT", static_cast<double>(random_.Int(0, 50) * 1000))
          .Set("K_PRZELEW", contractor.payment_days)
          .Set("K_KREDYT", 0.0)
          .Set("K_CENY", random_.Pick<std::string_view>(kPriceGroups))
          .Set("K_NIP", contractor.nip);
      // Fields never filled in stay NULL.
      if (random_.Chance(0.3)) contractors_insert_.Set("K_FAX", RandomPhone(random_));
      if (with_person) {
        contractors_insert_.Set("K_TYTUL", random_.Pick<std::string_view>(kTitles))
            .Set("K_OSOBA", RandomPerson(random_).Full());
      }
      contractors_insert_.Insert();
      contractors_.push_back(std::move(contractor));
    }
  }

  // Popular goods and customers turn up far more often than the rest.
  template <typename T>
  const T* PickPopular(const std::vector<T>& items) {
    // Returns nullptr on an empty list; callers then fall back to codes with no row behind them.
    if (items.empty()) return nullptr;
    // The first tenth of the list, at least one item, is popular, and half the draws stay inside
    // it. With 50 items, indices 0–4 come up with chance 0.11 each and each of the other 45 with
    // 0.01.
    const auto popular = static_cast<std::int64_t>(std::max<std::size_t>(1, items.size() / 10));
    const std::int64_t last = random_.Chance(0.5) ? popular - 1 : static_cast<std::int64_t>(items.size()) - 1;
    return &items[static_cast<std::size_t>(random_.Between(0, last))];
  }

  void WriteDocuments() {
    const int total = options_.invoices + options_.warehouse_docs;
    // One flag per document: the first `invoices` slots are set and then shuffled, so both kinds
    // interleave while their counts stay exact.
    std::vector<char> trade(static_cast<std::size_t>(total), 0);
    std::fill_n(trade.begin(), options_.invoices, 1);
    random_.Shuffle(trade);
    const int last_day = FppDayNumber(options_.reference_date);
    // Documents are dated between the day number of FirstOfMonth(reference, -months) and that of
    // the reference date.
    const int first_day = FppDayNumber(FirstOfMonth(options_.reference_date, -options_.months));
    int id = 0;
    for (int i = 0; i < total; ++i) {
      // Ids grow with the dates; a few were taken by documents deleted since.
      id += random_.Chance(0.02) ? random_.Int(2, 4) : 1;
      // Dates spread linearly over the range, and the product is taken in 64 bits so it cannot
      // overflow. With first 100, last 190, 10 documents and i = 3: 90·3/9 = 30, so the day is 130
      // less 0–3 days, never before first_day. The last document lands exactly on last_day, and
      // with a single document max(1, 0) avoids dividing by zero.
      const std::int64_t spread = static_cast<std::int64_t>(last_day - first_day) * i / std::max(1, total - 1);
      const int day =
          i == total - 1 ? last_day : std::max(first_day, first_day + static_cast<int>(spread) - random_.Int(0, 3));
      if (trade[static_cast<std::size_t>(i)] != 0)
        WriteTradeDocument(id, day);
      else
        WriteWarehouseDocument(id, day);
    }
  }

  int ItemCount(bool many) {
    // This is forced for ManyItems and for 0.4% of other documents: at least 60 lines, or 15 times
    // items_max if that is more.
    if (many || random_.Chance(0.004)) return std::max(60, options_.items_max * 15);
    return random_.Int(options_.items_min, options_.items_max);
  }

  int NextNumber(int type, const std::string& series, int year) {
    // Series are upper-cased in the key, so "b" and "B" would share one counter. Counters are
    // separate for each type and year and start at 1.
    return ++numbers_[fmt::format("{}|{}|{}", type, text::UpperCase(series), year)];
  }

  // Subtracts the offset FppDayNumber adds before decoding the year.
  static int YearOf(int day) { return DecodeDateTime(day - 36161).year; }

  // The name and address of a party of the document: the buyer (H_K_...) or the receiver (H_O_...).
  void SetParty(std::string_view prefix, const Contractor& party) {
    // The prefix joins each column stem, so "H_K_" and "NAZWA1" give H_K_NAZWA1.
    const std::string p(prefix);
    headers_.Set(p + "NAZWA1", party.names.line1)
        .Set(p + "NAZWA2", party.names.line2)
        .Set(p + "ADRES1", party.address)
        .Set(p + "KODP", party.postal)
        .Set(p + "MIASTO", party.city);
  }

  void SetBuyer(const Contractor* buyer) {
    // With no contractor, the H_K_ fields and H_NIP are left as they are.
    if (buyer == nullptr) return;
    SetParty("H_K_", *buyer);
    headers_.Set("H_NIP", buyer->nip);
  }

  void SetReceiver(const Contractor* receiver) {
    if (receiver == nullptr) return;
    SetParty("H_O_", *receiver);
    headers_.Set("H_O_ADRES2", "");
  }

  // The buyer code as written on a sales document, and the contractor behind it.
  std::pair<std::string, const Contractor*> TradeBuyer(int type) {
    // The popular contractor is drawn even when it goes unused. Type 26: 1–85 gives the retail
    // code, 86–95 an empty code, and the rest the contractor's code (empty if there is none).
    // Other types: no contractors or 1–3 gives retail, 4–5 empty, 6–7 an unknown code, 8 "Detal",
    // 9–11 the code lower-cased and trimmed, and 12–100 the exact code. Only the last two return
    // the contractor, so only they fill the party fields.
    const Contractor* contractor = PickPopular(contractors_);
    const int kind = random_.Int(1, 100);
    if (type == 26) {
      if (kind <= 85) return {std::string(kRetailBuyer), nullptr};
      if (kind <= 95 || contractor == nullptr) return {"", nullptr};
      return {contractor->code, contractor};
    }
    if (contractor == nullptr || kind <= 3) return {std::string(kRetailBuyer), nullptr};
    if (kind <= 5) return {"", nullptr};
    if (kind <= 7) return {fmt::format("NIEZNANY-{}", random_.Int(1, 999)), nullptr};  // not in KONTRAH
    if (kind <= 8) return {"Detal", nullptr};
    if (kind <= 11) return {text::LowerCase(text::TrimRight(contractor->code)), contractor};  // typed differently
    return {contractor->code, contractor};
  }

  void WriteTradeDocument(int id, int day) {
    // The first seven trade documents take the TradeCase values Invoice to ManyItems in order
    // (ordinal 0 gives Invoice); from the eighth on, the case is Random.
    const int ordinal = trade_count_++;
    const auto shape =
        ordinal + 1 < static_cast<int>(TradeCase::Count) ? static_cast<TradeCase>(ordinal + 1) : TradeCase::Random;
    int type = 1;
    // A single blank mark goes on 10% of documents, unless a case below replaces it.
    std::string mark = random_.Chance(0.1) ? " " : "";
    const bool correction =
        shape == TradeCase::Correction || (shape == TradeCase::Random && !issued_.empty() && random_.Chance(0.06));
    if (shape == TradeCase::Receipt) {
      type = 26;
    } else if (shape == TradeCase::MarkedInvoice) {
      mark = "#";
    } else if (shape == TradeCase::MarkedBill) {
      type = 2, mark = "#";
    } else if (shape == TradeCase::Random && !correction) {
      const int kind = random_.Int(1, 100);
      // Random type: 1–30 gives 26, 31–42 gives 2 and the rest 1. Then 4% of type 1 and 20% of
      // type 2 get the "#" mark.
      type = kind <= 30 ? 26 : kind <= 42 ? 2 : 1;
      if ((type == 1 && random_.Chance(0.04)) || (type == 2 && random_.Chance(0.2))) mark = "#";
    }
    if (correction) {
      // A correction is type 1 in 80% of cases and type 2 otherwise, whatever was chosen above,
      // and always has the series KOR.
      type = random_.Chance(0.8) ? 1 : 2;
      mark = kCorrectionMark;
    }
    // "A" appears twice so it is drawn twice as often; NextNumber counts the lower-case "b" under
    // the key B.
    static constexpr std::array<std::string_view, 5> kInvoiceSeries = {"A", "A", "", "b", "FV"};
    static constexpr std::array<std::string_view, 3> kReceiptSeries = {"PAR", "", "K1"};
    const std::string series(correction   ? "KOR"
                             : type == 26 ? random_.Pick<std::string_view>(kReceiptSeries)
                             : type == 2  ? "R"
                                          : random_.Pick<std::string_view>(kInvoiceSeries));
    const int year = YearOf(day);
    // Corrections of one type share the KOR counter for their year.
    const int number = NextNumber(type, series, year);
    const bool open = shape == TradeCase::Open || random_.Chance(0.02);

    auto [buyer_code, buyer] = TradeBuyer(type);
    const Contractor* receiver = random_.Chance(0.15) ? PickPopular(contractors_) : nullptr;
    // Without a receiver contractor, 3% of documents still carry the bare code DETAL with no party
    // fields.
    const std::string receiver_code = receiver != nullptr ? receiver->code : random_.Chance(0.03) ? "DETAL" : "";

    const int items = ItemCount(shape == TradeCase::ManyItems);
    Totals totals;
    for (int lp = 1; lp <= items; ++lp) {
      // The first line of the Invoice case always asks for FAKTELEM extra lines.
      const Totals item =
          WriteItem(id, lp, type, day, buyer_code, correction, (lp == 1 && shape == TradeCase::Invoice));
      totals.net += item.net;
      totals.vat += item.vat;
    }
    totals.net = Round2(totals.net);
    totals.vat = Round2(totals.vat);
    const double gross = Round2(totals.net + totals.vat);
    // Receipts fall due on the same day. Other documents fall due after the buyer's payment days,
    // or on the same day when there is no buyer contractor.
    const int payment_days = buyer != nullptr ? buyer->payment_days : 0;
    const int due_day = day + (type == 26 ? 0 : payment_days);
    const int payment_form = PaymentForm(type);
    const double paid =
        WritePayments(id, type, day, due_day, gross, correction, payment_form, shape == TradeCase::Receipt);
    // Settlement entries go on the Invoice case and on 3% of the other trade documents.
    if (shape == TradeCase::Invoice || random_.Chance(0.03)) WriteSettlementEntry(id, type, day, gross);

    headers_.Set("H_ID", id)
        .Set("H_TYP", type)
        .Set("H_ROK", year)
        .Set("H_NUMER", number)
        .Set("H_SERIA", series)
        .Set("H_DOKUMENT", correction   ? "Faktura korygująca"
                           : type == 26 ? "Paragon"
                           : type == 2  ? "Rachunek"
                                        : "Faktura VAT")
        .Set("H_DATA", day)
        .Set("H_KON", buyer_code)
        .Set("H_ODB", receiver_code)
        .Set("H_OPIS", random_.Chance(0.15) ? random_.Pick(words::DocumentNotes()) : "")
        .Set("H_TOTAL", totals.net)
        .Set("H_VAT", totals.vat)
        .Set("H_ZAOKRAGLENIE", type == 26 ? Round2(random_.Real(-0.02, 0.02)) : 0.0)
        .Set("H_RABAT", 0.0)
        .Set("H_VAT_R", 0.0)
        .Set("H_RABATO", random_.Chance(0.05) ? "rabat stały 5%" : "")
        .Set("H_TERMIN", due_day)
        .Set("H_ROZLICZONO", paid)
        .Set("H_PLATNOSC", payment_form)
        .Set("H_SUMAWPLAT", paid)
        .Set("H_OTWARTA", open ? 1 : 0)
        .Set("H_USER", random_.Pick(words::Operators()))
        .Set("H_FLAG1", 0)
        .Set("H_TAG", random_.Int(0, 3))
        .Set("H_WAL_EXP", random_.Chance(0.02) ? "EUR" : "")
        .Set("H_KURS_EXP", 1.0);
    // Some documents leave the mark empty (NULL) rather than blank.
    if (!(mark.empty() && random_.Chance(0.3))) headers_.Set("H_X", mark);
    // Only for retail receipts: SetBuyer(nullptr) sets nothing, so this name stays the only H_K_
    // field filled.
    if (type == 26 && buyer == nullptr && random_.Chance(0.5)) headers_.Set("H_K_NAZWA1", "Klient detaliczny");
    SetBuyer(buyer);
    SetReceiver(receiver);
    if (correction && !issued_.empty()) {
      // Corrections refer to a recent invoice.
      const std::int64_t back = random_.Between(0, std::min<std::int64_t>(200, std::ssize(issued_)) - 1);
      const IssuedInvoice& corrected = issued_[issued_.size() - 1 - static_cast<std::size_t>(back)];
      headers_.Set("H_NZWROT", corrected.number).Set("H_RZWROT", corrected.year).Set("H_SZWROT", corrected.series);
    } else if (!correction && type != 26 && mark != "#") {
      // Only unmarked invoices and bills become correction targets; receipts, "#" documents and
      // corrections never do.
      issued_.push_back({number, year, series});
    }
    headers_.Insert();
  }

  int PaymentForm(int type) {
    // Receipts get form 1 (70%) or 6. Other documents get 3 for 1–60, 1 for 61–80, any of 0–9 for
    // 81–98, and one of 10, 12 or -1 otherwise.
    if (type == 26) return random_.Chance(0.7) ? 1 : 6;
    const int kind = random_.Int(1, 100);
    if (kind <= 60) return 3;
    if (kind <= 80) return 1;
    if (kind <= 98) return random_.Int(0, 9);
    static constexpr std::array<int, 3> kUnknownForms = {10, 12, -1};
    return random_.Pick<int>(kUnknownForms);
  }

  // Payments are lines numbered from -101 down; returns the sum paid.
  double WritePayments(int id, int type, int day, int due_day, double gross, bool correction, int form, bool surely) {
    std::vector<double> amounts;
    // Correction items have negative quantities, so gross and this refund are negative.
    if (correction) {
      if (random_.Chance(0.3)) amounts.push_back(gross);  // the refund of a negative correction
    } else if (type == 26) {
      // surely is set only for the Receipt case, so that receipt is always paid.
      if (surely || random_.Chance(0.95)) amounts.push_back(gross);
    } else if (random_.Chance(0.65)) {
      // There is one payment in 70% of cases, otherwise 2 or 3. Each part but the last takes
      // 20–60% of what is left: gross 100.00 in 2 parts with a first part of 40.00 leaves 60.00.
      // That remainder is paid in 85% of cases, so the total is 100.00 or 40.00.
      const int parts = random_.Chance(0.7) ? 1 : random_.Int(2, 3);
      double left = gross;
      for (int part = 1; part < parts; ++part) {
        const double amount = Round2(left * random_.Real(0.2, 0.6));
        amounts.push_back(amount);
        left = Round2(left - amount);
      }
      if (random_.Chance(0.85)) amounts.push_back(left);  // else still partly unpaid
    }
    const int last_day = FppDayNumber(options_.reference_date);
    double paid = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      const int lp = -101 - static_cast<int>(i);
      // Paid on a day from the issue day to the due day, never after the reference date; there is
      // no delay when due_day is not later than day.
      const int paid_day = std::min(last_day, day + (due_day > day ? random_.Int(0, due_day - day) : 0));
      // One payment in ten takes a freshly drawn form, which may differ from the header's
      // H_PLATNOSC.
      const int paid_form = random_.Chance(0.9) ? form : PaymentForm(type);
      lines_.Set("E_ID", id)
          .Set("E_LP", lp)
          .Set("E_DATA", paid_day)
          .Set("E_TYP", type)
          .Set("E_KOD", "")
          .Set("E_NAZWA", "Wpłata")
          .Set("E_ILE", 1.0)
          .Set("E_CENAT", amounts[i])
          .Set("E_CENAF", amounts[i])
          .Set("E_RECEPTURA", paid_form);
      lines_.Insert();
      paid += amounts[i];
    }
    return Round2(paid);
  }

  // An accounting entry that is not a payment (line numbers -1 to -100).
  void WriteSettlementEntry(int id, int type, int day, double gross) {
    // One entry per document, at line -1, carrying the gross amount.
    lines_.Set("E_ID", id)
        .Set("E_LP", -1)
        .Set("E_DATA", day)
        .Set("E_TYP", type)
        .Set("E_NAZWA", "Rozrachunek")
        .Set("E_CENAT", gross)
        .Set("E_RECEPTURA", 0);
    lines_.Insert();
  }

  Totals WriteItem(int id, int lp, int type, int day, const std::string& buyer_code, bool correction, bool extra) {
    const Good* good = PickPopular(goods_);
    // Types 5, 6 and 12 are the ones WriteWarehouseDocument writes.
    const bool warehouse = type == 5 || type == 6 || type == 12;
    std::string code = good != nullptr ? good->code : "";
    // With no goods, or in 1% of lines, the code names goods absent from MATERIA. Another 2% keep
    // the goods but write its code lower-cased and trimmed.
    if (good == nullptr || random_.Chance(0.01))
      code = fmt::format("USUN-{:05}", random_.Int(1, 99999));  // goods deleted since
    else if (random_.Chance(0.02))
      code = text::LowerCase(text::TrimRight(code));
    // The rates "-100" and empty never reach a line: such goods, and missing goods, are sold at
    // "23".
    const std::string vat = good == nullptr || good->vat == "-100" || good->vat.empty() ? "23" : good->vat;
    const bool weighed = good != nullptr && (good->unit == "kg" || good->unit == "l" || good->unit == "mb");
    double quantity = weighed ? Round2(random_.Real(0.25, 40.0)) : static_cast<double>(random_.Int(1, 20));
    if (correction) quantity = -quantity;
    const double list_price = good != nullptr ? good->net : Round2(random_.Real(1.0, 100.0));
    // Types 5 and 12 are priced at the purchase price, while sales and type 6 use the net list
    // price.
    const double price = warehouse && type != 6 ? (good != nullptr ? good->purchase : list_price) : list_price;
    const double discount = random_.Chance(0.2) ? random_.Pick<double>(std::array<double, 3>{0.05, 0.1, 0.15}) : 0.0;
    const double final_price = Round2(price * (1.0 - discount));
    // Example: a price of 10.00 with a 10% discount gives 9.00. A quantity of 3 then gives a net
    // of 27.00, VAT at 23 of 6.21, and an E_CENAW of 11.07.
    const double net = Round2(final_price * quantity);
    const double vat_amount = Round2(net * VatRate(vat) / 100.0);
    lines_.Set("E_ID", id)
        .Set("E_LP", lp)
        .Set("E_DATA", day)
        .Set("E_TYP", type)
        .Set("E_KON", buyer_code)
        .Set("E_KOD", code)
        .Set("E_NAZWA", good != nullptr ? good->name : "Towar usunięty")
        .Set("E_CECHA", random_.Chance(0.1) ? random_.Pick(words::ItemRemarks()) : "")
        .Set("E_ILE", quantity)
        .Set("E_JM", good != nullptr ? good->unit : "szt")
        .Set("E_OP", "")
        .Set("E_JM2", "")
        .Set("E_CENAZ", good != nullptr ? good->purchase : 0.0)
        .Set("E_CENA0", list_price)
        .Set("E_CENAW", Round2(final_price * (1.0 + VatRate(vat) / 100.0)))
        .Set("E_CENAT", price)
        .Set("E_CENAF", final_price)
        .Set("E_WAL", "PLN")
        .Set("E_GR", good != nullptr ? good->group : "")
        .Set("E_POKWOTA", 0.0)
        .Set("E_PODATEK", vat)
        .Set("E_RECEPTURA", 0);
    lines_.Insert();
    // Only sales lines get extra name lines: every line flagged extra and 4% of the others.
    if (!warehouse && (extra || random_.Chance(0.04))) WriteItemExtra(id, lp);
    return {net, vat_amount};
  }

  // The long name of an item in pieces of up to 60 characters, each piece
  // ending where a word ends (its blank kept); sometimes a blank first piece.
  void WriteItemExtra(int id, int lp) {
    extras_.Set("F_ID", id).Set("F_LP", lp);
    // In 15% of entries the first piece is blank and F_L2 holds filler text.
    if (random_.Chance(0.15)) {
      extras_.Set("F_L1", "   ").Set("F_L2", "pozostałe linie bez znaczenia");
      extras_.Insert();
      return;
    }
    const std::string_view description = random_.Pick(words::ServiceDescriptions());
    std::vector<std::string> pieces(1);
    std::size_t start = 0;
    // Words are taken with their trailing blank and joined while the piece stays within 60
    // characters as CharCount counts them. A word that would pass the limit starts a new piece.
    // The loop stops once ten pieces exist, and only the first nine are written.
    while (start < description.size() && pieces.size() <= 9) {
      std::size_t end = description.find(' ', start);
      end = end == std::string_view::npos ? description.size() : end + 1;
      const std::string word(description.substr(start, end - start));
      if (text::CharCount(pieces.back()) + text::CharCount(word) > 60) pieces.emplace_back();
      pieces.back() += word;
      start = end;
    }
    static constexpr std::array<std::string_view, 9> kColumns = {"F_L1", "F_L2", "F_L3", "F_L4", "F_L5",
                                                                 "F_L6", "F_L7", "F_L8", "F_L9"};
    for (std::size_t i = 0; i < pieces.size() && i < kColumns.size(); ++i) extras_.Set(kColumns[i], pieces[i]);
    extras_.Insert();
  }

  void WriteWarehouseDocument(int id, int day) {
    const int ordinal = warehouse_count_++;
    // The first four warehouse documents take Receipt, Issue, Transfer and Open in order. The rest
    // draw: 1–35 gives type 5, 36–85 type 6 and 86–100 type 12.
    const auto shape = ordinal + 1 < static_cast<int>(WarehouseCase::Count) ? static_cast<WarehouseCase>(ordinal + 1)
                                                                            : WarehouseCase::Random;
    int type = 6;
    if (shape == WarehouseCase::Receipt)
      type = 5;
    else if (shape == WarehouseCase::Issue || shape == WarehouseCase::Open)
      type = 6;
    else if (shape == WarehouseCase::Transfer)
      type = 12;
    else {
      const int kind = random_.Int(1, 100);
      type = kind <= 35 ? 5 : kind <= 85 ? 6 : 12;
    }
    const std::string series = type == 5 ? "PZ" : type == 6 ? "WZ" : "MM";
    const int year = YearOf(day);
    // Transfers and 20% of type 6 documents have no contractor and an empty H_KON.
    const Contractor* contractor =
        type == 12 || (type == 6 && random_.Chance(0.2)) ? nullptr : PickPopular(contractors_);
    const std::string contractor_code = contractor != nullptr ? contractor->code : "";
    const int items = ItemCount(false);
    Totals totals;
    for (int lp = 1; lp <= items; ++lp) {
      const Totals item = WriteItem(id, lp, type, day, contractor_code, false, false);
      totals.net += item.net;
      totals.vat += item.vat;
    }
    // Warehouse headers record no payment: H_TERMIN is the document day and the paid sum is 0.
    headers_.Set("H_ID", id)
        .Set("H_TYP", type)
        .Set("H_ROK", year)
        .Set("H_NUMER", NextNumber(type, series, year))
        .Set("H_SERIA", series)
        .Set("H_X", "")
        .Set("H_DOKUMENT", type == 5   ? "Przyjęcie zewnętrzne"
                           : type == 6 ? "Wydanie zewnętrzne"
                                       : "Przesunięcie międzymagazynowe")
        .Set("H_DATA", day)
        .Set("H_KON", contractor_code)
        .Set("H_TOTAL", Round2(totals.net))
        .Set("H_VAT", Round2(totals.vat))
        .Set("H_TERMIN", day)
        .Set("H_PLATNOSC", 0)
        .Set("H_SUMAWPLAT", 0.0)
        .Set("H_OTWARTA", shape == WarehouseCase::Open || random_.Chance(0.02) ? 1 : 0)
        .Set("H_USER", random_.Pick(words::Operators()))
        .Set("H_OPIS", random_.Chance(0.1) ? random_.Pick(words::DocumentNotes()) : "");
    SetBuyer(contractor);
    headers_.Insert();
  }

  // Held by reference: GenerateDataset's resolved copy outlives the temporary Generator.
  const DatasetOptions& options_;
  RandomSource random_;
  InsertStatement groups_;
  InsertStatement goods_insert_;
  InsertStatement contractors_insert_;
  InsertStatement headers_;
  InsertStatement lines_;
  InsertStatement extras_;
  // Filled as rows are written; PickPopular picks from them for items and parties.
  std::vector<Good> goods_;
  std::vector<Contractor> contractors_;
  // Grows in document order, so the newest invoices sit at the end where correction references
  // look.
  std::vector<IssuedInvoice> issued_;
  // Upper-cased, right-trimmed keys of every code handed out, goods and contractors together.
  std::unordered_set<std::string> used_codes_;
  // The last suffix number used for each taken key.
  std::unordered_map<std::string, int> next_suffix_;
  // The last document number for each type, upper-cased series and year.
  std::map<std::string, int> numbers_;
  // The number of documents of each kind written so far; these counts pick the fixed case for the
  // first documents.
  int trade_count_ = 0;
  int warehouse_count_ = 0;
};

void Validate(const DatasetOptions& options) {
  // Zero counts pass: with no goods or contractors, items and parties fall back to codes with no
  // row behind them.
  if (options.contractors < 0 || options.goods < 0 || options.invoices < 0 || options.warehouse_docs < 0)
    throw std::invalid_argument("counts cannot be negative");
  // ItemCount draws between these bounds, so every document gets at least one line.
  if (options.items_min < 1 || options.items_max < options.items_min)
    throw std::invalid_argument("items per document: need 1 <= min <= max");
  if (options.months < 0) throw std::invalid_argument("months cannot be negative");
}

}  // namespace

// Drops the time of day by flooring, then adds a fixed offset, which YearOf subtracts again; a
// date of 0.75 gives 36161.
int FppDayNumber(TDateTime date) { return static_cast<int>(std::floor(date)) + 36161; }

DatasetSummary GenerateDataset(const DatasetOptions& options, const std::string& path) {
  Validate(options);
  DatasetOptions resolved = options;
  // A zero reference date means today.
  if (resolved.reference_date == 0) resolved.reference_date = Today();
  SqliteDatabase db(path);
  // SQLite's journal and syncs are switched off, which speeds up writing, but a crash during the
  // run may leave the file corrupt.
  db.Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  db.Execute(std::string(FppcsSchemaSql()));
  // All rows go in one transaction, committed only after Run returns. The Generator is built after
  // the schema, so the tables its insert statements name already exist.
  db.Execute("BEGIN");
  DatasetSummary summary = Generator(resolved, db).Run();
  db.Execute("COMMIT");
  return summary;
}

}  // namespace zv::dataset
