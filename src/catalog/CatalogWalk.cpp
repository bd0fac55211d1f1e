// A catalogue run: the images found under the paths given are described by worker threads, each
// with a session and working folder of its own, and recorded by one writer in the order found.
#include "catalog/CatalogWalk.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "catalog/FolderWalk.h"
#include "catalog/ImageDescription.h"
#include "catalog/PathText.h"
#include "platform/WorkFolder.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {

struct TDescribed {
  TImageOutcome Outcome = TImageOutcome::Described;
  TImageRecord Record;
};

// A session whose converted images go into a folder of its own inside the working folder: two
// images of the same name in different folders would otherwise meet under one temporary name.
struct TWorker {
  std::unique_ptr<TFloppyImg> Image = std::make_unique<TFloppyImg>();
  std::string Folder;
  ~TWorker() {
    if (!Folder.empty()) ::rmdir(Folder.c_str());
  }
  bool Prepare(std::string& error) {
    if (!Image->WorkDirError.empty()) {
      error = "working folder: " + Image->WorkDirError;
      return false;
    }
    std::string name = InWorkFolder(Image->WorkDir, "catalog-XXXXXX");
    if (mkdtemp(name.data()) == nullptr) {
      error = "working folder: cannot make " + name + ": " + std::strerror(errno);
      return false;
    }
    Folder = name;
    Image->WorkDir = Folder;
    return true;
  }
};

// The results between the workers and the writer: a worker takes the next candidate only while
// fewer than Window wait to be written, so memory stays the same however many images there are.
class TResultQueue {
 public:
  TResultQueue(size_t total, size_t window) : slots_(total), window_(window) {}

  // The next candidate for a worker, or none when all are taken or the run stops.
  std::optional<size_t> Take() {
    std::unique_lock lock(mutex_);
    taken_changed_.wait(lock, [&] { return stopped_ || next_ >= slots_.size() || next_ < written_ + window_; });
    if (stopped_ || next_ >= slots_.size()) return std::nullopt;
    return next_++;
  }
  void Put(size_t index, TDescribed described) {
    std::lock_guard lock(mutex_);
    slots_[index] = std::move(described);
    ready_.notify_all();
  }
  // The result of candidate index, once it is there; the slot is emptied.
  TDescribed Wait(size_t index) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return slots_[index].has_value(); });
    TDescribed described = std::move(*slots_[index]);
    slots_[index].reset();
    written_ = index + 1;
    taken_changed_.notify_all();
    return described;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    taken_changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable taken_changed_;
  std::vector<std::optional<TDescribed>> slots_;
  size_t window_;
  size_t next_ = 0;
  size_t written_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool RunCatalog(TCatalogDb& db, const TCatalogRun& run, TCatalogSummary& summary) {
  auto warn = [&run](const std::string& what, const std::string& why) {
    if (run.Warn) run.Warn(what, why);
  };
  std::vector<TCandidate> candidates;
  summary.AllFound = FindCandidates(run.Roots, candidates, warn);
  TKnownImages known;
  if (!db.LoadKnown(known, summary.Error)) return false;

  const size_t jobs = std::clamp<size_t>(run.Jobs, 1, std::max<size_t>(candidates.size(), 1));
  // Sessions are made one after the other: each prepares the shared working folder.
  std::vector<std::unique_ptr<TWorker>> workers;
  for (size_t i = 0; i < jobs; ++i) {
    workers.push_back(std::make_unique<TWorker>());
    if (!workers.back()->Prepare(summary.Error)) return false;
  }

  TResultQueue queue(candidates.size(), 4 * jobs);
  std::vector<std::thread> threads;
  for (const auto& worker : workers) {
    threads.emplace_back([&queue, &candidates, &known, image = worker->Image.get()] {
      while (const std::optional<size_t> index = queue.Take()) {
        TDescribed described;
        const TCandidate& candidate = candidates[*index];
        described.Outcome = DescribeImage(*image, candidate.Path, candidate.Named, known, described.Record);
        queue.Put(*index, std::move(described));
      }
    });
  }

  bool written = true;
  for (size_t i = 0; i < candidates.size() && written; ++i) {
    TDescribed described = queue.Wait(i);
    switch (described.Outcome) {
      case TImageOutcome::Unchanged: ++summary.Unchanged; break;
      case TImageOutcome::NotImage: ++summary.NotImages; break;
      case TImageOutcome::Described:
        written = db.Record(described.Record, summary.Error);
        if (!written) break;
        ++summary.Recorded;
        if (!described.Record.Error.empty()) {
          ++summary.Failed;
          warn(PathText(described.Record.Path), described.Record.Error);
        }
        break;
    }
    if (run.Progress) run.Progress(i + 1, candidates.size());
  }
  queue.Stop();
  for (std::thread& thread : threads) thread.join();
  return written;
}

}  // namespace dravik
