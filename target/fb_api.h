#pragma once

#include <firebird/Interface.h>

// Access to the Firebird client's master interface and its status vectors.
namespace zv::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status vector for one client call; Check() raises its error, if any.
class Status {
 public:
  Status();
  ~Status();
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  Firebird::CheckStatusWrapper* get() noexcept { return &wrapper_; }
  bool Failed() const;
  void Check();

 private:
  Firebird::IStatus* status_;
  Firebird::CheckStatusWrapper wrapper_;
};

// Releases a reference-counted client object when it goes out of scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) noexcept : p_(p) {}
  ~Ref() { reset(); }
  Ref(Ref&& other) noexcept : p_(other.release()) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.release();
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  T* release() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset(T* p = nullptr) noexcept {
    if (p_) p_->release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zv::fb
