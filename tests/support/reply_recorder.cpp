/*
 * A window on its own loop thread records each message it receives with one of seven ids; for
 * three of them wparam is an atom, whose text is read and then deleted. Records go into received_
 * under mutex_, and an action set through OnEach runs on the loop thread after each record.
 */
#include "tests/support/reply_recorder.h"

#include "tests/support/unique_id.h"

namespace zv::test {

ReplyRecorder::ReplyRecorder() {
  loop_.Run([this] {
    window_ = std::make_unique<platform::Window>(loop_.Loop(), UniqueId("reply"));
    handle_ = window_->Handle();
    for (std::uint32_t id : {0x40Au, 0x40Bu, 0x46Au, 0x465u, 0x466u, 0x467u, 0x468u}) {
      const bool has_text = id == 0x40A || id == 0x40B || id == 0x46A;
      window_->On(id, [this, id, has_text](const platform::Message& m) {
        Received r{id, m.wparam, m.lparam, std::nullopt, std::chrono::steady_clock::now()};
        if (has_text) {
          // The text is read before DeleteAtom, and each message with text removes its atom once
          // it has been recorded.
          r.text = platform::GetAtomName(m.wparam);
          platform::DeleteAtom(m.wparam);
        }
        {
          std::lock_guard lock(mutex_);
          received_.push_back(r);
        }
        if (act_) act_(r);
        return platform::LResult{0};
      });
    }
    window_->On(kSync, [](const platform::Message&) { return platform::LResult{0}; });
  });
}

ReplyRecorder::~ReplyRecorder() {
  loop_.Run([this] { window_.reset(); });
}

void ReplyRecorder::OnEach(Action act) {
  loop_.Run([this, &act] { act_ = std::move(act); });
}

std::vector<ReplyRecorder::Received> ReplyRecorder::Messages() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> ReplyRecorder::Texts(std::uint32_t id) {
  std::vector<std::string> texts;
  for (const auto& r : Messages())
    if (r.id == id) texts.push_back(r.text.value_or("<no text>"));
  return texts;
}

}  // namespace zv::test
