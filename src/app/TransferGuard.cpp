// TTransferGuard: the window's one lock around whole-disk transfers. Every command that can reach
// the drive holds it; only under it does the event loop run between a transfer's chunks.
#include "app/TransferGuard.h"

#include <QCoreApplication>

namespace dravik {

TTransferGuard::TLock TTransferGuard::Acquire() {
  if (running_) return TLock(nullptr);
  running_ = true;
  if (onChange_) onChange_(true);
  return TLock(this);
}

TTransferGuard::TLock::~TLock() {
  if (guard_ == nullptr) return;
  guard_->running_ = false;
  if (guard_->onChange_) guard_->onChange_(false);
}

void TTransferGuard::ProcessMessages() const {
  if (running_) QCoreApplication::processEvents();
}

}  // namespace dravik
