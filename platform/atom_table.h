#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/control_channel.h"

namespace zv::platform {

// The texts that arrived with messages to this process, each under its own
// atom number until the handler deletes it. Bounded like the system table it
// stands in for: when full, no atom is given (0). Numbers are handed out in
// turn from one range, so a number deleted is not reused at once.
class AtomTable {
 public:
  static constexpr Atom kFirstAtom = 0xC000;
  static constexpr std::size_t kDefaultCapacity = 0x4000;

  explicit AtomTable(std::size_t capacity = kDefaultCapacity);

  // A fresh nonzero atom holding `text`; 0 when the table is full.
  Atom Add(std::string text);
  std::optional<std::string> Name(Atom atom) const;
  void Delete(Atom atom);
  std::size_t Size() const;

  // The table of this process.
  static AtomTable& Process();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Atom, std::string> texts_;
  std::size_t capacity_;
  std::size_t next_offset_ = 0;
};

}  // namespace zv::platform
