// TTransferGuard: the window's one lock around whole-disk transfers. Every command that can reach
// the drive holds it; only under it does the event loop run between a transfer's chunks.
#pragma once

#include <functional>

namespace dravik {

class TTransferGuard {
 public:
  // OnChange(true) when the lock is taken, OnChange(false) when it is given back.
  explicit TTransferGuard(std::function<void(bool Running)> OnChange) : onChange_(std::move(OnChange)) {}
  TTransferGuard(const TTransferGuard&) = delete;
  TTransferGuard& operator=(const TTransferGuard&) = delete;

  // Held for the length of one command; false when another command holds the lock already.
  class TLock {
   public:
    TLock(TLock&& Other) noexcept : guard_(Other.guard_) { Other.guard_ = nullptr; }
    TLock& operator=(TLock&&) = delete;
    ~TLock();
    explicit operator bool() const { return guard_ != nullptr; }

   private:
    friend class TTransferGuard;
    explicit TLock(TTransferGuard* Guard) : guard_(Guard) {}
    TTransferGuard* guard_;
  };

  [[nodiscard]] TLock Acquire();
  bool Running() const { return running_; }
  // The session's ProcessMessages. Without the lock the event loop does not run, so a transfer
  // that some command starts unguarded cannot let another command act on the session meanwhile.
  void ProcessMessages() const;

 private:
  std::function<void(bool)> onChange_;
  bool running_ = false;
};

}  // namespace dravik
