/*
 * Translates one parsed T-SQL SELECT into a single SQLite query string, along with the result
 * columns' SQL Server types and the session values the query reads. A Translator walks the
 * statement once. FROM and JOIN tables are registered as sources with aliases t0, t1 and so on,
 * then ON, WHERE, GROUP BY, the select list, HAVING, ORDER BY and TOP are translated in that order
 * and joined together. Every expression becomes a Typed value holding its SQL text and type, and
 * that type decides the conversions, the collations and the zv_ helper functions wrapped around
 * operators. State gathered along the way (sources, bare columns, aggregate flags, globals) lives
 * in the Translator, so each statement needs a fresh one.
 */
#include "tools/sqlserver-standin/sql_translator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>

#include "platform/text.h"
#include "tools/sqlserver-standin/shared_lower_bound.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/sql_lexer.h"
#include "tools/sqlserver-standin/sqlite_functions.h"

namespace zv::standin::sql {
namespace {

// ASCII upper-casing; the cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Double-quoted SQLite identifier with embedded quotes doubled, so a"b becomes "a""b".
std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Single-quoted SQLite literal with embedded quotes doubled, so O'Neil becomes 'O''Neil'.
std::string StringLiteral(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Appended to text operands wherever SQLite compares, sorts, groups or de-duplicates them.
const std::string kCollate = std::string(" COLLATE ") + kCollationName;

// A translated expression with its SQL Server type.
struct Typed {
  std::string sql;
  ColumnType type;
  // null_literal marks a bare NULL, or a result built only from NULLs, whose type is a placeholder
  // int; boolean marks conditions, which only Condition accepts.
  bool null_literal = false;
  bool boolean = false;

  // All three predicates are false for a null literal, so a NULL alone never triggers a text
  // conversion or a type error.
  bool Text() const { return !null_literal && IsText(type.type); }
  bool DateTime() const { return !null_literal && type.type == SqlType::kDateTime; }
  bool Numeric() const { return !null_literal && !IsText(type.type) && type.type != SqlType::kDateTime; }
};

// One table in the FROM clause: qualifiers are compared with match_name case-insensitively, and
// sql_alias is the generated t<index> name used in the emitted SQL.
struct Source {
  const CatalogTable* table;
  std::string match_name;  // the alias, or the table name when there is none
  std::string sql_alias;
};

// A column reference seen outside any aggregate, kept per select item so CheckGrouping can require
// it to be grouped.
struct BareColumn {
  std::string sql;
  std::string display;  // TABLE.COLUMN, for error messages
};

// The type given to conditions, counts and untyped NULLs.
ColumnType Int() { return {SqlType::kInt, 0}; }

// Holds the catalog and the parameter list by reference, so both must outlive the call to Run.
class Translator {
 public:
  Translator(const Catalog& catalog, const std::vector<ParameterInfo>& parameters)
      : catalog_(catalog), parameters_(parameters) {}

  // Each join's table is added just before its ON condition is translated, so an ON condition can
  // only refer to sources already added.
  Translation Run(const SelectStatement& s) {
    Translation out;
    if (s.from) AddSource(*s.from);
    std::string from;
    if (s.from) {
      from = " FROM " + Quote(sources_[0].table->name) + " AS " + sources_[0].sql_alias;
      for (const auto& join : s.joins) {
        AddSource(join.table);
        static const char* const kJoin[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
        // kJoin is indexed by the join kind's integer value, so its entries follow that
        // enumeration's order.
        from += kJoin[static_cast<int>(join.kind)] + Quote(sources_.back().table->name) + " AS " +
                sources_.back().sql_alias;
        if (join.on) from += " ON " + Condition(*join.on).sql;
      }
    }
    std::string where;
    if (s.where) {
      where = " WHERE " + Condition(*s.where).sql + ImpliedLowerBounds(*s.where);
      // The select list has not touched aggregate_seen_ yet, so it reflects aggregates found in ON
      // or WHERE.
      if (aggregate_seen_) {
        throw SqlError(147,
                       "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in "
                       "a HAVING clause or a select list, and the column being aggregated is an outer reference.",
                       15);
      }
    }
    std::vector<std::string> group_sql;
    std::string group;
    for (const auto& g : s.group_by) {
      // group_sql keeps the translated text without the collation, so CheckGrouping can compare
      // select items with it by exact string.
      const Typed t = Value(*g);
      group_sql.push_back(t.sql);
      group += (group.empty() ? " GROUP BY " : ", ") + t.sql + (t.Text() ? kCollate : "");
    }

    // Select list, with * expanded.
    std::vector<Typed> items;
    std::vector<std::string> aliases;
    const bool grouped = !s.group_by.empty();
    bool any_aggregate = false;
    std::vector<std::vector<BareColumn>> bare_per_item;
    for (const auto& item : s.items) {
      if (!item.expr) {
        ExpandStar(item.star_table, items, out.columns, aliases, bare_per_item);
        continue;
      }
      // Reset for each item so that bare_per_item and any_aggregate describe this item alone.
      bare_columns_.clear();
      aggregate_seen_ = false;
      Typed t = Value(*item.expr);
      any_aggregate = any_aggregate || aggregate_seen_;
      std::string name = item.alias;
      // An unaliased column keeps its catalog spelling as the result name, which Column left in
      // column_name_; other unaliased expressions get an empty name.
      if (name.empty() && item.expr->kind == ExprKind::kColumn) name = column_name_;
      // A bare NULL is reported to the client as an int column.
      out.columns.push_back({name, t.null_literal ? Int() : t.type});
      aliases.push_back(item.alias);
      items.push_back(std::move(t));
      // Resizing first keeps bare_per_item parallel to items, which ExpandStar may have grown by
      // several entries.
      bare_per_item.resize(items.size());
      bare_per_item.back() = bare_columns_;
    }
    // An aggregate forces the check even without GROUP BY, so SELECT A, COUNT(*) FROM T fails with
    // 8120 for A because group_sql is empty.
    if (grouped || any_aggregate) CheckGrouping(items, bare_per_item, group_sql);

    std::string having;
    // HAVING is translated after the select list, so aggregates here are neither rejected nor
    // counted toward any_aggregate.
    if (s.having) having = " HAVING " + Condition(*s.having).sql;

    std::string order;
    for (const auto& o : s.order_by) {
      const Typed t = OrderTerm(*o.expr, items, aliases);
      // Under DISTINCT an ORDER BY term must translate to exactly the SQL of some select item; a
      // position or an alias always does, because OrderTerm returns that item.
      if (s.distinct && std::none_of(items.begin(), items.end(), [&](const Typed& i) { return i.sql == t.sql; })) {
        throw SqlError(145, "ORDER BY items must appear in the select list if SELECT DISTINCT is specified.", 15);
      }
      order +=
          (order.empty() ? " ORDER BY " : ", ") + t.sql + (t.Text() ? kCollate : "") + (o.descending ? " DESC" : "");
    }

    std::string limit;
    if (s.top) {
      const Typed t = Value(*s.top);
      // TOP (@P1) passes when the parameter is declared with an integer type; a NULL literal or a
      // decimal literal, which is typed float, fails.
      if (!IsInteger(t.type.type) || t.null_literal) {
        throw SqlError(
            1060, "The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer.", 15);
      }
      limit = " LIMIT " + t.sql;
    }

    std::string select = s.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t k = 0; k < items.size(); ++k) {
      // Text items under DISTINCT carry the collation, so duplicates are judged under that
      // collation.
      select += (k ? ", " : "") + items[k].sql + (s.distinct && items[k].Text() ? kCollate : "");
    }
    out.sql = select + from + where + group + having + order + limit;
    // globals_ is moved out, so one Translator yields one Translation.
    out.globals = std::move(globals_);
    return out;
  }

 private:
  void AddSource(const TableRef& ref) {
    // Only the dbo schema, or no schema, is accepted; a database prefix is kept for the message
    // but is not checked.
    const CatalogTable* table = catalog_.Find(ref.name);
    const bool schema_ok = ref.schema.empty() || EqualsIgnoreCase(ref.schema, "dbo");
    if (!table || !schema_ok) {
      std::string written = ref.name;
      if (!ref.schema.empty()) written = ref.schema + "." + written;
      if (!ref.database.empty()) written = ref.database + "." + written;
      throw SqlError(208, "Invalid object name '" + written + "'.");
    }
    // Exposed names compare case-insensitively, so FROM T JOIN t fails with 1013 while FROM T JOIN
    // T AS U passes.
    const std::string match = ref.alias.empty() ? ref.name : ref.alias;
    for (const auto& s : sources_) {
      if (EqualsIgnoreCase(s.match_name, match)) {
        throw SqlError(1013, "The objects \"" + s.match_name + "\" and \"" + match +
                                 "\" in the FROM clause have the same exposed names. Use correlation names to "
                                 "distinguish them.");
      }
    }
    // The alias number is the source's index, so the first table is t0 and the second is t1.
    sources_.push_back({table, match, "t" + std::to_string(sources_.size())});
  }

  void ExpandStar(const std::string& table, std::vector<Typed>& items, std::vector<tds::ResultColumn>& columns,
                  std::vector<std::string>& aliases, std::vector<std::vector<BareColumn>>& bare) {
    if (sources_.empty()) throw SqlError(263, "Must specify table to select from.");
    bool found = false;
    for (const auto& s : sources_) {
      // An empty table name means a plain * and expands every source in FROM order; T.* expands
      // only the source whose exposed name is T.
      if (!table.empty() && !EqualsIgnoreCase(s.match_name, table)) continue;
      found = true;
      for (const auto& c : s.table->columns) {
        items.push_back({s.sql_alias + "." + Quote(c.name), c.type});
        columns.push_back({c.name, c.type});
        aliases.emplace_back();
        // Each expanded column is its own bare column, so SELECT * with GROUP BY requires every
        // column to be grouped.
        bare.push_back({{items.back().sql, s.table->name + "." + c.name}});
      }
    }
    if (!found) throw SqlError(4104, "The multi-part identifier \"" + table + "\" could not be bound.");
  }

  // A select item outside the aggregates must be a grouped expression.
  void CheckGrouping(const std::vector<Typed>& items, const std::vector<std::vector<BareColumn>>& bare,
                     const std::vector<std::string>& group_sql) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      // An item equal to a whole GROUP BY expression passes; otherwise every column it uses
      // outside aggregates must be grouped, so GROUP BY A accepts A + 1 and SUM(B) but rejects B.
      if (std::find(group_sql.begin(), group_sql.end(), items[k].sql) != group_sql.end()) continue;
      for (const auto& b : bare[k]) {
        if (std::find(group_sql.begin(), group_sql.end(), b.sql) != group_sql.end()) continue;
        throw SqlError(8120, "Column '" + b.display +
                                 "' is invalid in the select list because it is not contained in "
                                 "either an aggregate function or the GROUP BY clause.");
      }
    }
  }

  Typed OrderTerm(const Expr& e, const std::vector<Typed>& items, const std::vector<std::string>& aliases) {
    if (e.kind == ExprKind::kInteger) {
      long long position = 0;
      // from_chars leaves position at 0 on failure, and any value outside 1 to the item count,
      // such as ORDER BY 0, or ORDER BY 3 with two items, raises 108.
      std::from_chars(e.text.data(), e.text.data() + e.text.size(), position);
      if (position < 1 || position > static_cast<long long>(items.size())) {
        throw SqlError(
            108,
            "The ORDER BY position number " + e.text + " is out of range of the number of items in the select list.",
            15);
      }
      // Returns the select item's Typed value, so ordering by a position or an alias reuses that
      // item's SQL.
      return items[static_cast<std::size_t>(position - 1)];
    }
    // Only an unqualified name can be a select alias, and a match wins over a table column of the
    // same name.
    if (e.kind == ExprKind::kColumn && e.qualifier.empty()) {
      for (std::size_t k = 0; k < aliases.size(); ++k) {
        if (!aliases[k].empty() && EqualsIgnoreCase(aliases[k], e.text)) return items[k];
      }
    }
    return Value(e);
  }

  // SQLite plans an OR of ranges on one key ("E_ID > @P1 OR (E_ID = @P2 AND
  // E_LP > @P3)") as a union of index searches whose rows it sorts whole,
  // however few of them the TOP keeps; SQL Server seeks the merged ranges in
  // key order. The lower bound every branch implies, stated beside the OR,
  // lets SQLite search the key in order too, so that a page of a keyset costs
  // its own rows, not the rest of the table. The bound is the least one that
  // is not NULL (a branch with a NULL bound matches nothing); for integer
  // keys only, whose order needs no collation.
  std::string ImpliedLowerBounds(const Expr& where) {
    std::string out;
    // Handles each column that SharedLowerBounds reports, which comes with one bound expression
    // per OR branch.
    for (const SharedLowerBound& shared : SharedLowerBounds(where)) {
      const Typed column = Value(*shared.column);
      bool integers = IsInteger(column.type.type);
      std::string least;
      for (const Expr* bound : shared.bounds) {
        const Typed t = Value(*bound);
        integers = integers && IsInteger(t.type.type);
        // A NULL bound becomes the largest 64-bit integer so that min skips it: with @P1 = 10 and
        // @P2 NULL, min(10, 9223372036854775807) gives E_ID >= 10.
        least += (least.empty() ? "" : ", ") + ("coalesce(" + t.sql + ", 9223372036854775807)");
      }
      // The bound is emitted only when the column and every bound have integer types; otherwise
      // nothing is added for that column.
      if (integers) out += " AND (" + column.sql + " >= min(" + least + "))";
    }
    return out;
  }

  Typed Condition(const Expr& e) {
    Typed t = Translate(e);
    // Condition and Value split what Translate returns: comparisons, AND, OR, NOT, IN, BETWEEN, IS
    // NULL and LIKE are boolean, and everything else is a value.
    if (!t.boolean) {
      throw SqlError(4145, "An expression of non-boolean type specified in a context where a condition is expected.",
                     15);
    }
    return t;
  }

  Typed Value(const Expr& e) {
    Typed t = Translate(e);
    if (t.boolean) {
      // A comparison used as a value is reported as a syntax error near its operator.
      throw SyntaxErrorNear(e.kind == ExprKind::kCompare ? e.text : "boolean expression");
    }
    return t;
  }

  Typed Translate(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kInteger: return IntegerLiteral(e.text);
      case ExprKind::kDecimal: return {e.text, {SqlType::kFloat, 0}};
      case ExprKind::kString: {
        // The literal's length is the CharCount of its text, with a minimum of 1, so '' types as
        // varchar(1).
        const int length = std::max<int>(1, static_cast<int>(zv::text::CharCount(e.text)));
        return {StringLiteral(e.text), {e.national ? SqlType::kNVarChar : SqlType::kVarChar, length}};
      }
      case ExprKind::kNull: return {"NULL", Int(), true};
      case ExprKind::kColumn: return Column(e);
      case ExprKind::kVariable: return Variable(e.text);
      case ExprKind::kGlobal: return Global(e.text);
      case ExprKind::kUnary: return UnaryOp(e);
      case ExprKind::kBinary: return BinaryOp(e);
      // Both sides must be values, and Compare then applies the text conversions.
      case ExprKind::kCompare: return Compare(e.text, Value(*e.args[0]), Value(*e.args[1]));
      case ExprKind::kAnd:
      case ExprKind::kOr: {
        const Typed a = Condition(*e.args[0]), b = Condition(*e.args[1]);
        return Boolean("(" + a.sql + (e.kind == ExprKind::kAnd ? " AND " : " OR ") + b.sql + ")");
      }
      case ExprKind::kNot: return Boolean("(NOT " + Condition(*e.args[0]).sql + ")");
      case ExprKind::kIn: return In(e);
      case ExprKind::kBetween: return Between(e);
      case ExprKind::kIsNull: return Boolean("(" + Value(*e.args[0]).sql + (e.negated ? " IS NOT NULL)" : " IS NULL)"));
      case ExprKind::kLike: {
        const Typed a = Value(*e.args[0]), b = Value(*e.args[1]);
        // LIKE goes through zv_like, and NOT LIKE wraps that call in NOT.
        return Boolean(std::string(e.negated ? "(NOT " : "(") + "zv_like(" + a.sql + ", " + b.sql + "))");
      }
      case ExprKind::kFunction: return Function(e);
      case ExprKind::kCast: return Cast(Value(*e.args[0]), e.cast_type);
    }
    // Reached for any expression kind the switch does not return for.
    throw NotSupported("this expression");
  }

  static Typed Boolean(std::string sql) {
    Typed t{std::move(sql), Int()};
    t.boolean = true;
    return t;
  }

  static Typed IntegerLiteral(const std::string& digits) {
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits beyond the 64-bit range become a float literal, so 9999999999999999999 turns into
    // 9999999999999999999.0; values above 2147483647 are bigint, and the rest are int.
    if (ec != std::errc()) return {digits + ".0", {SqlType::kFloat, 0}};
    if (value > std::numeric_limits<std::int32_t>::max()) return {digits, {SqlType::kBigInt, 0}};
    return {digits, Int()};
  }

  Typed Column(const Expr& e) {
    const Source* owner = nullptr;
    const CatalogColumn* column = nullptr;
    if (!e.qualifier.empty()) {
      for (const auto& s : sources_) {
        // AddSource rejects duplicate exposed names, so at most one source matches the qualifier.
        if (EqualsIgnoreCase(s.match_name, e.qualifier)) owner = &s;
      }
      if (!owner) {
        throw SqlError(4104, "The multi-part identifier \"" + e.qualifier + "." + e.text + "\" could not be bound.");
      }
      // When the qualifier is found but the column is not, the code falls through to error 207.
      column = owner->table->Find(e.text);
    } else {
      for (const auto& s : sources_) {
        const CatalogColumn* c = s.table->Find(e.text);
        if (!c) continue;
        // A second source that has the column raises 209.
        if (column) throw SqlError(209, "Ambiguous column name '" + e.text + "'.");
        owner = &s;
        column = c;
      }
    }
    if (!column) throw SqlError(207, "Invalid column name '" + e.text + "'.");
    // Records the catalog spelling for the select list's default column name.
    column_name_ = column->name;
    Typed t{owner->sql_alias + "." + Quote(column->name), column->type};
    // Columns inside an aggregate's argument are not bare, because Aggregate raises
    // aggregate_depth_ while translating that argument.
    if (aggregate_depth_ == 0) bare_columns_.push_back({t.sql, owner->table->name + "." + column->name});
    return t;
  }

  Typed Variable(const std::string& name) {
    for (const auto& p : parameters_) {
      // Matching is case-insensitive, and the SQL uses the declared spelling of the name.
      if (EqualsIgnoreCase(p.name, name)) return {p.name, p.type};
    }
    throw SqlError(137, "Must declare the scalar variable \"" + name + "\".", 15, 2);
  }

  Typed Global(const std::string& written) {
    // Drops the leading @@ and upper-cases the rest, so @@version looks up VERSION.
    const std::string name = Upper(written.substr(2));
    const auto type = GlobalType(name);
    if (!type) throw SqlError(137, "Must declare the scalar variable \"" + written + "\".", 15, 2);
    return SessionValue(name, *type);
  }

  Typed SessionValue(const std::string& name, ColumnType type) {
    // Each session value is listed once, in first-use order, in the Translation's globals.
    if (std::find(globals_.begin(), globals_.end(), name) == globals_.end()) globals_.push_back(name);
    return {kGlobalPrefix + name, type};
  }

  Typed UnaryOp(const Expr& e) {
    Typed a = Value(*e.args[0]);
    // Unary minus rejects text operands, and ~ also requires an integer type.
    if (a.Text() || (e.text == "~" && !IsInteger(a.type.type))) {
      throw SqlError(8117, "Operand data type " + TypeName(a.type) + " is invalid for " +
                               (e.text == "~" ? "~" : "minus") + " operator.");
    }
    // Unary plus returns the operand untouched.
    if (e.text == "+") return a;
    a.sql = "(" + e.text + a.sql + ")";
    return a;
  }

  Typed BinaryOp(const Expr& e) {
    const Typed a = Value(*e.args[0]), b = Value(*e.args[1]);
    const std::string& op = e.text;
    // A NULL side takes the other side's type, so NULL + 1 is int.
    ColumnType type = a.null_literal ? b.type : b.null_literal ? a.type : Dominant(a.type, b.type);
    if (a.Text() && b.Text()) {
      if (op != "+") {
        static const std::map<std::string, std::string> kNames = {
            {"-", "subtract"},    {"*", "multiply"},   {"/", "divide"},     {"%", "modulo"},
            {"&", "boolean AND"}, {"|", "boolean OR"}, {"^", "boolean XOR"}};
        throw SqlError(402, "The data types " + TypeName(a.type) + " and " + TypeName(b.type) +
                                " are incompatible in the " + kNames.at(op) + " operator.");
      }
      // Two texts are concatenated with ||, with their lengths summed and capped at the type's
      // maximum, so varchar(10) + varchar(20) is varchar(30).
      type.length = std::min(a.type.length + b.type.length, IsNational(type.type) ? kMaxNVarChar : kMaxVarChar);
      return {"(" + a.sql + " || " + b.sql + ")", type};
    }
    const bool null_result = a.null_literal && b.null_literal;
    // A text meeting a number is converted to the number's type, as SQL Server does.
    const std::string as = a.Text() ? ConvertText(a, type) : a.sql;
    const std::string bs = b.Text() ? ConvertText(b, type) : b.sql;
    // The check uses the operands' own types, so a text operand fails here even though it was
    // converted.
    if ((op == "&" || op == "|" || op == "^") && (!IsInteger(a.type.type) || !IsInteger(b.type.type))) {
      throw SqlError(402, "The data types " + TypeName(a.type) + " and " + TypeName(b.type) +
                              " are incompatible in the boolean operator.");
    }
    Typed t{"", type, null_result};
    if (op == "/") {
      // Division and modulo go through the functions zv_div and zv_mod rather than SQLite's
      // operators.
      t.sql = "zv_div(" + as + ", " + bs + ")";
    } else if (op == "%") {
      t.sql = "zv_mod(" + as + ", " + bs + ")";
    } else if (op == "^") {
      // XOR is built as OR minus AND: 6 ^ 3 gives 7 - 2 = 5.
      t.sql = "((" + as + " | " + bs + ") - (" + as + " & " + bs + "))";
    } else {
      t.sql = "(" + as + " " + op + " " + bs + ")";
      // Whole numbers keep to their type, as on SQL Server, where SQLite would
      // go on in 64 bits: H_DATA - 36163 overflows an int below its lowest values.
      if (IsInteger(type.type) && type.type != SqlType::kBit && (op == "+" || op == "-" || op == "*"))
        t.sql = "zv_integer(" + t.sql + ", '" + TypeName(type) + "')";
    }
    return t;
  }

  // The SQL of a text value converted to the type it is compared or combined with.
  static std::string ConvertText(const Typed& text, ColumnType to) {
    // Checked in this order: datetime, then integer types (zv_integer gets the type name), then
    // other non-text types as float; a text target leaves the text unchanged.
    if (to.type == SqlType::kDateTime) return "zv_datetime(" + text.sql + ")";
    if (IsInteger(to.type)) return "zv_integer(" + text.sql + ", '" + TypeName(to) + "')";
    if (!IsText(to.type)) return "zv_float(" + text.sql + ")";
    return text.sql;
  }

  // Brings both sides of a comparison to one type; texts compare with the collation.
  static std::pair<std::string, std::string> Comparable(const Typed& a, const Typed& b) {
    // One explicit COLLATE is enough, since SQLite applies an explicit collation from either
    // operand.
    if (a.Text() && b.Text()) return {a.sql + kCollate, b.sql};
    // A text compared with a NULL literal stays as it is.
    if (a.Text() && !b.null_literal) return {ConvertText(a, b.type), b.sql};
    if (b.Text() && !a.null_literal) return {a.sql, ConvertText(b, a.type)};
    return {a.sql, b.sql};
  }

  static Typed Compare(const std::string& op, const Typed& a, const Typed& b) {
    const auto [as, bs] = Comparable(a, b);
    return Boolean("(" + as + " " + op + " " + bs + ")");
  }

  Typed In(const Expr& e) {
    const Typed left = Value(*e.args[0]);
    std::string list;
    bool text_list = false;
    for (std::size_t k = 1; k < e.args.size(); ++k) {
      const Typed item = Value(*e.args[k]);
      text_list = text_list || item.Text();
      // An item is converted to the left operand's type when the left side is neither NULL nor
      // text and the item is text.
      const std::string sql =
          !left.Text() && item.Text() && !left.null_literal ? ConvertText(item, left.type) : item.sql;
      list += (k > 1 ? ", " : "") + sql;
    }
    std::string lhs = left.sql;
    // A text left operand takes the collation for the membership test.
    if (left.Text()) lhs += kCollate;
    return Boolean("(" + lhs + (e.negated ? " NOT IN (" : " IN (") + list + "))");
  }

  Typed Between(const Expr& e) {
    const Typed v = Value(*e.args[0]), low = Value(*e.args[1]), high = Value(*e.args[2]);
    // BETWEEN is expanded into two comparisons so that each bound gets Compare's conversions; the
    // tested expression's SQL appears twice.
    const Typed lower = Compare(">=", v, low), upper = Compare("<=", v, high);
    const std::string both = "(" + lower.sql + " AND " + upper.sql + ")";
    return Boolean(e.negated ? "(NOT " + both + ")" : both);
  }

  [[noreturn]] static void WrongArgumentCount(const std::string& name, std::size_t count) {
    throw SqlError(174, "The " + Upper(name) + " function requires " + std::to_string(count) + " argument(s).", 15);
  }

  Typed Aggregate(const Expr& e, const std::string& name) {
    // Nesting is refused: aggregate_depth_ is non-zero only while an aggregate's argument is being
    // translated.
    if (aggregate_depth_ > 0) {
      throw SqlError(130,
                     "Cannot perform an aggregate function on an expression containing an aggregate or a subquery.");
    }
    aggregate_seen_ = true;
    // Only COUNT takes *, and it returns int without translating any column.
    if (e.star) {
      if (name != "COUNT") throw SyntaxErrorNear("*");
      return {"count(*)", Int()};
    }
    if (e.args.size() != 1) WrongArgumentCount(name, 1);
    ++aggregate_depth_;
    const Typed a = Value(*e.args[0]);
    --aggregate_depth_;
    const std::string distinct = e.distinct ? "DISTINCT " : "";
    // A text argument carries the collation, so MIN, MAX and COUNT(DISTINCT) order and compare
    // text under it.
    const std::string arg = distinct + a.sql + (a.Text() ? kCollate : "");
    if (name == "COUNT") return {"count(" + arg + ")", Int()};
    // MIN and MAX keep the argument's type, including its null literal flag.
    if (name == "MIN" || name == "MAX") return {(name == "MIN" ? "min(" : "max(") + arg + ")", a.type, a.null_literal};
    if (a.Text() || a.DateTime()) {
      throw SqlError(8117, "Operand data type " + TypeName(a.type) + " is invalid for " + Upper(name) + " operator.");
    }
    ColumnType type = a.type;
    // Sums and averages of tinyint, smallint and bit are typed int.
    if (type.type == SqlType::kTinyInt || type.type == SqlType::kSmallInt || type.type == SqlType::kBit) type = Int();
    if (name == "SUM") return {"sum(" + arg + ")", type};
    // Integer averages are cast back to INTEGER, so the average of 1 and 2 is 1 rather than
    // SQLite's 1.5.
    if (IsInteger(type.type)) return {"CAST(avg(" + arg + ") AS INTEGER)", type};
    return {"avg(" + arg + ")", type};
  }

  Typed Function(const Expr& e) {
    const std::string name = Upper(e.text);
    if (name == "COUNT" || name == "MIN" || name == "MAX" || name == "SUM" || name == "AVG") return Aggregate(e, name);
    // clang-format off
    static const char* const kKnownUnsupported[] = {
        "DATEADD", "DATEDIFF", "DATEPART", "DATENAME", "EOMONTH", "CHARINDEX", "PATINDEX", "REPLACE", "STUFF",
        "LEFT", "RIGHT", "REPLICATE", "REVERSE", "STR", "CONCAT", "IIF", "CHOOSE", "NULLIF", "FLOOR", "CEILING",
        "POWER", "SQRT", "SIGN", "STDEV", "VAR", "COUNT_BIG", "ROW_NUMBER", "RANK", "NEWID", "OBJECT_ID",
        "TRY_CAST", "TRY_CONVERT", "FORMAT", "TRIM", "SYSDATETIME", "GETUTCDATE", "CURRENT_TIMESTAMP"};
    // clang-format on
    auto args = [&](std::size_t count) {
      // Non-aggregate functions take neither * nor DISTINCT, and they need exactly count
      // arguments.
      if (e.star || e.distinct) throw SyntaxErrorNear(e.star ? "*" : "DISTINCT");
      if (e.args.size() != count) WrongArgumentCount(name, count);
      std::vector<Typed> out;
      for (const auto& a : e.args) out.push_back(Value(*a));
      return out;
    };
    if (name == "YEAR" || name == "MONTH" || name == "DAY") {
      const auto a = args(1);
      // Integer, float and non-numeric arguments are accepted; any other numeric type raises 8116.
      if (a[0].Numeric() && !IsInteger(a[0].type.type) && a[0].type.type != SqlType::kFloat) {
        throw SqlError(8116, "Argument data type " + TypeName(a[0].type) + " is invalid for argument 1 of " +
                                 Upper(name) + " function.");
      }
      std::string fn = name;
      // YEAR becomes zv_year, and MONTH and DAY map the same way.
      for (char& c : fn) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return {"zv_" + fn + "(" + a[0].sql + ")", Int()};
    }
    if (name == "ISNULL") {
      const auto a = args(2);
      // The result type follows the first argument unless that argument is a NULL literal.
      return {"ifnull(" + a[0].sql + ", " + a[1].sql + ")", a[0].null_literal ? a[1].type : a[0].type,
              a[0].null_literal && a[1].null_literal};
    }
    if (name == "COALESCE") {
      if (e.args.size() < 2) throw SqlError(189, "The coalesce function requires 2 to 254 arguments.", 15);
      const auto a = args(e.args.size());
      // The result starts as a NULL literal; each non-NULL argument folds its type in with
      // Dominant, and the result stays a NULL literal only if every argument is one.
      Typed t{"coalesce(", a[0].type, true};
      for (std::size_t k = 0; k < a.size(); ++k) {
        t.sql += (k ? ", " : "") + a[k].sql;
        if (!a[k].null_literal) t.type = t.null_literal ? a[k].type : Dominant(t.type, a[k].type);
        t.null_literal = t.null_literal && a[k].null_literal;
      }
      t.sql += ")";
      return t;
    }
    if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM") {
      const auto a = args(1);
      // A non-text argument gives a result typed varchar(30).
      ColumnType type = a[0].Text() ? a[0].type : ColumnType{SqlType::kVarChar, 30};
      if (name == "UPPER") return {"zv_upper(" + a[0].sql + ")", type};
      if (name == "LOWER") return {"zv_lower(" + a[0].sql + ")", type};
      // LTRIM and RTRIM remove only spaces, which are passed as SQLite's second argument.
      return {std::string(name == "LTRIM" ? "ltrim(" : "rtrim(") + a[0].sql + ", ' ')", type};
    }
    if (name == "LEN") return {"zv_len(" + args(1)[0].sql + ")", Int()};
    if (name == "SUBSTRING") {
      const auto a = args(3);
      return {"substr(" + a[0].sql + ", " + a[1].sql + ", " + a[2].sql + ")",
              a[0].Text() ? a[0].type : ColumnType{SqlType::kVarChar, 30}};
    }
    if (name == "ABS") {
      const auto a = args(1);
      return {"abs(" + a[0].sql + ")", a[0].type, a[0].null_literal};
    }
    if (name == "ROUND") {
      const auto a = args(2);
      return {"round(" + a[0].sql + ", " + a[1].sql + ")", a[0].type, a[0].null_literal};
    }
    if (name == "GETDATE") {
      // args(0) is called only for its checks.
      args(0);
      return {"zv_getdate()", {SqlType::kDateTime, 0}};
    }
    if (name == "DB_NAME") {
      args(0);
      return SessionValue("DB_NAME", {SqlType::kNVarChar, 128});
    }
    if (name == "USER_NAME" || name == "SUSER_SNAME" || name == "SUSER_NAME" || name == "CURRENT_USER") {
      args(0);
      // All four user functions read the same session value.
      return SessionValue("USER_NAME", {SqlType::kNVarChar, 128});
    }
    // Functions listed as known but unsupported raise NotSupported, and any other name raises 195.
    if (std::any_of(std::begin(kKnownUnsupported), std::end(kKnownUnsupported),
                    [&](const char* k) { return name == k; })) {
      throw NotSupported("the function " + name);
    }
    throw SqlError(195, "'" + e.text + "' is not a recognized built-in function name.", 15, 10);
  }

  static Typed Cast(const Typed& v, ColumnType to) {
    // A NULL cast keeps its null flag but takes the target type.
    if (v.null_literal) return {"NULL", to, true};
    // Targets are tried in this order: datetime, integer types, money, other non-text types, then
    // text.
    if (to.type == SqlType::kDateTime) return {"zv_datetime(" + v.sql + ")", to};
    if (IsInteger(to.type)) return {"zv_integer(" + v.sql + ", '" + TypeName(to) + "')", to};
    // Money is computed as a float rounded to 4 decimal places.
    if (to.type == SqlType::kMoney) return {"round(zv_float(" + v.sql + "), 4)", to};
    if (!IsText(to.type)) return {"zv_float(" + v.sql + ")", to};
    if (v.DateTime()) throw NotSupported("converting datetime to text");
    // Text targets pass the declared length to zv_text.
    return {"zv_text(" + v.sql + ", " + std::to_string(to.length) + ")", to};
  }

  const Catalog& catalog_;
  const std::vector<ParameterInfo>& parameters_;
  // Kept in FROM order; a source's index fixes its t<index> alias.
  std::vector<Source> sources_;
  std::vector<std::string> globals_;
  // Bare columns of the select item being translated; Column appends here only at aggregate depth
  // 0.
  std::vector<BareColumn> bare_columns_;
  // The name of the column most recently resolved by Column.
  std::string column_name_;
  int aggregate_depth_ = 0;
  // Set by Aggregate; Run reads it after WHERE and after each select item.
  bool aggregate_seen_ = false;
};

}  // namespace

// Types of the @@ globals this server answers, keyed by the upper-case name without the @@; any
// other name gives nullopt, which Global turns into error 137.
std::optional<ColumnType> GlobalType(const std::string& name) {
  static const std::map<std::string, ColumnType> kGlobals = {
      // clang-format off
      {"VERSION", {SqlType::kNVarChar, 300}},    {"SERVERNAME", {SqlType::kNVarChar, 128}},
      {"SERVICENAME", {SqlType::kNVarChar, 128}}, {"LANGUAGE", {SqlType::kNVarChar, 128}},
      {"SPID", {SqlType::kSmallInt, 0}},         {"LANGID", {SqlType::kSmallInt, 0}},
      {"TRANCOUNT", {SqlType::kInt, 0}},         {"ROWCOUNT", {SqlType::kInt, 0}},
      {"ERROR", {SqlType::kInt, 0}},             {"TEXTSIZE", {SqlType::kInt, 0}},
      {"LOCK_TIMEOUT", {SqlType::kInt, 0}},      {"OPTIONS", {SqlType::kInt, 0}},
      {"NESTLEVEL", {SqlType::kInt, 0}},         {"MICROSOFTVERSION", {SqlType::kInt, 0}},
      {"MAX_PRECISION", {SqlType::kTinyInt, 0}}, {"DATEFIRST", {SqlType::kTinyInt, 0}},
      // clang-format on
  };
  const auto it = kGlobals.find(name);
  if (it == kGlobals.end()) return std::nullopt;
  return it->second;
}

Translation TranslateSelect(const SelectStatement& select, const Catalog& catalog,
                            const std::vector<ParameterInfo>& parameters) {
  // Uses a fresh Translator for each statement, because its sources, globals and flags accumulate
  // during Run.
  return Translator(catalog, parameters).Run(select);
}

}  // namespace zv::standin::sql
