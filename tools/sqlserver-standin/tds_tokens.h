#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sqlserver-standin/sql_types.h"

// Writers of the reply tokens of the tabular data stream, each appending to a
// reply buffer.
namespace zv::standin::tds {

namespace token {
inline constexpr std::uint8_t kReturnStatus = 0x79;
inline constexpr std::uint8_t kColMetadata = 0x81;
inline constexpr std::uint8_t kError = 0xAA;
inline constexpr std::uint8_t kInfo = 0xAB;
inline constexpr std::uint8_t kReturnValue = 0xAC;
inline constexpr std::uint8_t kLoginAck = 0xAD;
inline constexpr std::uint8_t kRow = 0xD1;
inline constexpr std::uint8_t kEnvChange = 0xE3;
inline constexpr std::uint8_t kDone = 0xFD;
inline constexpr std::uint8_t kDoneProc = 0xFE;
inline constexpr std::uint8_t kDoneInProc = 0xFF;
}  // namespace token

namespace done {
inline constexpr std::uint16_t kFinal = 0x00;
inline constexpr std::uint16_t kMore = 0x01;
inline constexpr std::uint16_t kError = 0x02;
inline constexpr std::uint16_t kCount = 0x10;
inline constexpr std::uint16_t kAttention = 0x20;
}  // namespace done

// Current-command codes carried by DONE tokens.
namespace command {
inline constexpr std::uint16_t kNone = 0x00;
inline constexpr std::uint16_t kSelect = 0xC1;
inline constexpr std::uint16_t kSet = 0xFF;
}  // namespace command

namespace envchange {
inline constexpr std::uint8_t kDatabase = 1;
inline constexpr std::uint8_t kLanguage = 2;
inline constexpr std::uint8_t kPacketSize = 4;
inline constexpr std::uint8_t kCollation = 7;
inline constexpr std::uint8_t kBeginTransaction = 8;
inline constexpr std::uint8_t kCommitTransaction = 9;
inline constexpr std::uint8_t kRollbackTransaction = 10;
}  // namespace envchange

// Polish_CI_AS: LCID 0x0415, case-insensitive, width- and kana-insensitive, sort id 0.
inline constexpr std::uint8_t kCollation[5] = {0x15, 0x04, 0xD0, 0x00, 0x00};

struct ResultColumn {
  std::string name;
  ColumnType type;
};

void PutEnvChange(std::string& out, std::uint8_t type, std::string_view new_value, std::string_view old_value);
void PutCollationChange(std::string& out);
// A transaction begin/commit/rollback notice with an 8-byte descriptor.
void PutTransactionChange(std::string& out, std::uint8_t type, std::uint64_t descriptor);
void PutLoginAck(std::string& out, std::string_view program, std::uint32_t tds_version, std::uint32_t product_version);
void PutDone(std::string& out, std::uint8_t token, std::uint16_t status, std::uint16_t command, std::uint64_t rows);
void PutMessage(std::string& out, std::uint8_t token, int number, int state, int severity, std::string_view text,
                std::string_view server, std::string_view procedure = {}, int line = 1);
void PutColMetadata(std::string& out, const std::vector<ResultColumn>& columns);
void PutReturnStatus(std::string& out, std::int32_t status);
void PutReturnValueInt(std::string& out, std::uint16_t ordinal, std::string_view name, std::int32_t value);

// Type description of a column (TYPE_INFO) and values in that type's layout.
void PutTypeInfo(std::string& out, ColumnType type);
void PutNull(std::string& out, ColumnType type);
// Throws SqlError 8115 (arithmetic overflow) when the value does not fit.
void PutInteger(std::string& out, ColumnType type, std::int64_t value);
void PutFloat(std::string& out, ColumnType type, double value);
void PutMoney(std::string& out, double value);
// A datetime given as days from 1900-01-01, the time of day as the fraction.
void PutDateTime(std::string& out, double days);
void PutText(std::string& out, ColumnType type, std::string_view utf8);

}  // namespace zv::standin::tds
