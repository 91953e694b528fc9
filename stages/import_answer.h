#pragma once

namespace zv {

// What a CRM import procedure answers for one record: its action code
// (OAKCJA, whose low 8 bits the stages act on) and the CRM id of the record.
struct ImportAnswer {
  int action = 0;
  int id = -1;
};

}  // namespace zv
