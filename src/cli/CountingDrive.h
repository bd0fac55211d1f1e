// A drive back-end that passes every call on to another and counts the sectors that moved,
// for the summary of a whole-disk transfer.
#pragma once

#include <memory>

#include "drive/DriveBackend.h"

namespace dravik {

class TCountingDrive : public TDriveBackend {
 public:
  TCountingDrive(std::unique_ptr<TDriveBackend> inner, uint64_t& moved) : inner_(std::move(inner)), moved_(moved) {}
  bool Open(char Drive, bool ForWrite) override { return inner_->Open(Drive, ForWrite); }
  TSectorStatus Transfer(char Drive, uint32_t FirstSector, uint16_t Count, uint8_t* Buffer, bool IsRead) override {
    const TSectorStatus status = inner_->Transfer(Drive, FirstSector, Count, Buffer, IsRead);
    if (status == StatusOk) moved_ += Count;
    return status;
  }
  void Close() override { inner_->Close(); }
  std::string OpenFailure() const override { return inner_->OpenFailure(); }
  uint32_t MediumSectors() const override { return inner_->MediumSectors(); }

 private:
  std::unique_ptr<TDriveBackend> inner_;
  uint64_t& moved_;
};

}  // namespace dravik
