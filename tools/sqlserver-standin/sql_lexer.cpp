/*
 * Turns a batch into tokens in one forward scan. Run skips white space and comments, records the
 * start offset, and dispatches on the first character to read a string, quoted name, variable,
 * number, name or symbol. The vector always ends with a kEnd token positioned at the end of the
 * text, and the parser's lookahead clamps to it. Lexical errors are thrown as SqlError with SQL
 * Server's numbers and severity 15.
 */
#include "tools/sqlserver-standin/sql_lexer.h"

#include <cctype>

#include "tools/sqlserver-standin/sql_error.h"

namespace zv::standin::sql {
namespace {

// Bytes of 0x80 and above are accepted so UTF-8 text passes through in names; '@' may occur inside
// a name but not start one, so a leading '@' always reaches the variable branch.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsNameChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipBlanksAndComments();
      Token t;
      t.position = i_;
      if (i_ >= s_.size()) {
        tokens.push_back(t);
        return tokens;
      }
      Next(t);
      tokens.push_back(std::move(t));
    }
  }

 private:
  // Reading '\0' past the end lets lookahead skip bounds checks; a NUL byte in the text looks the
  // same as the end.
  char At(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  void SkipBlanksAndComments() {
    while (i_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
        ++i_;
      } else if (s_[i_] == '-' && At(i_ + 1) == '-') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_[i_] == '/' && At(i_ + 1) == '*') {
        // Block comments nest in T-SQL.
        int depth = 0;
        do {
          if (i_ + 1 >= s_.size()) throw SqlError(113, "Missing end comment mark '*/'.", 15);
          if (s_[i_] == '/' && s_[i_ + 1] == '*') {
            ++depth;
            i_ += 2;
          } else if (s_[i_] == '*' && s_[i_ + 1] == '/') {
            --depth;
            i_ += 2;
          } else {
            ++i_;
          }
        } while (depth > 0);
      } else {
        return;
      }
    }
  }

  // Reads up to the closing character; a doubled closing character stands for itself.
  std::string Delimited(char close, const char* what) {
    // Starts on the opening character; for 'it''s' the doubled quote is kept once, giving it's.
    // The error message quotes the rest of the text after the opening character.
    const std::size_t start = i_;
    std::string out;
    for (++i_;; ++i_) {
      if (i_ >= s_.size()) {
        throw SqlError(105,
                       std::string("Unclosed ") + what + " after the character string '" +
                           std::string(s_.substr(start + 1)) + "'.",
                       15);
      }
      if (s_[i_] == close) {
        if (At(i_ + 1) != close) break;
        ++i_;
      }
      out.push_back(s_[i_]);
    }
    ++i_;
    return out;
  }

  void Next(Token& t) {
    const char c = s_[i_];
    // N directly followed by a quote opens a national string; otherwise N starts an ordinary name.
    if ((c == 'N' || c == 'n') && At(i_ + 1) == '\'') {
      ++i_;
      t.kind = TokenKind::kNationalString;
      t.text = Delimited('\'', "quotation mark");
    } else if (c == '\'') {
      t.kind = TokenKind::kString;
      t.text = Delimited('\'', "quotation mark");
    } else if (c == '[') {
      t.kind = TokenKind::kQuotedName;
      t.text = Delimited(']', "quotation mark");
    } else if (c == '"') {
      t.kind = TokenKind::kQuotedName;
      t.text = Delimited('"', "quotation mark");
    } else if (c == '@') {
      // "@@x" becomes a global and "@x" a variable, with the '@' signs kept in the text; a lone
      // '@' gives the text "@".
      const bool global = At(i_ + 1) == '@';
      std::size_t j = i_ + (global ? 2 : 1);
      while (j < s_.size() && IsNameChar(static_cast<unsigned char>(s_[j]))) ++j;
      t.kind = global ? TokenKind::kGlobal : TokenKind::kVariable;
      t.text = std::string(s_.substr(i_, j - i_));
      i_ = j;
    } else if (IsDigit(c) || (c == '.' && IsDigit(At(i_ + 1)))) {
      Number(t);
    } else if (IsNameStart(static_cast<unsigned char>(c))) {
      std::size_t j = i_;
      while (j < s_.size() && IsNameChar(static_cast<unsigned char>(s_[j]))) ++j;
      t.kind = TokenKind::kName;
      t.text = std::string(s_.substr(i_, j - i_));
      i_ = j;
    } else {
      Symbol(t);
    }
  }

  void Number(Token& t) {
    std::size_t j = i_;
    bool decimal = false;
    while (IsDigit(At(j))) ++j;
    if (At(j) == '.') {
      decimal = true;
      ++j;
      while (IsDigit(At(j))) ++j;
    }
    // An exponent is taken only when digits follow, with an optional sign, so "1e" gives integer 1
    // and then the name "e"; j += 2 skips the 'e' and the sign or first digit.
    if ((At(j) == 'e' || At(j) == 'E') &&
        (IsDigit(At(j + 1)) || ((At(j + 1) == '+' || At(j + 1) == '-') && IsDigit(At(j + 2))))) {
      decimal = true;
      j += 2;
      while (IsDigit(At(j))) ++j;
    }
    t.kind = decimal ? TokenKind::kDecimal : TokenKind::kInteger;
    t.text = std::string(s_.substr(i_, j - i_));
    i_ = j;
  }

  void Symbol(Token& t) {
    // Two-character operators are tried first so "<=" is not split into "<" and "=".
    static const char* const kTwo[] = {"<>", "!=", "<=", ">=", "!<", "!>"};
    t.kind = TokenKind::kSymbol;
    for (const char* two : kTwo) {
      if (s_.substr(i_, 2) == two) {
        t.text = two;
        i_ += 2;
        return;
      }
    }
    static const std::string_view kOne = "(),.*+-/%=<>;~&|^:";
    // Any other character, such as '?' or a lone '!', is a syntax error naming that character.
    if (kOne.find(s_[i_]) == std::string_view::npos) throw SyntaxErrorNear(std::string(1, s_[i_]));
    t.text = std::string(1, s_[i_++]);
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Byte-wise case folding with tolower, so only the C locale's letters compare without case.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Quoted names never match a keyword, so [SELECT] stays a name.
bool Token::Is(std::string_view keyword) const { return kind == TokenKind::kName && EqualsIgnoreCase(text, keyword); }

std::vector<Token> Tokenize(std::string_view batch) { return Lexer(batch).Run(); }

}  // namespace zv::standin::sql
