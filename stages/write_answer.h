#pragma once

namespace zv {

// What an import procedure answers for one record: its action code (OAKCJA,
// of which the stages use the low 8 bits) and the CRM id.
struct WriteAnswer {
  int action = 0;
  int id = -1;
};

// The low 8 bits of an action code: what the stages act on.
constexpr int ActionOf(const WriteAnswer& answer) { return answer.action & 0xFF; }

}  // namespace zv
