// The goods record before a row fills it.
#include <gtest/gtest.h>

#include <ostream>

#include "stages/towar_writer.h"

namespace zv {
namespace {

// ResetGoods with default options must empty every text and zero every number, except the three
// ids checked here, which go to -1 rather than 0.
TEST(ResetGoods, GivesEveryValueItsDefault) {
  TTowar towar;
  towar.IDTOWARZEW = "A-1";
  towar.NAZWA = "Śruba";
  towar.CENA0 = 12.5;
  towar.IDFORMULY = 7;
  towar.MODYFIKATOR = "x";
  ResetGoods(towar, TOpcjeGImp{});
  EXPECT_EQ(towar.IDTOWARZEW, "");
  EXPECT_EQ(towar.NAZWA, "");
  EXPECT_EQ(towar.MODYFIKATOR, "");
  EXPECT_EQ(towar.CENA0, 0);
  EXPECT_EQ(towar.ILOSCDNI, 0);
  EXPECT_EQ(towar.ARC, 0);
  EXPECT_EQ(towar.IDFORMULY, -1);
  EXPECT_EQ(towar.IDFORMULYGWAR, -1);
  EXPECT_EQ(towar.IDGWARANCJI, 0);
  EXPECT_EQ(towar.IDRODZAJ, -1);
  EXPECT_EQ(towar.WSPOLCZYNNIK, 0);
  EXPECT_EQ(towar.MAXRABATPROC, 0);
}

// Ties a readable case name to its OpcjeImportu bit and, through a member pointer, the TTowar flag
// that bit should set.
struct FlagCase {
  const char* name;
  int bit;
  std::int32_t TTowar::*flag;
};

// gtest then prints each case by its name alone.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

const FlagCase kFlags[] = {{"Commercial", 15, &TTowar::HANDLOWY},
                           {"Promotional", 16, &TTowar::PROMOCYJNY},
                           {"Service", 17, &TTowar::SERWISOWY},
                           {"Production", 18, &TTowar::PRODUKCYJNY},
                           {"Product", 19, &TTowar::PRODUKT}};

class ProductFlag : public ::testing::TestWithParam<FlagCase> {};

// Each flag follows its own bit of OPCJEIMPORTU and no other.
TEST_P(ProductFlag, FollowsItsImportOptionBit) {
  const int bit = GetParam().bit;
  TOpcjeGImp options;
  TTowar towar;
  // Only this bit is set: for bit 16 the value is 65536, so only PROMOCYJNY should become 1.
  options.OpcjeImportu = 1 << bit;
  ResetGoods(towar, options);
  for (const FlagCase& flag : kFlags) EXPECT_EQ(towar.*flag.flag, flag.bit == bit ? 1 : 0) << flag.name;
  // The complement sets every other bit, so the check reverses: this flag 0, the other four 1.
  options.OpcjeImportu = ~(1 << bit);
  ResetGoods(towar, options);
  for (const FlagCase& flag : kFlags) EXPECT_EQ(towar.*flag.flag, flag.bit == bit ? 0 : 1) << flag.name;
}

// Each instance is named after its case name.
INSTANTIATE_TEST_SUITE_P(Bits, ProductFlag, ::testing::ValuesIn(kFlags),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
