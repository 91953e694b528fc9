/*
 * A recursive-descent parser over the token vector from Tokenize. It produces the Statement
 * variants of a batch, or the list of parameter declarations. Expression precedence runs Or, And,
 * Not, Predicate, Additive, Multiplicative, Unary, Primary, and each level loops to build
 * left-nested binary nodes. Statements the server will not serve are rejected by throwing
 * SqlError: writes and definitions get permission errors naming the session's database,
 * unsupported constructs get NotSupported, and malformed text gets syntax errors through Fail. The
 * index i_ never moves past the final kEnd token.
 */
#include "tools/sqlserver-standin/sql_parser.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/sql_lexer.h"

namespace zv::standin::sql {
namespace {

// A plain name matching one of these, in any case, is never taken as a bare name or alias, and
// syntax errors near it are reported as keyword errors.
constexpr std::array kReserved = {
    "ADD",    "ALL",      "ALTER",   "AND",    "ANY",     "AS",        "ASC",    "BEGIN",       "BETWEEN",  "BY",
    "CASE",   "COMMIT",   "CONVERT", "CREATE", "CROSS",   "DECLARE",   "DELETE", "DESC",        "DISTINCT", "DROP",
    "ELSE",   "END",      "EXCEPT",  "EXEC",   "EXECUTE", "EXISTS",    "FOR",    "FROM",        "FULL",     "GROUP",
    "HAVING", "IF",       "IN",      "INNER",  "INSERT",  "INTERSECT", "INTO",   "IS",          "JOIN",     "LEFT",
    "LIKE",   "MERGE",    "NOT",     "NULL",   "ON",      "OPTION",    "OR",     "ORDER",       "OUTER",    "PERCENT",
    "RIGHT",  "ROLLBACK", "SELECT",  "SET",    "THEN",    "TOP",       "TRAN",   "TRANSACTION", "TRUNCATE", "UNION",
    "UPDATE", "USE",      "VALUES",  "WHEN",   "WHERE",   "WITH",      "GRANT",  "REVOKE",      "DENY",
};

bool IsReserved(const Token& t) {
  return t.kind == TokenKind::kName &&
         std::any_of(kReserved.begin(), kReserved.end(), [&](const char* k) { return t.Is(k); });
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// SET options a client may send; their values are accepted as given.
constexpr std::array kSetOptions = {
    // clang-format off
    "ANSI_DEFAULTS", "ANSI_NULL_DFLT_OFF", "ANSI_NULL_DFLT_ON", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS",
    "ARITHABORT", "ARITHIGNORE", "CONCAT_NULL_YIELDS_NULL", "CURSOR_CLOSE_ON_COMMIT", "DATEFIRST", "DATEFORMAT",
    "DEADLOCK_PRIORITY", "FMTONLY", "IMPLICIT_TRANSACTIONS", "LANGUAGE", "LOCK_TIMEOUT", "NO_BROWSETABLE",
    "NOCOUNT", "NOEXEC", "NUMERIC_ROUNDABORT", "PARSEONLY", "QUERY_GOVERNOR_COST_LIMIT", "QUOTED_IDENTIFIER",
    "ROWCOUNT", "TEXTSIZE", "XACT_ABORT", "STATISTICS",
    // clang-format on
};

class Parser {
 public:
  // The database only fills permission-denied messages; it is a string_view, so the caller's text
  // must outlive the parser.
  Parser(std::vector<Token> tokens, std::string_view database) : t_(std::move(tokens)), database_(database) {}

  // Stray semicolons are skipped and statements need no separator: the next statement starts at
  // the first token the previous one did not use.
  std::vector<Statement> Batch() {
    std::vector<Statement> out;
    for (;;) {
      while (Peek().IsSymbol(";")) Advance();
      if (Peek().kind == TokenKind::kEnd) return out;
      out.push_back(OneStatement());
    }
  }

  // Empty text gives no parameters; OUTPUT and OUT markers are accepted and dropped, and any token
  // left after the list is a syntax error.
  std::vector<ParameterDeclaration> Declarations() {
    std::vector<ParameterDeclaration> out;
    if (Peek().kind == TokenKind::kEnd) return out;
    do {
      if (Peek().kind != TokenKind::kVariable) Fail();
      ParameterDeclaration d;
      d.name = Advance().text;
      d.type = ParameterType();
      if (Peek().Is("OUTPUT") || Peek().Is("OUT")) Advance();
      out.push_back(std::move(d));
    } while (AcceptSymbol(","));
    if (Peek().kind != TokenKind::kEnd) Fail();
    return out;
  }

 private:
  // Clamped to the last token, so lookahead past the end always reads kEnd.
  const Token& Peek(std::size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  const Token& Advance() {
    const Token& t = t_[i_];
    // Stays on the final kEnd, so Advance at the end keeps returning it.
    if (i_ + 1 < t_.size()) ++i_;
    return t;
  }
  bool Accept(std::string_view keyword) {
    if (!Peek().Is(keyword)) return false;
    Advance();
    return true;
  }
  bool AcceptSymbol(std::string_view symbol) {
    if (!Peek().IsSymbol(symbol)) return false;
    Advance();
    return true;
  }
  void Expect(std::string_view keyword) {
    if (!Accept(keyword)) Fail();
  }
  void ExpectSymbol(std::string_view symbol) {
    if (!AcceptSymbol(symbol)) Fail();
  }

  // Syntax error at the current token (or at the last one when the text ended).
  [[noreturn]] void Fail() const {
    // At the end the error names the previous token, so "SELECT a FROM" gives "Incorrect syntax
    // near the keyword 'FROM'."; an empty text names nothing.
    const Token& at = Peek().kind == TokenKind::kEnd && i_ > 0 ? t_[i_ - 1] : Peek();
    if (IsReserved(at)) throw SyntaxErrorNearKeyword(Upper(at.text));
    if (at.kind == TokenKind::kString || at.kind == TokenKind::kNationalString) throw SyntaxErrorNear(at.text);
    throw SyntaxErrorNear(at.kind == TokenKind::kEnd ? std::string() : at.text);
  }

  std::string Name() {
    const Token& t = Peek();
    // Fail never returns, so no value is needed after it.
    if (t.kind == TokenKind::kQuotedName || (t.kind == TokenKind::kName && !IsReserved(t))) return Advance().text;
    Fail();
  }

  // [database.][schema.]object
  TableRef ObjectName() {
    TableRef ref;
    ref.position = Peek().position;
    std::vector<std::string> parts{Name()};
    while (AcceptSymbol(".")) parts.push_back(Peek().IsSymbol(".") ? std::string() : Name());
    // Four or more parts, such as a server-qualified name, are a syntax error.
    if (parts.size() > 3) Fail();
    ref.name = parts.back();
    if (parts.size() >= 2) ref.schema = parts[parts.size() - 2];
    if (parts.size() == 3) ref.database = parts[0];
    return ref;
  }

  // Every branch either returns a statement or throws.
  Statement OneStatement() {
    const Token& t = Peek();
    if (t.Is("SELECT")) return Select();
    if (t.Is("SET")) return Set();
    if (t.Is("USE")) {
      Advance();
      return UseStatement{Name()};
    }
    if (t.Is("BEGIN")) {
      Advance();
      // BEGIN without TRAN or TRANSACTION would open a block, which is refused.
      if (!Accept("TRAN") && !Accept("TRANSACTION")) throw NotSupported("BEGIN ... END blocks");
      SkipTransactionName();
      return TransactionStatement{TransactionAction::kBegin, false};
    }
    if (t.Is("COMMIT") || t.Is("ROLLBACK")) return EndTransaction(false);
    if (t.Is("IF")) return IfTranCount();
    // DenyWrite and DenyDefinition never return.
    if (t.Is("INSERT") || t.Is("UPDATE") || t.Is("DELETE") || t.Is("MERGE")) DenyWrite();
    if (t.Is("CREATE") || t.Is("ALTER") || t.Is("DROP") || t.Is("TRUNCATE") || t.Is("GRANT") || t.Is("REVOKE") ||
        t.Is("DENY")) {
      DenyDefinition();
    }
    if (t.Is("EXEC") || t.Is("EXECUTE")) {
      Advance();
      // EXEC followed by "(" runs a string; any named procedure fails with 2812, as an unknown
      // procedure does.
      if (Peek().IsSymbol("(")) throw NotSupported("dynamic SQL");
      const TableRef proc = ObjectName();
      throw SqlError(2812, "Could not find stored procedure '" + proc.name + "'.");
    }
    if (t.Is("WITH")) throw NotSupported("common table expressions");
    if (t.Is("DECLARE")) throw NotSupported("variables");
    if (t.IsSymbol("(")) throw NotSupported("parenthesised queries");
    Fail();
  }

  [[noreturn]] void DenyWrite() {
    // Gives for example "The INSERT permission was denied on the object 'T', database 'D', schema
    // 'dbo'.", with severity 14 and state 5; the schema is always dbo.
    const std::string action = Upper(Advance().text);
    if (action == "INSERT" || action == "MERGE") Accept("INTO");
    if (action == "DELETE") Accept("FROM");
    // TOP is checked before the object name, since it comes first in these statements.
    if (Peek().Is("TOP")) throw NotSupported(action + " with TOP");
    const TableRef object = ObjectName();
    throw SqlError(229,
                   "The " + action + " permission was denied on the object '" + object.name + "', database '" +
                       std::string(database_) + "', schema 'dbo'.",
                   14, 5);
  }

  [[noreturn]] void DenyDefinition() {
    std::string action = Upper(Advance().text);
    // A following plain name joins the action, so "CREATE TABLE t" gives "CREATE TABLE permission
    // denied in database 'D'."
    if (Peek().kind == TokenKind::kName) action += " " + Upper(Advance().text);
    throw SqlError(262, action + " permission denied in database '" + std::string(database_) + "'.", 14, 1);
  }

  void SkipTransactionName() {
    // Reserved words are not names, so in "BEGIN TRAN SELECT ..." the SELECT stays for the next
    // statement.
    if (Peek().kind == TokenKind::kQuotedName || (Peek().kind == TokenKind::kName && !IsReserved(Peek())) ||
        Peek().kind == TokenKind::kVariable) {
      Advance();
    }
  }

  TransactionStatement EndTransaction(bool only_if_open) {
    // Callers leave the current token on COMMIT or ROLLBACK; WORK is accepted only when TRAN is
    // absent.
    const bool commit = Advance().Is("COMMIT");
    if (Accept("TRAN") || Accept("TRANSACTION")) {
      SkipTransactionName();
    } else {
      Accept("WORK");
    }
    return {commit ? TransactionAction::kCommit : TransactionAction::kRollback, only_if_open};
  }

  // The guarded end of a transaction drivers send: IF @@TRANCOUNT > 0 COMMIT/ROLLBACK.
  TransactionStatement IfTranCount() {
    Advance();
    // Only this exact five-token shape is accepted: IF, @@TRANCOUNT, ">", the integer 0, then
    // COMMIT or ROLLBACK.
    const bool guard = Peek().kind == TokenKind::kGlobal && EqualsIgnoreCase(Peek().text, "@@TRANCOUNT") &&
                       Peek(1).IsSymbol(">") && Peek(2).kind == TokenKind::kInteger && Peek(2).text == "0" &&
                       (Peek(3).Is("COMMIT") || Peek(3).Is("ROLLBACK"));
    if (!guard) throw NotSupported("IF statements");
    // IF is already consumed; skipping three tokens leaves COMMIT or ROLLBACK current, and the
    // guard has shown those tokens exist.
    i_ += 3;
    return EndTransaction(true);
  }

  SetStatement Set() {
    Advance();
    SetStatement s;
    // "SET @v = ..." assigns a variable, which is refused.
    if (Peek().kind == TokenKind::kVariable) throw NotSupported("variables");
    if (Accept("TRANSACTION")) {
      Expect("ISOLATION");
      Expect("LEVEL");
      s.option = "TRANSACTION ISOLATION LEVEL";
      // Words are gathered until a reserved word or a non-name and joined by single spaces, giving
      // for example "READ COMMITTED".
      while (Peek().kind == TokenKind::kName && !IsReserved(Peek())) {
        s.value += (s.value.empty() ? "" : " ") + Upper(Advance().text);
      }
      static const char* const kLevels[] = {"READ UNCOMMITTED", "READ COMMITTED", "REPEATABLE READ", "SNAPSHOT",
                                            "SERIALIZABLE"};
      // Anything but these five levels is a syntax error.
      if (std::none_of(std::begin(kLevels), std::end(kLevels), [&](const char* l) { return s.value == l; })) Fail();
      return s;
    }
    std::vector<std::string> options;
    // Several options may share one value, as in "SET ANSI_NULLS, QUOTED_IDENTIFIER ON".
    do {
      if (Peek().kind != TokenKind::kName) Fail();
      const Token& name = Advance();
      const std::string option = Upper(name.text);
      if (std::none_of(kSetOptions.begin(), kSetOptions.end(), [&](const char* o) { return option == o; })) {
        throw SqlError(195, "'" + name.text + "' is not a recognized SET option.", 15);
      }
      options.push_back(option);
    } while (AcceptSymbol(","));
    s.option = options.front();
    if (options.size() > 1) s.option.clear();  // several ON/OFF switches at once: nothing to remember
    // STATISTICS takes a kind before its value: "SET STATISTICS IO ON" gives option "STATISTICS"
    // and value "IO ON".
    if (s.option == "STATISTICS") s.value = Upper(Advance().text) + " ";
    // A leading minus is kept, so "SET LOCK_TIMEOUT -1" gives the value "-1".
    const bool negative = AcceptSymbol("-");
    const Token& value = Peek();
    if (value.kind == TokenKind::kEnd || value.IsSymbol(";")) Fail();
    // The value may be any non-symbol token, such as a name, number or string, and it is
    // upper-cased.
    if (value.kind == TokenKind::kSymbol) Fail();
    s.value += (negative ? "-" : "") + Upper(Advance().text);
    return s;
  }

  // Clauses are read in a fixed order (DISTINCT or ALL, TOP, items, FROM with joins, WHERE, GROUP
  // BY, HAVING, ORDER BY), and parsing stops at the first token none of them takes.
  SelectStatement Select() {
    Advance();
    SelectStatement s;
    if (Accept("DISTINCT")) {
      s.distinct = true;
    } else {
      Accept("ALL");
    }
    if (Accept("TOP")) {
      if (AcceptSymbol("(")) {
        s.top = Expression();
        ExpectSymbol(")");
      } else {
        // Without parentheses TOP takes only an integer literal.
        if (Peek().kind != TokenKind::kInteger) Fail();
        s.top = Primary();
      }
      if (Peek().Is("PERCENT")) throw NotSupported("TOP ... PERCENT");
      if (Peek().Is("WITH") && Peek(1).Is("TIES")) throw NotSupported("TOP ... WITH TIES");
    }
    do {
      s.items.push_back(SelectItemOrStar());
    } while (AcceptSymbol(","));
    if (Peek().Is("INTO")) throw NotSupported("SELECT ... INTO");
    if (Accept("FROM")) {
      s.from = TableSource();
      for (;;) {
        if (AcceptSymbol(",")) {
          // A comma between tables becomes a cross join without ON.
          s.joins.push_back(Join{JoinKind::kCross, TableSource(), nullptr});
          continue;
        }
        std::optional<JoinKind> kind;
        if (Accept("JOIN")) {
          kind = JoinKind::kInner;
        } else if (Accept("INNER")) {
          kind = JoinKind::kInner;
        } else if (Accept("LEFT")) {
          kind = JoinKind::kLeft;
        } else if (Accept("RIGHT")) {
          kind = JoinKind::kRight;
        } else if (Accept("FULL")) {
          kind = JoinKind::kFull;
        } else if (Accept("CROSS")) {
          if (Peek().Is("APPLY")) throw NotSupported("CROSS APPLY");
          kind = JoinKind::kCross;
        } else if (Peek().Is("OUTER") && Peek(1).Is("APPLY")) {
          throw NotSupported("OUTER APPLY");
        }
        // Any other token ends the FROM clause.
        if (!kind) break;
        if (*kind == JoinKind::kLeft || *kind == JoinKind::kRight || *kind == JoinKind::kFull) Accept("OUTER");
        // After INNER, LEFT, RIGHT, FULL or CROSS (and an optional OUTER) a JOIN is required; when
        // the plain JOIN keyword was itself just consumed, the previous token is that JOIN and no
        // second one is needed.
        if (i_ > 0 && !t_[i_ - 1].Is("JOIN")) Expect("JOIN");
        Join join{*kind, TableSource(), nullptr};
        // Every join but CROSS needs an ON condition.
        if (*kind != JoinKind::kCross) {
          Expect("ON");
          join.on = Expression();
        }
        s.joins.push_back(std::move(join));
      }
    }
    if (Accept("WHERE")) s.where = Expression();
    if (Accept("GROUP")) {
      Expect("BY");
      do {
        s.group_by.push_back(Expression());
      } while (AcceptSymbol(","));
    }
    if (Accept("HAVING")) s.having = Expression();
    if (Accept("ORDER")) {
      Expect("BY");
      do {
        OrderItem item{Expression(), false};
        if (Accept("DESC")) {
          item.descending = true;
        } else {
          Accept("ASC");
        }
        s.order_by.push_back(std::move(item));
      } while (AcceptSymbol(","));
    }
    // Checked only after every clause is read, since these keywords would follow a complete query.
    if (Peek().Is("UNION") || Peek().Is("EXCEPT") || Peek().Is("INTERSECT")) {
      throw NotSupported(Upper(Peek().text) + " of queries");
    }
    if (Peek().Is("FOR") || Peek().Is("OPTION")) throw NotSupported(Upper(Peek().text) + " clauses");
    return s;
  }

  SelectItem SelectItemOrStar() {
    SelectItem item;
    // A bare * leaves both expr and star_table empty.
    if (AcceptSymbol("*")) return item;
    // "t.*" is found by three-token lookahead; Name takes t, and i_ += 2 skips the point and the
    // star.
    if ((Peek().kind == TokenKind::kName || Peek().kind == TokenKind::kQuotedName) && Peek(1).IsSymbol(".") &&
        Peek(2).IsSymbol("*")) {
      item.star_table = Name();
      i_ += 2;
      return item;
    }
    item.expr = Expression();
    // After AS the alias may be a string literal, as in SELECT 1 AS 'x'.
    if (Accept("AS")) {
      if (Peek().kind == TokenKind::kString) {
        item.alias = Advance().text;
      } else {
        item.alias = Name();
      }
    } else if (Peek().kind == TokenKind::kQuotedName || Peek().kind == TokenKind::kString ||
               (Peek().kind == TokenKind::kName && !IsReserved(Peek()))) {
      item.alias = Advance().text;
    }
    return item;
  }

  TableRef TableSource() {
    if (Peek().IsSymbol("(")) throw NotSupported("derived tables");
    TableRef ref = ObjectName();
    if (Accept("AS")) {
      ref.alias = Name();
    } else if (Peek().kind == TokenKind::kQuotedName || (Peek().kind == TokenKind::kName && !IsReserved(Peek()))) {
      ref.alias = Advance().text;
    }
    // Table hints such as WITH (NOLOCK): reading is always uncommitted here.
    if ((Peek().Is("WITH") && Peek(1).IsSymbol("(")) || Peek().IsSymbol("(")) {
      Accept("WITH");
      ExpectSymbol("(");
      do {
        if (Peek().kind != TokenKind::kName) Fail();
        Advance();
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    return ref;
  }

  ExprPtr Make(ExprKind kind, std::size_t position) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->position = position;
    return e;
  }

  ExprPtr Expression() { return Or(); }

  // Left-associative: "a OR b OR c" becomes OR(OR(a, b), c).
  ExprPtr Or() {
    ExprPtr left = And();
    while (Peek().Is("OR")) {
      auto e = Make(ExprKind::kOr, Advance().position);
      e->args.push_back(std::move(left));
      e->args.push_back(And());
      left = std::move(e);
    }
    return left;
  }

  ExprPtr And() {
    ExprPtr left = Not();
    while (Peek().Is("AND")) {
      auto e = Make(ExprKind::kAnd, Advance().position);
      e->args.push_back(std::move(left));
      e->args.push_back(Not());
      left = std::move(e);
    }
    return left;
  }

  ExprPtr Not() {
    if (Peek().Is("NOT")) {
      auto e = Make(ExprKind::kNot, Advance().position);
      // NOT recurses, so "NOT NOT a" nests two nodes.
      e->args.push_back(Not());
      return e;
    }
    return Predicate();
  }

  ExprPtr Predicate() {
    if (Peek().Is("EXISTS")) throw NotSupported("subqueries");
    // At most one comparison is read per predicate; its right side is parsed at the additive
    // level.
    ExprPtr left = Additive();
    const Token& t = Peek();
    static const char* const kCompare[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
    for (const char* op : kCompare) {
      if (!t.IsSymbol(op)) continue;
      auto e = Make(ExprKind::kCompare, Advance().position);
      e->text = op;
      // The alternate spellings are normalized, so later code sees only the six operators listed
      // in the tree's comments: "!=" becomes "<>", "!<" becomes ">=" and "!>" becomes "<=".
      if (e->text == "!=") e->text = "<>";
      if (e->text == "!<") e->text = ">=";
      if (e->text == "!>") e->text = "<=";
      if (Peek().Is("ALL") || Peek().Is("ANY") || Peek().Is("SOME")) throw NotSupported("subqueries");
      e->args.push_back(std::move(left));
      e->args.push_back(Additive());
      return e;
    }
    // NOT directly after an operand counts only before IN, BETWEEN or LIKE, as in "a NOT IN (1,
    // 2)"; elsewhere NOT is handled by Not().
    const bool negated = t.Is("NOT") && (Peek(1).Is("IN") || Peek(1).Is("BETWEEN") || Peek(1).Is("LIKE"));
    if (negated) Advance();
    if (Peek().Is("IN")) {
      auto e = Make(ExprKind::kIn, Advance().position);
      e->negated = negated;
      e->args.push_back(std::move(left));
      ExpectSymbol("(");
      if (Peek().Is("SELECT")) throw NotSupported("subqueries");
      do {
        e->args.push_back(Expression());
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      return e;
    }
    if (Peek().Is("BETWEEN")) {
      auto e = Make(ExprKind::kBetween, Advance().position);
      e->negated = negated;
      e->args.push_back(std::move(left));
      // Both bounds are parsed at the additive level, so the AND belongs to BETWEEN and is not a
      // logical AND.
      e->args.push_back(Additive());
      Expect("AND");
      e->args.push_back(Additive());
      return e;
    }
    if (Peek().Is("LIKE")) {
      auto e = Make(ExprKind::kLike, Advance().position);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(Additive());
      if (Peek().Is("ESCAPE")) throw NotSupported("LIKE ... ESCAPE");
      return e;
    }
    if (Peek().Is("IS")) {
      auto e = Make(ExprKind::kIsNull, Advance().position);
      // Handles both "IS NULL" and "IS NOT NULL"; the operand goes into args after the flag is
      // set.
      e->negated = Accept("NOT");
      Expect("NULL");
      e->args.push_back(std::move(left));
      return e;
    }
    return left;
  }

  ExprPtr Binary(ExprPtr left, ExprPtr (Parser::*next)()) {
    // Takes the operator token's position; the right operand comes from the next tighter level,
    // and the caller's loop makes the chain left-associative.
    auto e = Make(ExprKind::kBinary, Peek().position);
    e->text = Advance().text;
    e->args.push_back(std::move(left));
    e->args.push_back((this->*next)());
    return e;
  }

  ExprPtr Additive() {
    ExprPtr left = Multiplicative();
    // The bitwise operators share this level with + and -, so "a + b & c" groups as (a + b) & c.
    while (Peek().IsSymbol("+") || Peek().IsSymbol("-") || Peek().IsSymbol("&") || Peek().IsSymbol("|") ||
           Peek().IsSymbol("^")) {
      left = Binary(std::move(left), &Parser::Multiplicative);
    }
    return left;
  }

  ExprPtr Multiplicative() {
    ExprPtr left = Unary();
    while (Peek().IsSymbol("*") || Peek().IsSymbol("/") || Peek().IsSymbol("%")) {
      left = Binary(std::move(left), &Parser::Unary);
    }
    return left;
  }

  ExprPtr Unary() {
    // Unary binds tighter than multiplication: "-a * b" is (-a) * b, and "- -a" nests.
    if (Peek().IsSymbol("-") || Peek().IsSymbol("+") || Peek().IsSymbol("~")) {
      auto e = Make(ExprKind::kUnary, Peek().position);
      e->text = Advance().text;
      e->args.push_back(Unary());
      return e;
    }
    return Primary();
  }

  // for_parameter is false for CAST and CONVERT targets and true for parameter declarations; a
  // size is an integer or MAX.
  ColumnType TypeName(bool for_parameter) {
    const Token& name = Peek();
    if (name.kind != TokenKind::kName && name.kind != TokenKind::kQuotedName) Fail();
    Advance();
    std::string declared = name.text;
    std::vector<std::string> sizes;
    if (AcceptSymbol("(")) {
      do {
        if (Peek().kind != TokenKind::kInteger && !Peek().Is("MAX")) Fail();
        sizes.push_back(Upper(Advance().text));
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
    }
    const std::string base = Upper(declared);
    const bool text = base == "VARCHAR" || base == "NVARCHAR" || base == "CHAR" || base == "NCHAR";
    // A text type without a length gets 30, so CAST(x AS VARCHAR) becomes VARCHAR(30).
    if (text && sizes.empty()) sizes.push_back("30");  // SQL Server's default length in CAST
    // For parameters, types without a direct counterpart map to a wider type here: date and time
    // types to datetime, DECIMAL and NUMERIC to float, SMALLMONEY to money, TEXT and NTEXT to
    // maximum-length strings.
    if (for_parameter) {
      // Declarations of parameters name what the driver sends; values are converted on binding.
      if (base == "DATETIME2" || base == "DATE" || base == "SMALLDATETIME" || base == "DATETIMEOFFSET" ||
          base == "TIME") {
        return {SqlType::kDateTime, 0};
      }
      if (base == "DECIMAL" || base == "NUMERIC") return {SqlType::kFloat, 0};
      if (base == "SMALLMONEY") return {SqlType::kMoney, 0};
      if (base == "TEXT") return {SqlType::kVarChar, kMaxVarChar};
      if (base == "NTEXT") return {SqlType::kNVarChar, kMaxNVarChar};
      // A parameter's (MAX) becomes 4000 for the N types and 8000 for the others.
      if (text && sizes.size() == 1 && sizes[0] == "MAX") sizes[0] = base[0] == 'N' ? "4000" : "8000";
    }
    if (text && sizes.size() == 1) {
      // MAX is only left here for CAST targets, where it counts as length 0 in the check below.
      const int length = sizes[0] == "MAX" ? 0 : std::stoi(sizes[0]);
      // Parameter lengths beyond the maximum are clamped to it instead of failing.
      if (length > (base[0] == 'N' ? kMaxNVarChar : kMaxVarChar) && for_parameter) {
        return {base[0] == 'N' ? SqlType::kNVarChar : SqlType::kVarChar, base[0] == 'N' ? kMaxNVarChar : kMaxVarChar};
      }
      // The name is rebuilt with its length, as in "VARCHAR(50)", before lookup; several sizes, as
      // in DECIMAL(10,2), are written as "(...)" and not passed on.
      declared += "(" + sizes[0] + ")";
    } else if (!sizes.empty()) {
      declared += "(...)";
    }
    if (auto t = ParseTypeName(declared)) return *t;
    static const char* const kKnown[] = {
        "DECIMAL",    "NUMERIC",     "DATE",    "TIME",     "DATETIME2", "DATETIMEOFFSET", "SMALLDATETIME",
        "SMALLMONEY", "TEXT",        "NTEXT",   "BINARY",   "VARBINARY", "IMAGE",          "UNIQUEIDENTIFIER",
        "XML",        "SQL_VARIANT", "VARCHAR", "NVARCHAR", "CHAR",      "NCHAR"};
    // Real SQL Server types that ParseTypeName does not accept are reported as unsupported; any
    // other name gets error 243.
    if (std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return base == k; })) {
      throw NotSupported("the data type " + Upper(declared));
    }
    throw SqlError(243, "Type " + name.text + " is not a defined system type.");
  }

  ExprPtr Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::kInteger:
      case TokenKind::kDecimal: {
        auto e = Make(t.kind == TokenKind::kInteger ? ExprKind::kInteger : ExprKind::kDecimal, t.position);
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kString:
      case TokenKind::kNationalString: {
        auto e = Make(ExprKind::kString, t.position);
        e->national = t.kind == TokenKind::kNationalString;
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kVariable:
      case TokenKind::kGlobal: {
        auto e = Make(t.kind == TokenKind::kVariable ? ExprKind::kVariable : ExprKind::kGlobal, t.position);
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kSymbol:
        // Parentheses only group: the inner expression is returned with no node of its own.
        if (t.IsSymbol("(")) {
          Advance();
          if (Peek().Is("SELECT")) throw NotSupported("subqueries");
          ExprPtr inner = Expression();
          ExpectSymbol(")");
          return inner;
        }
        // Fail never returns, so nothing falls through to the next case.
        Fail();
      case TokenKind::kEnd: Fail();
      case TokenKind::kName:
      case TokenKind::kQuotedName: break;
    }
    if (t.Is("NULL")) return Make(ExprKind::kNull, Advance().position);
    if (t.Is("CASE")) throw NotSupported("CASE expressions");
    // CAST needs "(" next; otherwise it is read as a name, since CAST is not reserved.
    if (t.Is("CAST") && Peek(1).IsSymbol("(")) {
      auto e = Make(ExprKind::kCast, Advance().position);
      Advance();
      e->args.push_back(Expression());
      Expect("AS");
      e->cast_type = TypeName(false);
      ExpectSymbol(")");
      return e;
    }
    if (t.Is("CONVERT")) {
      auto e = Make(ExprKind::kCast, Advance().position);
      // CONVERT is reserved, so without "(" it is a syntax error.
      ExpectSymbol("(");
      e->cast_type = TypeName(false);
      ExpectSymbol(",");
      e->args.push_back(Expression());
      if (AcceptSymbol(",")) throw NotSupported("CONVERT with a style");
      ExpectSymbol(")");
      return e;
    }
    // Other reserved words cannot start an expression.
    if (IsReserved(t)) Fail();
    // Only a plain name before "(" is a function call; a quoted name never is.
    if (t.kind == TokenKind::kName && Peek(1).IsSymbol("(")) return Function();
    auto e = Make(ExprKind::kColumn, t.position);
    // Up to four parts are read but only the last two kept: "db.dbo.T.C" gives qualifier T and
    // column C.
    std::vector<std::string> parts{Name()};
    while (AcceptSymbol(".")) parts.push_back(Name());
    if (parts.size() > 4) Fail();
    e->text = parts.back();
    if (parts.size() >= 2) e->qualifier = parts[parts.size() - 2];
    return e;
  }

  ExprPtr Function() {
    auto e = Make(ExprKind::kFunction, Peek().position);
    e->text = Advance().text;
    ExpectSymbol("(");
    // An empty argument list is allowed; "*" may only stand alone, as in COUNT(*).
    if (AcceptSymbol(")")) return e;
    if (AcceptSymbol("*")) {
      e->star = true;
      ExpectSymbol(")");
      return e;
    }
    if (Accept("DISTINCT")) {
      e->distinct = true;
    } else {
      Accept("ALL");
    }
    do {
      e->args.push_back(Expression());
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    return e;
  }

  ColumnType ParameterType() { return TypeName(true); }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  std::string_view database_;
};

}  // namespace

// Tokenize runs to completion first, so a lexical error is raised before any statement is parsed.
std::vector<Statement> ParseBatch(std::string_view batch, std::string_view database) {
  return Parser(Tokenize(batch), database).Batch();
}

std::vector<ParameterDeclaration> ParseParameterDeclarations(std::string_view declarations) {
  // No database is given, since a declaration list never raises a permission error.
  return Parser(Tokenize(declarations), {}).Declarations();
}

}  // namespace zv::standin::sql
