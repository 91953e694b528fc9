#pragma once

#include <vector>

#include "tools/sqlserver-standin/sql_ast.h"

namespace zv::standin::sql {

// A column that every branch of an OR bounds from below: "col > e", "col >= e"
// or "col = e" (either way round), e a parameter or a whole number. The
// bounds are in branch order.
struct SharedLowerBound {
  const Expr* column;
  std::vector<const Expr*> bounds;
};

// Such columns of each OR among the conjuncts of a WHERE condition, as in the
// keyset condition of a page: "E_ID > @P1 OR (E_ID = @P2 AND E_LP > @P3)".
std::vector<SharedLowerBound> SharedLowerBounds(const Expr& where);

}  // namespace zv::standin::sql
