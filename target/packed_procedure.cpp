/*
 * Collects calls of a stored procedure, each optionally followed by a chained procedure fed from
 * one of its outputs, and sends runs of them as single EXECUTE BLOCK statements. Describe reads
 * the catalogue once to learn both procedures' declared types and caps the pack size. Take and
 * TakeChained copy the components' current input values into pending_. Send then walks pending_ in
 * order, packing runs of packable calls into blocks and executing the rest through the components.
 * Prepared blocks are cached by call count, a failed block is resent call by call, and handlers
 * get each call's outputs by its index in pending_.
 */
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
// The RDB$FIELD_SUB_TYPE of a text blob.
constexpr int kTextBlob = 1;

// One row of the catalogue query, with the name trimmed of the catalogue's padding.
struct CatalogueParameter {
  std::string name;
  bool output = false;
  // The type as a block declares it; empty when a dialect-1 block cannot
  // declare it so that the procedure receives the same value.
  std::string declared;
  bool text_blob = false;
};

// Non-text fields find no character set in the left join and get no clause; a padded name is
// trimmed, so "WIN1250   " gives " CHARACTER SET WIN1250".
std::string CharsetClause(const Value& charset) {
  return charset.IsNull() ? std::string() : " CHARACTER SET " + text::TrimRight(charset.AsString());
}

// Inputs and outputs alike keep the procedure's own types, so the server
// hands the procedure exactly what a call of its own would; a text-blob input
// is a string in the block, which the server turns into the blob.
std::string DeclaredType(const Query& row, bool output, bool& text_blob) {
  // The field indexes follow the column order of ReadCatalogue's select: 2 type, 3 sub type, 4
  // scale, 5 precision, 6 character length, 7 character set name.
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
      // The catalogue's scale is negative, so -scale is the number of digits after the point. When
      // no precision is recorded, 4 or 9 digits are used: a SMALLINT with scale -2 and precision 0
      // is declared NUMERIC(4, 2).
      return fmt::format("NUMERIC({}, {})", precision > 0 ? precision : (type == kSmallint ? 4 : 9), -scale);
    case kFloat: return "FLOAT";
    case kDouble: return "DOUBLE PRECISION";
    case kTimestamp: return "TIMESTAMP";
    case kBoolean: return "BOOLEAN";
    case kChar: return fmt::format("CHAR({}){}", chars, charset);
    case kVarchar: return fmt::format("VARCHAR({}){}", chars, charset);
    case kBlob:
      // Binary blobs, and any type not listed, give an empty declaration, which makes the shape
      // undeclarable and keeps the pack size at 1.
      if (sub_type != kTextBlob) return {};
      // Only inputs are marked; TakeCall checks their length against kPackedTextChars.
      text_blob = !output;
      return output ? "BLOB SUB_TYPE 1" + charset
                    : fmt::format("VARCHAR({}){}", PackedProcedure::kPackedTextChars, charset);
    default: return {};
  }
}

std::vector<CatalogueParameter> ReadCatalogue(Connection& connection, const std::string& procedure) {
  // The catalogue is read in a separate read-only transaction that is committed before returning,
  // so the procedure's own transaction is not touched.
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
  // Unquoted names sit uppercased in the catalogue, so the name is matched in that form. Packaged
  // procedures are excluded by the where clause.
  query.Param("name").SetString(text::AsciiUpperCase(procedure));
  std::vector<CatalogueParameter> parameters;
  for (query.Open(); !query.Eof(); query.Next()) {
    CatalogueParameter p;
    p.name = text::TrimRight(query.Field(std::size_t{0}).AsString());
    // A nonzero RDB$PARAMETER_TYPE marks an output.
    p.output = query.Field(1).AsInteger() != 0;
    p.declared = DeclaredType(query, p.output, p.text_blob);
    parameters.push_back(std::move(p));
  }
  query.Close();
  catalogue.Commit();
  return parameters;
}

// The parameters of a procedure as blocks declare them, checked against its
// component's list (outputs first, then inputs, as the catalogue orders them).
struct ProcedureShape {
  std::vector<CatalogueParameter> inputs;
  std::vector<CatalogueParameter> outputs;
  bool declarable = true;  // every parameter can be declared in a block
};

[[noreturn]] void ParametersChanged(const StoredProcedure& procedure) {
  throw Error(fmt::format("Lista parametrów procedury {} zmieniła się", procedure.ProcedureName()));
}

// The component lists outputs first, so its index i is output i while i is below the number of
// outputs, and input i minus that number after it. With 2 outputs and 3 inputs, index 3 is
// inputs[1]. A different count or any differing name throws.
ProcedureShape ShapeOf(StoredProcedure& procedure) {
  ProcedureShape shape;
  const std::size_t count = procedure.ParamCount();
  for (CatalogueParameter& p : ReadCatalogue(procedure.GetTransaction().GetConnection(), procedure.ProcedureName()))
    (p.output ? shape.outputs : shape.inputs).push_back(std::move(p));
  if (shape.outputs.size() + shape.inputs.size() != count) ParametersChanged(procedure);
  for (std::size_t i = 0; i < count; ++i) {
    const CatalogueParameter& p = i < shape.outputs.size() ? shape.outputs[i] : shape.inputs[i - shape.outputs.size()];
    if (!SameIdentifier(p.name, procedure.Param(i).Name())) ParametersChanged(procedure);
    shape.declarable = shape.declarable && !p.declared.empty();
  }
  return shape;
}

// Returns the index among `parameters` whose name matches by SameIdentifier, and throws when none
// does.
std::size_t PositionOf(const std::vector<CatalogueParameter>& parameters, const std::string& name,
                       const StoredProcedure& procedure) {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (SameIdentifier(parameters[i].name, name)) return i;
  throw Error(fmt::format("Procedura {} nie ma parametru {}", procedure.ProcedureName(), name));
}

// The block and a call alone make the chained call on the same condition.
bool Positive(const Value& id) { return !id.IsNull() && id.AsFloat() > 0; }

// The first `count` parameters of a component are its outputs.
std::vector<Value> OutputsOf(StoredProcedure& procedure, std::size_t count) {
  std::vector<Value> outputs;
  for (std::size_t i = 0; i < count; ++i) outputs.push_back(procedure.Param(i).Get());
  return outputs;
}

}  // namespace

// What the blocks of one procedure (and of its chained one) are made of.
struct PackedProcedure::Shape {
  ProcedureShape first;
  std::optional<ProcedureShape> chained;
  std::size_t link_input = 0;   // among the chained procedure's inputs
  std::size_t link_output = 0;  // among the first procedure's outputs
  // A pack size of 1 sends every call alone.
  std::size_t pack_size = 1;
};

// A requested pack size of 0 is treated as 1.
PackedProcedure::PackedProcedure(StoredProcedure& procedure, std::size_t pack_size)
    : procedure_(procedure), asked_size_(std::max<std::size_t>(pack_size, 1)) {}

PackedProcedure::PackedProcedure(StoredProcedure& procedure, std::size_t pack_size, Chain chain)
    : PackedProcedure(procedure, pack_size) {
  // One block runs in one transaction; so must the calls it stands for.
  if (&chain.procedure.GetTransaction() != &procedure.GetTransaction())
    throw Error(fmt::format("Procedury {} i {} działają w różnych transakcjach", procedure.ProcedureName(),
                            chain.procedure.ProcedureName()));
  chain_.emplace(std::move(chain));
}

PackedProcedure::~PackedProcedure() = default;

void PackedProcedure::Describe() {
  // The shape is built on the first use and reused afterwards; the catalogue is not read again.
  if (shape_) return;
  auto shape = std::make_unique<Shape>();
  shape->first = ShapeOf(procedure_);
  bool declarable = shape->first.declarable;
  // A block's widest row: its inputs, or its one output row.
  std::size_t inputs = shape->first.inputs.size();
  std::size_t outputs = shape->first.outputs.size();
  if (chain_) {
    shape->chained = ShapeOf(chain_->procedure);
    shape->link_input = PositionOf(shape->chained->inputs, chain_->input, chain_->procedure);
    shape->link_output = PositionOf(shape->first.outputs, chain_->output, procedure_);
    declarable = declarable && shape->chained->declarable;
    // The link is no input of the block; whether to chain is, and whether it was made an output.
    inputs += shape->chained->inputs.size();
    outputs += shape->chained->outputs.size() + 1;
  }
  // If either procedure cannot be declared, pack_size stays 1.
  if (declarable) {
    const std::size_t widest = std::max<std::size_t>({inputs, outputs, 1});
    // The widest per-call count decides how many calls fit the parameter limit: with a widest of 7
    // and 10000 asked, min(10000, 32000/7 = 4571) gives 4571.
    shape->pack_size = std::min(asked_size_, kMaxStatementParameters / widest);
  }
  shape_ = std::move(shape);
}

std::size_t PackedProcedure::PackSize() {
  Describe();
  return shape_->pack_size;
}

void PackedProcedure::Take() { TakeCall(false); }

void PackedProcedure::TakeChained() {
  RequireChain();
  TakeCall(true);
}

void PackedProcedure::RequireChain() const {
  if (!chain_) throw Error(fmt::format("Procedura {} nie ma wywołania łączonego", procedure_.ProcedureName()));
}

void PackedProcedure::TakeCall(bool chained) {
  Describe();
  Call call;
  // With a pack size of 1 no call is packable, so Send executes each one alone.
  call.packable = shape_->pack_size > 1;
  call.inputs.reserve(shape_->first.inputs.size());
  const auto take = [&call](StoredProcedure& procedure, const ProcedureShape& shape, std::vector<Value>& inputs) {
    const std::size_t first_input = shape.outputs.size();
    for (std::size_t i = 0; i < shape.inputs.size(); ++i) {
      // Inputs sit after the outputs in the component's parameter list, at first_input + i.
      const Value& value = inputs.emplace_back(procedure.Param(first_input + i).Get());
      // CharCount counts characters rather than bytes; a text-blob input longer than the block's
      // VARCHAR would not fit there, so such a call is sent alone.
      if (shape.inputs[i].text_blob && !value.IsNull() && text::CharCount(value.AsString()) > kPackedTextChars)
        call.packable = false;
    }
  };
  take(procedure_, shape_->first, call.inputs);
  if (chained) {
    call.chained = true;
    take(chain_->procedure, *shape_->chained, call.chained_inputs);
    // The link input is emptied here; at send time it gets the first call's output.
    call.chained_inputs[shape_->link_input] = Value();
  }
  pending_.push_back(std::move(call));
}

void PackedProcedure::Send(const Done& done, const ChainedDone& chained_done) {
  // The destructor empties pending_ on every exit, including an exception from a call or a
  // handler, so the next Take starts a new batch.
  struct Clear {
    std::vector<Call>& calls;
    ~Clear() { calls.clear(); }
  } clear{pending_};
  const Handlers handlers{done, chained_done};
  std::size_t i = 0;
  // Example: calls marked packable, packable, not, packable become SendRun(0, 2), SendAlone(2) and
  // SendRun(3, 1).
  while (i < pending_.size()) {
    if (!pending_[i].packable) {
      SendAlone(i++, handlers);
      continue;
    }
    std::size_t end = i;
    while (end < pending_.size() && pending_[end].packable) ++end;
    SendRun(i, end - i, handlers);
    i = end;
  }
}

// Runs the components' current values at once as call 0. The chained component keeps the values
// already set on it, apart from the link. It refuses to run while pending_ is not empty.
void PackedProcedure::SendNow(bool chained, const Done& done, const ChainedDone& chained_done) {
  Describe();
  if (!pending_.empty())
    throw Error(fmt::format("Procedura {} ma wywołania oczekujące na wysłanie", procedure_.ProcedureName()));
  if (chained) RequireChain();
  CallAlone(0, chained, nullptr, {done, chained_done});
}

void PackedProcedure::SendAlone(std::size_t index, const Handlers& handlers) {
  // A component that was asked for a single call meanwhile holds that call's
  // values: every input is set again.
  const Call& call = pending_[index];
  const std::size_t first_input = shape_->first.outputs.size();
  // Only inputs are set again; output parameters are filled by Execute.
  for (std::size_t i = 0; i < call.inputs.size(); ++i) procedure_.Param(first_input + i).Set(call.inputs[i]);
  CallAlone(index, call.chained, &call.chained_inputs, handlers);
}

void PackedProcedure::CallAlone(std::size_t index, bool chained, const std::vector<Value>* chained_inputs,
                                const Handlers& handlers) {
  const std::size_t first_input = shape_->first.outputs.size();
  // statements_ counts every statement executed, whether a call alone or a block.
  ++statements_;
  procedure_.Execute();
  const std::vector<Value> outputs = OutputsOf(procedure_, first_input);
  // done is called for every call without a check, so it must be callable; chained_done may be
  // empty.
  handlers.done(index, outputs);
  if (!chained) return;
  const Value& id = outputs[shape_->link_output];
  // A null or non-positive link output skips the chained call, and chained_done then receives
  // nullptr.
  if (!Positive(id)) {
    if (handlers.chained_done) handlers.chained_done(index, nullptr);
    return;
  }
  StoredProcedure& chained_procedure = chain_->procedure;
  const std::size_t chained_first_input = shape_->chained->outputs.size();
  // When chained_inputs is null (SendNow), the chained component's values are left as they are.
  if (chained_inputs) {
    for (std::size_t i = 0; i < chained_inputs->size(); ++i)
      if (i != shape_->link_input) chained_procedure.Param(chained_first_input + i).Set((*chained_inputs)[i]);
  }
  chained_procedure.Param(chained_first_input + shape_->link_input).Set(id);
  ++statements_;
  chained_procedure.Execute();
  const std::vector<Value> chained_outputs = OutputsOf(chained_procedure, chained_first_input);
  if (handlers.chained_done) handlers.chained_done(index, &chained_outputs);
}

void PackedProcedure::SendRun(std::size_t first, std::size_t count, const Handlers& handlers) {
  while (count > 0) {
    // Example: with a pack size of 8, a run of 13 goes as 8, then bit_floor(5) = 4, then 1 alone.
    // Block sizes are therefore the pack size or powers of two, which keeps blocks_ small.
    const std::size_t size = count >= shape_->pack_size ? shape_->pack_size : std::bit_floor(count);
    if (size == 1) {
      SendAlone(first, handlers);
    } else {
      SendBlock(first, size, handlers);
    }
    first += size;
    count -= size;
  }
}

void PackedProcedure::SendBlock(std::size_t first, std::size_t count, const Handlers& handlers) {
  // It fills the J slots of calls taken without a chain, so every call supplies the same number of
  // inputs.
  static const Value kNull;
  const ProcedureShape& shape = shape_->first;
  const std::size_t chained_outputs = shape_->chained ? shape_->chained->outputs.size() : 0;
  // Each call's columns of the output row: its outputs, then with a chain the
  // chained call's outputs and whether it was made.
  const std::size_t columns = shape.outputs.size() + (shape_->chained ? chained_outputs + 1 : 0);
  // Answers are collected first and handlers run only once the whole block has succeeded, so the
  // fallback below never reports a call twice.
  std::vector<std::vector<Value>> answers(count);
  std::vector<std::optional<std::vector<Value>>> chained_answers(count);
  try {
    Statement& block = BlockOf(count);
    ++statements_;
    Transaction& transaction = procedure_.GetTransaction();
    transaction.StartForStatement("procedura", procedure_.ProcedureName());
    std::vector<Value> chain_flags;
    // Reserving `count` slots means emplace_back never reallocates, so the pointers to the flags
    // stored in `inputs` stay valid.
    chain_flags.reserve(count);
    std::vector<Statement::Input> inputs;
    for (std::size_t c = 0; c < count; ++c) {
      const Call& call = pending_[first + c];
      for (std::size_t i = 0; i < shape.inputs.size(); ++i) inputs.push_back({&call.inputs[i], shape.inputs[i].name});
      if (!shape_->chained) continue;
      const std::vector<CatalogueParameter>& chained = shape_->chained->inputs;
      for (std::size_t i = 0; i < chained.size(); ++i) {
        if (i != shape_->link_input)
          inputs.push_back({call.chained ? &call.chained_inputs[i] : &kNull, chained[i].name});
      }
      inputs.push_back({&chain_flags.emplace_back(call.chained ? 1 : 0), "C"});
    }
    // A block without RETURNS has no SUSPEND and yields no row, so it is executed without a
    // cursor.
    if (columns == 0) {
      block.Execute(transaction, inputs);
    } else {
      block.OpenCursor(transaction, inputs);
      // SUSPEND gives exactly one row holding every call's columns.
      if (!block.Fetch()) throw Error("Blok wywołań procedury nie zwrócił wyników");
      for (std::size_t c = 0; c < count; ++c) {
        // Call c's columns start at c * columns: with 4 columns, call 2 reads columns 8 to 11.
        const auto column = [&](std::size_t i) { return block.Output(static_cast<unsigned>(c * columns + i)); };
        for (std::size_t o = 0; o < shape.outputs.size(); ++o) answers[c].push_back(column(o));
        if (!shape_->chained) continue;
        // M is the last column; it stays null unless the IF in the block ran the chained call.
        const Value made = column(columns - 1);
        if (made.IsNull()) continue;
        chained_answers[c].emplace();
        for (std::size_t o = 0; o < chained_outputs; ++o)
          chained_answers[c]->push_back(column(shape.outputs.size() + o));
      }
      block.CloseCursor();
    }
  } catch (const std::exception&) {
    // Nothing of the block stays; alone, each call meets its own fate.
    for (std::size_t c = 0; c < count; ++c) SendAlone(first + c, handlers);
    return;
  }
  for (std::size_t c = 0; c < count; ++c) {
    handlers.done(first + c, answers[c]);
    if (pending_[first + c].chained && handlers.chained_done)
      handlers.chained_done(first + c, chained_answers[c] ? &*chained_answers[c] : nullptr);
  }
}

Statement& PackedProcedure::BlockOf(std::size_t count) {
  // One block is cached per call count; it is built again when missing or no longer prepared.
  std::unique_ptr<Statement>& block = blocks_[count];
  if (block && block->Prepared()) return *block;
  block = std::make_unique<Statement>(procedure_.GetTransaction().GetConnection());
  block->SetErrorStatement("EXECUTE PROCEDURE " + procedure_.ProcedureName());
  // Preparing needs a transaction, so a separate read-only one is started and committed just for
  // that.
  Transaction prepare(procedure_.GetTransaction().GetConnection(), {.wait = true, .read_only = true});
  prepare.Start();
  block->Prepare(prepare, BlockSql(count));
  prepare.Commit();
  return *block;
}

// Call c of the block gets inputs Ic_i and outputs Rc_o; with a chain also
// the chained call's inputs Jc_i (all but the link), the flag Cc that it goes
// with the call, its outputs Sc_o and Mc, set when it was made.
std::string PackedProcedure::BlockSql(std::size_t count) const {
  const ProcedureShape& shape = shape_->first;
  const ProcedureShape* chained = shape_->chained ? &*shape_->chained : nullptr;
  // `list` joins items with ", "; `call` builds one EXECUTE PROCEDURE, adding the argument list
  // and RETURNING_VALUES only when they are not empty.
  const auto list = [](std::string& sql, const std::string& item) { sql += (sql.empty() ? "" : ", ") + item; };
  const auto call = [](const std::string& name, const std::string& arguments, const std::string& returned) {
    std::string sql = "EXECUTE PROCEDURE " + name;
    if (!arguments.empty()) sql += "(" + arguments + ")";
    if (!returned.empty()) sql += " RETURNING_VALUES " + returned;
    return sql + ";\n";
  };
  std::string inputs, outputs, body;
  for (std::size_t c = 0; c < count; ++c) {
    std::string arguments, returned;
    for (std::size_t i = 0; i < shape.inputs.size(); ++i) {
      // Each input is declared "= ?", so the block takes positional parameters in the order of
      // `inputs`.
      list(inputs, fmt::format("I{}_{} {} = ?", c, i, shape.inputs[i].declared));
      list(arguments, fmt::format(":I{}_{}", c, i));
    }
    for (std::size_t o = 0; o < shape.outputs.size(); ++o) {
      list(outputs, fmt::format("R{}_{} {}", c, o, shape.outputs[o].declared));
      list(returned, fmt::format(":R{}_{}", c, o));
    }
    body += "  " + call(procedure_.ProcedureName(), arguments, returned);
    if (!chained) continue;
    std::string chained_arguments, chained_returned;
    for (std::size_t i = 0; i < chained->inputs.size(); ++i) {
      if (i == shape_->link_input) {
        // The link argument is the call's own R output, so it needs no block input.
        list(chained_arguments, fmt::format(":R{}_{}", c, shape_->link_output));
        continue;
      }
      list(inputs, fmt::format("J{}_{} {} = ?", c, i, chained->inputs[i].declared));
      list(chained_arguments, fmt::format(":J{}_{}", c, i));
    }
    list(inputs, fmt::format("C{} SMALLINT = ?", c));
    for (std::size_t o = 0; o < chained->outputs.size(); ++o) {
      list(outputs, fmt::format("S{}_{} {}", c, o, chained->outputs[o].declared));
      list(chained_returned, fmt::format(":S{}_{}", c, o));
    }
    list(outputs, fmt::format("M{} SMALLINT", c));
    // The IF matches Positive: a null R makes the comparison unknown and skips the chained call,
    // as does a C flag of 0.
    body += fmt::format("  IF (:C{0} = 1 AND :R{0}_{1} > 0) THEN\n  BEGIN\n", c, shape_->link_output);
    body += "    " + call(chain_->procedure.ProcedureName(), chained_arguments, chained_returned);
    body += fmt::format("    M{} = 1;\n  END\n", c);
  }
  // Example: two calls of P with one INTEGER input and one INTEGER output give "EXECUTE BLOCK
  // (I0_0 INTEGER = ?, I1_0 INTEGER = ?) RETURNS (R0_0 INTEGER, R1_0 INTEGER) AS BEGIN EXECUTE
  // PROCEDURE P(:I0_0) RETURNING_VALUES :R0_0; EXECUTE PROCEDURE P(:I1_0) RETURNING_VALUES :R1_0;
  // SUSPEND; END".
  std::string sql = "EXECUTE BLOCK";
  if (!inputs.empty()) sql += " (" + inputs + ")";
  sql += "\n";
  if (!outputs.empty()) sql += "RETURNS (" + outputs + ")\n";
  sql += "AS\nBEGIN\n" + body;
  // Without SUSPEND a block that returns values gives no row.
  if (!outputs.empty()) sql += "  SUSPEND;\n";
  return sql + "END";
}

}  // namespace zv::fb
