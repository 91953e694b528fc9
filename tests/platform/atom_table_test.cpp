/*
 * Checks the atom table. Every Add hands out a fresh nonzero atom, even for repeated text. Name
 * finds only live atoms. A full table refuses with atom 0 until a Delete frees room.
 */
#include "platform/atom_table.h"

#include <set>

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(AtomTableTest, EachTextGetsItsOwnNonzeroAtomUntilDeleted) {
  AtomTable table;
  Atom first = table.Add("Zażółć");
  // The same text again still gets a second atom, because texts are not shared between atoms.
  Atom second = table.Add("Zażółć");
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(table.Name(first), "Zażółć");
  table.Delete(first);
  EXPECT_EQ(table.Name(first), std::nullopt);
  EXPECT_EQ(table.Name(second), "Zażółć");
  EXPECT_EQ(table.Name(0), std::nullopt);
  table.Delete(first);  // twice is harmless
  EXPECT_EQ(table.Size(), 1U);
}

TEST(AtomTableTest, DeletedNumberIsNotHandedOutAgainAtOnce) {
  AtomTable table;
  Atom first = table.Add("a");
  table.Delete(first);
  EXPECT_NE(table.Add("b"), first);
}

TEST(AtomTableTest, FullTableGivesNoAtomUntilOneIsDeleted) {
  AtomTable table;
  std::set<Atom> atoms;
  // Fills the table to exactly kDefaultCapacity, and the set size afterwards confirms that every
  // atom was distinct.
  for (std::size_t i = 0; i < AtomTable::kDefaultCapacity; ++i) {
    Atom atom = table.Add("t");
    ASSERT_NE(atom, 0) << i;
    atoms.insert(atom);
  }
  EXPECT_EQ(atoms.size(), AtomTable::kDefaultCapacity);
  EXPECT_EQ(table.Add("one too many"), 0);
  table.Delete(*atoms.begin());
  Atom again = table.Add("room again");
  EXPECT_NE(again, 0);
  EXPECT_EQ(table.Name(again), "room again");
}

}  // namespace
}  // namespace zv::platform
