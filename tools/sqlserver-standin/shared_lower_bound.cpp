/*
 * For each OR among the top-level AND terms of a WHERE condition, finds the columns that every
 * branch of that OR bounds from below, with the bound each branch gives. Flatten splits AND or OR
 * chains into operands, LowerBoundOf reads one comparison, and BranchLowerBound scans the AND
 * terms of one branch. SharedByBranches takes candidates from the first branch and keeps each one
 * only if every branch yields a bound for it. The results point into the given Expr tree, so that
 * tree must outlive them.
 */
#include "tools/sqlserver-standin/shared_lower_bound.h"

#include <string_view>

#include "tools/sqlserver-standin/sql_lexer.h"

namespace zv::standin::sql {
namespace {

// The operands of a chain of `kind` (AND or OR), left to right.
void Flatten(const Expr& e, ExprKind kind, std::vector<const Expr*>& out) {
  // A node of another kind is one operand; chains of the same kind are walked recursively, so the
  // parser's left-nested (a AND b) AND c gives a, b, c in that order.
  if (e.kind != kind) return out.push_back(&e);
  for (const auto& arg : e.args) Flatten(*arg, kind, out);
}

// An unqualified column never matches a qualified one of the same name, since the empty qualifier
// differs in length from "t".
bool SameColumn(const Expr& a, const Expr& b) {
  return EqualsIgnoreCase(a.qualifier, b.qualifier) && EqualsIgnoreCase(a.text, b.text);
}

// Only parameters and whole-number literals count as bounds; decimals, strings and expressions do
// not.
bool IsBound(const Expr& e) { return e.kind == ExprKind::kVariable || e.kind == ExprKind::kInteger; }

// The bound of `column` from below that the comparison sets, if it sets one.
const Expr* LowerBoundOf(const Expr& compare, const Expr& column) {
  if (compare.kind != ExprKind::kCompare) return nullptr;
  const Expr& left = *compare.args[0];
  const Expr& right = *compare.args[1];
  const std::string_view op = compare.text;
  // Column on the left: "col > e", "col >= e" and "col = e" all bound col from below.
  if (left.kind == ExprKind::kColumn && SameColumn(left, column) && IsBound(right) &&
      (op == ">" || op == ">=" || op == "="))
    return &right;
  // The mirrored forms "e < col", "e <= col" and "e = col".
  if (right.kind == ExprKind::kColumn && SameColumn(right, column) && IsBound(left) &&
      (op == "<" || op == "<=" || op == "="))
    return &left;
  return nullptr;
}

const Expr* BranchLowerBound(const Expr& branch, const Expr& column) {
  std::vector<const Expr*> terms;
  Flatten(branch, ExprKind::kAnd, terms);
  for (const Expr* term : terms) {
    // The first AND term in the branch that bounds the column wins.
    if (const Expr* bound = LowerBoundOf(*term, column)) return bound;
  }
  return nullptr;
}

// The columns the first branch bounds, kept where every other branch bounds them too.
void SharedByBranches(const std::vector<const Expr*>& branches, std::vector<SharedLowerBound>& out) {
  std::vector<const Expr*> first_terms;
  // Never empty, because Flatten always pushes at least one operand.
  Flatten(*branches.front(), ExprKind::kAnd, first_terms);
  for (const Expr* term : first_terms) {
    if (term->kind != ExprKind::kCompare) continue;
    for (const auto& side : term->args) {
      // Candidates are only columns that this comparison of the first branch itself bounds; for
      // "E_ID > @P1 OR (E_ID = @P2 AND E_LP > @P3)" that is E_ID alone, so E_LP is never tried.
      if (side->kind != ExprKind::kColumn || !LowerBoundOf(*term, *side)) continue;
      SharedLowerBound shared{side.get(), {}};
      // The first branch is scanned again, so bounds[0] is its bound; for the example E_ID
      // collects @P1, then @P2.
      for (const Expr* branch : branches) {
        const Expr* bound = BranchLowerBound(*branch, *side);
        if (!bound) break;
        shared.bounds.push_back(bound);
      }
      // A break at a branch without a bound leaves fewer bounds than branches, which drops the
      // candidate.
      if (shared.bounds.size() == branches.size()) out.push_back(std::move(shared));
    }
  }
}

}  // namespace

std::vector<SharedLowerBound> SharedLowerBounds(const Expr& where) {
  std::vector<SharedLowerBound> out;
  std::vector<const Expr*> conjuncts;
  Flatten(where, ExprKind::kAnd, conjuncts);
  for (const Expr* conjunct : conjuncts) {
    // Conjuncts that are not ORs are skipped; a WHERE that is a single OR is its own single
    // conjunct.
    if (conjunct->kind != ExprKind::kOr) continue;
    std::vector<const Expr*> branches;
    Flatten(*conjunct, ExprKind::kOr, branches);
    SharedByBranches(branches, out);
  }
  return out;
}

}  // namespace zv::standin::sql
