#include "target/packed_procedure.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/text.h"
#include "target/query.h"

namespace zv::fb {
namespace {

// One statement takes at most this many parameters (inputs of the block, and
// the columns of its one output row).
constexpr std::size_t kMaxStatementParameters = 32000;

// Field types of the catalogue (RDB$FIELDS.RDB$FIELD_TYPE).
enum CatalogueType {
  kSmallint = 7,
  kInteger = 8,
  kFloat = 10,
  kChar = 14,
  kDouble = 27,
  kTimestamp = 35,
  kVarchar = 37,
  kBlob = 261,
  kBoolean = 23,
};
constexpr int kTextBlob = 1;

struct CatalogueParameter {
  std::string name;
  bool output = false;
  // The type as a block declares it; empty when a dialect-1 block cannot
  // declare it so that the procedure receives the same value.
  std::string declared;
  bool text_blob = false;
};

std::string CharsetClause(const Value& charset) {
  return charset.IsNull() ? std::string() : " CHARACTER SET " + text::TrimRight(charset.AsString());
}

// Inputs and outputs alike keep the procedure's own types, so the server
// hands the procedure exactly what a call of its own would; a text-blob input
// is a string in the block, which the server turns into the blob.
std::string DeclaredType(const Query& row, bool output, bool& text_blob) {
  const int type = row.Field(2).AsInteger();
  const int sub_type = row.Field(3).AsInteger();
  const int scale = row.Field(4).AsInteger();
  const int precision = row.Field(5).AsInteger();
  const int chars = row.Field(6).AsInteger();
  const std::string charset = CharsetClause(row.Field(7));
  text_blob = false;
  switch (type) {
    case kSmallint:
    case kInteger:
      if (scale == 0) return type == kSmallint ? "SMALLINT" : "INTEGER";
      return fmt::format("NUMERIC({}, {})", precision > 0 ? precision : (type == kSmallint ? 4 : 9), -scale);
    case kFloat: return "FLOAT";
    case kDouble: return "DOUBLE PRECISION";
    case kTimestamp: return "TIMESTAMP";
    case kBoolean: return "BOOLEAN";
    case kChar: return fmt::format("CHAR({}){}", chars, charset);
    case kVarchar: return fmt::format("VARCHAR({}){}", chars, charset);
    case kBlob:
      if (sub_type != kTextBlob) return {};
      text_blob = !output;
      return output ? "BLOB SUB_TYPE 1" + charset
                    : fmt::format("VARCHAR({}){}", PackedProcedure::kPackedTextChars, charset);
    default: return {};
  }
}

std::vector<CatalogueParameter> ReadCatalogue(Connection& connection, const std::string& procedure) {
  Transaction catalogue(connection, {.wait = true, .read_only = true});
  catalogue.Start();
  Query query(connection, catalogue,
              "select P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
              "F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, F.RDB$CHARACTER_LENGTH, C.RDB$CHARACTER_SET_NAME "
              "from RDB$PROCEDURE_PARAMETERS P "
              "join RDB$FIELDS F on F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
              "left join RDB$CHARACTER_SETS C on C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
              "where P.RDB$PROCEDURE_NAME = :name and P.RDB$PACKAGE_NAME is null "
              "order by P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
  query.Param("name").SetString(text::AsciiUpperCase(procedure));
  std::vector<CatalogueParameter> parameters;
  for (query.Open(); !query.Eof(); query.Next()) {
    CatalogueParameter p;
    p.name = text::TrimRight(query.Field(std::size_t{0}).AsString());
    p.output = query.Field(1).AsInteger() != 0;
    p.declared = DeclaredType(query, p.output, p.text_blob);
    parameters.push_back(std::move(p));
  }
  query.Close();
  catalogue.Commit();
  return parameters;
}

}  // namespace

// What the blocks of one procedure are made of.
struct PackedProcedure::Shape {
  std::vector<CatalogueParameter> inputs;
  std::vector<CatalogueParameter> outputs;
  std::size_t pack_size = 1;
};

PackedProcedure::PackedProcedure(StoredProcedure& procedure, std::size_t pack_size)
    : procedure_(procedure), asked_size_(std::max<std::size_t>(pack_size, 1)) {}

PackedProcedure::~PackedProcedure() = default;

void PackedProcedure::Describe() {
  if (shape_) return;
  auto shape = std::make_unique<Shape>();
  const std::size_t count = procedure_.ParamCount();
  for (CatalogueParameter& p : ReadCatalogue(procedure_.GetTransaction().GetConnection(), procedure_.ProcedureName()))
    (p.output ? shape->outputs : shape->inputs).push_back(std::move(p));
  // The component lists the same parameters, outputs first.
  if (shape->outputs.size() + shape->inputs.size() != count)
    throw Error(fmt::format("Lista parametrów procedury {} zmieniła się", procedure_.ProcedureName()));
  bool declarable = true;
  for (std::size_t i = 0; i < count; ++i) {
    const CatalogueParameter& p =
        i < shape->outputs.size() ? shape->outputs[i] : shape->inputs[i - shape->outputs.size()];
    if (!SameIdentifier(p.name, procedure_.Param(i).Name()))
      throw Error(fmt::format("Lista parametrów procedury {} zmieniła się", procedure_.ProcedureName()));
    declarable = declarable && !p.declared.empty();
  }
  if (declarable) {
    const std::size_t widest = std::max<std::size_t>({shape->inputs.size(), shape->outputs.size(), 1});
    shape->pack_size = std::min(asked_size_, kMaxStatementParameters / widest);
  }
  shape_ = std::move(shape);
}

std::size_t PackedProcedure::PackSize() {
  Describe();
  return shape_->pack_size;
}

void PackedProcedure::Take() {
  Describe();
  Call call;
  call.packable = shape_->pack_size > 1;
  const std::size_t first_input = shape_->outputs.size();
  for (std::size_t i = 0; i < shape_->inputs.size(); ++i) {
    const Value& value = call.inputs.emplace_back(procedure_.Param(first_input + i).Get());
    if (shape_->inputs[i].text_blob && !value.IsNull() && text::CharCount(value.AsString()) > kPackedTextChars)
      call.packable = false;
  }
  pending_.push_back(std::move(call));
}

void PackedProcedure::Send(const Done& done) {
  struct Clear {
    std::vector<Call>& calls;
    ~Clear() { calls.clear(); }
  } clear{pending_};
  std::size_t i = 0;
  while (i < pending_.size()) {
    if (!pending_[i].packable) {
      SendAlone(i++, done);
      continue;
    }
    std::size_t end = i;
    while (end < pending_.size() && pending_[end].packable) ++end;
    SendRun(i, end - i, done);
    i = end;
  }
}

void PackedProcedure::SendAlone(std::size_t index, const Done& done) {
  // A component that was asked for a single call meanwhile holds that call's
  // values: every input is set again.
  const std::vector<Value>& inputs = pending_[index].inputs;
  const std::size_t first_input = shape_->outputs.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) procedure_.Param(first_input + i).Set(inputs[i]);
  ++statements_;
  procedure_.Execute();
  std::vector<Value> outputs;
  for (std::size_t i = 0; i < first_input; ++i) outputs.push_back(procedure_.Param(i).Get());
  done(index, outputs);
}

void PackedProcedure::SendRun(std::size_t first, std::size_t count, const Done& done) {
  while (count > 0) {
    const std::size_t size = count >= shape_->pack_size ? shape_->pack_size : std::bit_floor(count);
    if (size == 1) {
      SendAlone(first, done);
    } else {
      SendBlock(first, size, done);
    }
    first += size;
    count -= size;
  }
}

void PackedProcedure::SendBlock(std::size_t first, std::size_t count, const Done& done) {
  const std::size_t outputs = shape_->outputs.size();
  std::vector<std::vector<Value>> answers(count);
  try {
    Statement& block = BlockOf(count);
    ++statements_;
    Transaction& transaction = procedure_.GetTransaction();
    transaction.StartForStatement("procedura " + procedure_.ProcedureName());
    std::vector<Statement::Input> inputs;
    inputs.reserve(count * shape_->inputs.size());
    for (std::size_t c = 0; c < count; ++c) {
      for (std::size_t i = 0; i < shape_->inputs.size(); ++i)
        inputs.push_back({&pending_[first + c].inputs[i], shape_->inputs[i].name});
    }
    if (outputs == 0) {
      block.Execute(transaction, inputs);
    } else {
      block.OpenCursor(transaction, inputs);
      if (!block.Fetch()) throw Error("Blok wywołań procedury nie zwrócił wyników");
      for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t o = 0; o < outputs; ++o)
          answers[c].push_back(block.Output(static_cast<unsigned>(c * outputs + o)));
      }
      block.CloseCursor();
    }
  } catch (const std::exception&) {
    // Nothing of the block stays; alone, each call meets its own fate.
    for (std::size_t c = 0; c < count; ++c) SendAlone(first + c, done);
    return;
  }
  for (std::size_t c = 0; c < count; ++c) done(first + c, answers[c]);
}

Statement& PackedProcedure::BlockOf(std::size_t count) {
  std::unique_ptr<Statement>& block = blocks_[count];
  if (block && block->Prepared()) return *block;
  const std::string name = procedure_.ProcedureName();
  std::string sql = "EXECUTE BLOCK (";
  for (std::size_t c = 0; c < count; ++c) {
    for (std::size_t i = 0; i < shape_->inputs.size(); ++i)
      sql += fmt::format("{}I{}_{} {} = ?", c + i == 0 ? "" : ", ", c, i, shape_->inputs[i].declared);
  }
  sql += ")\n";
  const std::size_t outputs = shape_->outputs.size();
  if (outputs > 0) {
    sql += "RETURNS (";
    for (std::size_t c = 0; c < count; ++c) {
      for (std::size_t o = 0; o < outputs; ++o)
        sql += fmt::format("{}R{}_{} {}", c + o == 0 ? "" : ", ", c, o, shape_->outputs[o].declared);
    }
    sql += ")\n";
  }
  sql += "AS\nBEGIN\n";
  for (std::size_t c = 0; c < count; ++c) {
    sql += "  EXECUTE PROCEDURE " + name;
    if (!shape_->inputs.empty()) {
      sql += "(";
      for (std::size_t i = 0; i < shape_->inputs.size(); ++i) sql += fmt::format("{}:I{}_{}", i == 0 ? "" : ", ", c, i);
      sql += ")";
    }
    if (outputs > 0) {
      sql += " RETURNING_VALUES ";
      for (std::size_t o = 0; o < outputs; ++o) sql += fmt::format("{}:R{}_{}", o == 0 ? "" : ", ", c, o);
    }
    sql += ";\n";
  }
  // Without SUSPEND a block that returns values gives no row.
  if (outputs > 0) sql += "  SUSPEND;\n";
  sql += "END";
  block = std::make_unique<Statement>(procedure_.GetTransaction().GetConnection());
  block->SetErrorStatement("EXECUTE PROCEDURE " + name);
  Transaction prepare(procedure_.GetTransaction().GetConnection(), {.wait = true, .read_only = true});
  prepare.Start();
  block->Prepare(prepare, sql);
  prepare.Commit();
  return *block;
}

}  // namespace zv::fb
