/*
 * Keeps a mutex-guarded map from atom numbers to texts, with one shared instance per process.
 * Numbers are taken in rotating order from kFirstAtom upward.
 */
#include "platform/atom_table.h"

namespace zv::platform {

AtomTable::AtomTable(std::size_t capacity) : capacity_(capacity) {}

Atom AtomTable::Add(std::string text) {
  std::lock_guard lock(mutex_);
  if (texts_.size() >= capacity_) return 0;
  // This ends within capacity tries: fewer than capacity atoms are taken, so some offset in the
  // cycle is free, and numbers already taken are skipped.
  for (;;) {
    Atom atom = kFirstAtom + static_cast<Atom>(next_offset_);
    next_offset_ = (next_offset_ + 1) % capacity_;
    if (texts_.try_emplace(atom, std::move(text)).second) return atom;
  }
}

std::optional<std::string> AtomTable::Name(Atom atom) const {
  std::lock_guard lock(mutex_);
  auto found = texts_.find(atom);
  if (found == texts_.end()) return std::nullopt;
  return found->second;
}

void AtomTable::Delete(Atom atom) {
  std::lock_guard lock(mutex_);
  texts_.erase(atom);
}

std::size_t AtomTable::Size() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

AtomTable& AtomTable::Process() {
  static AtomTable table;
  return table;
}

}  // namespace zv::platform
