#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tools/sqlserver-standin/sql_types.h"

// Remote procedure call requests: the driver's way to run parameterised and
// prepared statements (sp_executesql, sp_prepare, sp_execute, ...).
namespace zv::standin {

// A parameter value as this server computes with it: integers as int64, real
// numbers, money and datetimes (days from 1900-01-01) as double, texts as UTF-8.
struct ParamValue {
  ColumnType type;
  std::variant<std::monostate, std::int64_t, double, std::string> value;

  bool IsNull() const { return std::holds_alternative<std::monostate>(value); }
};

struct RpcParameter {
  std::string name;  // "@P1"; may be empty (positional)
  bool output = false;
  ParamValue value;
};

namespace proc {
inline constexpr std::uint16_t kExecuteSql = 10;
inline constexpr std::uint16_t kPrepare = 11;
inline constexpr std::uint16_t kExecute = 12;
inline constexpr std::uint16_t kPrepExec = 13;
inline constexpr std::uint16_t kUnprepare = 15;
}  // namespace proc

struct RpcCall {
  std::string name;      // when called by name
  std::uint16_t id = 0;  // when called by number (proc::k...)
  std::vector<RpcParameter> parameters;
};

// Offset of the request body after the ALL_HEADERS block of batches and calls.
std::size_t SkipAllHeaders(std::span<const std::uint8_t> payload);

// Parses every call of an RPC request message. Throws ProtocolError on a
// malformed message and SqlError for parameter types this server does not take.
std::vector<RpcCall> ParseRpcRequest(std::span<const std::uint8_t> payload);

}  // namespace zv::standin
