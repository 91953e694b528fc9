#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "shell/opcje.h"

// The import configuration: one KONFIMPORT row decoded into TOpcjeGImp, the
// schedule computed from it, the analysed period, and the database operations
// on the row through the process's target module. Those raise zv::Error (or a
// subclass) on failure.
namespace zv {

// A KONFIMPORT row, read column by column. A null reads as 0, an empty text
// or the zero date; a column the row does not have raises.
class KonfImportRow {
 public:
  virtual ~KonfImportRow() = default;
  virtual std::int32_t Integer(std::string_view column) const = 0;
  virtual std::string Text(std::string_view column) const = 0;
  virtual TDateTime DateTime(std::string_view column) const = 0;
};

// Fills the row's fields of `opcje` in the order the columns are read; the
// session and configuration keys, the start time and the lock key stay. When
// a column is missing the error leaves with the fields read before it already
// changed. `now` becomes CzasOdczytu.
void DecodeKonfImportRow(const KonfImportRow& row, TDateTime now, TOpcjeGImp& opcje);

// The first moment of DataNastepnego + k * interval (k = 0, 1, ...) not
// earlier than `now`; a DataNastepnego not in the past stays as it is. Raises
// when the next run lies in the past and the interval is zero or less, since
// no step would ever reach the present.
TDateTime NextRunTime(TDateTime data_nastepnego, TDateTime interval, TDateTime now);

// The first day of the analysed period at 00:00: for n < 0, `today` plus n
// days; otherwise the first day of today's month moved back by n months. Never
// before 1 January 1753, the first day of the source's date type.
TDateTime AnalysisPeriodStart(std::int32_t okres_analizy, TDateTime today = Today());

// Reads the KONFIMPORT row of opcje.IdKonfImport into opcje, in the target's
// main transaction (left running). No row for the key changes nothing.
void LoadConfiguration(TOpcjeGImp& opcje);

// Commits the transaction of the question query when active.
void CommitPytanieIfActive();

// Computes the next scheduled run (NextRunTime) and stores it with the start
// time, committed. Raises when the interval cannot reach the present.
void SaveNextRunTime(TOpcjeGImp& opcje);

// Clears the running mark and stores the moment the configuration was read as
// the last run, committed.
void SaveRunFinished(const TOpcjeGImp& opcje);

}  // namespace zv
