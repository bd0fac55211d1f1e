// `dravik-cli catalog`: images and folders of images recorded into an SQLite catalogue, and the
// catalogue asked which disks hold a file and which are damaged. Absent from builds without SQLite.
#include "cli/CatalogCommand.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "catalog/CatalogDb.h"
#include "catalog/CatalogWalk.h"
#include "catalog/PathText.h"
#include "cli/ProgressBar.h"

namespace dravik {

namespace {

// Exit codes of the command: 0 on success, 1 for any failure, including a recording run in which
// not every path was found.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// One object serves both modes. The constructor binds CLI11 options to its own fields, so those
// fields hold the parsed values only after the app has parsed. That is why Parsed, Validate and
// Run are called only after parsing.
class TCatalog final : public TCatalogCommand {
 public:
  explicit TCatalog(CLI::App& app) {
    command_ = app.add_subcommand(
        "catalog", "Record images and folders of images into an SQLite catalogue, or search it (--find, --damaged)");
    command_->add_option("DB", db_, "The catalogue (an SQLite database, created when missing)")->required();
    command_->add_option("PATH", paths_, "Image files and folders to walk for images");
    // CLI11 rejects 0 and anything above 256, so a jobs_ of 0 can only mean the option was left
    // out.
    command_->add_option("--jobs", jobs_, "Images read at once (default: the number of processors)")
        ->check(CLI::Range(1, 256));
    command_->add_option("--find", find_, "The disks that hold a file of this name or digest (MD5, SHA-1, SHA-256)");
    command_->add_flag("--damaged", damaged_, "The disks with sectors that their map does not call good");
    command_->add_flag("--json", json_, "With --find or --damaged: a JSON array");
  }

  bool Parsed() const override { return command_->parsed(); }

  // Keeps the two modes apart: recording takes PATHs, and searching takes exactly one of --find or
  // --damaged. For example, "catalog db --find a.txt dir" fails here because PATH is given with
  // --find.
  void Validate() const override {
    if (!Parsed()) return;
    const bool searching = !find_.empty() || damaged_;
    if (!find_.empty() && damaged_) throw CLI::ExcludesError("--find", "--damaged");
    if (searching && !paths_.empty()) throw CLI::ValidationError("PATH", "is not taken with --find or --damaged");
    if (!searching && paths_.empty()) throw CLI::ValidationError("PATH", "give images or folders, or --find or --damaged");
    if (json_ && !searching) throw CLI::ValidationError("--json", "is taken with --find or --damaged only");
    // The option's count, not jobs_, tells whether --jobs was given.
    if (searching && command_->count("--jobs") > 0) throw CLI::ValidationError("--jobs", "is not taken with --find or --damaged");
  }

  int Run(const TCliOutput& out) const override {
    // With neither --find nor --damaged, the PATHs that Validate required are recorded.
    return find_.empty() && !damaged_ ? Record() : Search(out);
  }

 private:
  int Record() const {
    std::string error;
    std::unique_ptr<TCatalogDb> db = TCatalogDb::OpenForWriting(db_, error);
    if (!db) {
      TCliOutput::Error(error);
      return ExitFailed;
    }
    TProgressBar bar;
    TCatalogRun run;
    run.Roots = paths_;
    // hardware_concurrency may report 0, and the max keeps at least one job.
    run.Jobs = jobs_ != 0 ? jobs_ : std::max(1u, std::thread::hardware_concurrency());
    run.Progress = [&bar](size_t done, size_t total) {
      bar.Show(static_cast<int32_t>(done), static_cast<int32_t>(total), "cataloguing", "files");
    };
    // The bar is cleared first so the warning line does not share the terminal line with the
    // partly drawn bar.
    run.Warn = [&bar](const std::string& what, const std::string& why) {
      bar.Clear();
      TCliOutput::Error(PathText(what), why);
    };
    TCatalogSummary summary;
    // summary.Error is printed when writing stops; the counts are only printed after a whole run.
    const bool written = RunCatalog(*db, run, summary);
    bar.Finish();
    if (!written) {
      TCliOutput::Error(summary.Error);
      TCliOutput::Error(db_, "the images recorded before this one are whole; run the same command again to go on");
      return ExitFailed;
    }
    // Printed through the static Utf8, so --encoding gbk does not change this line.
    TCliOutput::Utf8("recorded " + std::to_string(summary.Recorded) + " images (" + std::to_string(summary.Failed) +
                     " with an error), " + std::to_string(summary.Unchanged) + " unchanged, " +
                     std::to_string(summary.NotImages) + " files that are no floppy images");
    // Even after a complete write, the exit code is 1 when summary.AllFound is false.
    return summary.AllFound ? ExitOk : ExitFailed;
  }

  int Search(const TCliOutput& out) const {
    std::string error;
    std::unique_ptr<TCatalogDb> db = TCatalogDb::OpenForReading(db_, error);
    if (!db) {
      TCliOutput::Error(error);
      return ExitFailed;
    }
    // The results are collected and dumped only in JSON mode. With no matches, JSON mode prints
    // "[]", text mode prints nothing, and the exit code is still 0.
    nlohmann::json rows = nlohmann::json::array();
    if (!find_.empty()) {
      std::vector<TFoundFile> found;
      if (!db->Find(find_, found, error)) {
        TCliOutput::Error(error);
        return ExitFailed;
      }
      for (const TFoundFile& file : found) {
        if (json_) {
          // An empty file path or digest becomes JSON null. In text mode an empty path is shown as
          // the whole image.
          rows.push_back({{"image", file.ImagePath}, {"path", file.FilePath.empty() ? nlohmann::json(nullptr) : nlohmann::json(file.FilePath)},
                          {"size", file.Size}, {"sha256", file.Sha256.empty() ? nlohmann::json(nullptr) : nlohmann::json(file.Sha256)}});
        } else {
          out.Utf8Line(file.ImagePath + ": " + (file.FilePath.empty() ? std::string("(the whole image)") : file.FilePath));
        }
      }
    } else {
      std::vector<TDamagedImage> damaged;
      if (!db->Damaged(damaged, error)) {
        TCliOutput::Error(error);
        return ExitFailed;
      }
      for (const TDamagedImage& image : damaged) {
        if (json_) {
          rows.push_back({{"image", image.ImagePath}, {"sectors_not_good", image.SectorsNotGood},
                          {"damaged_files", image.DamagedFiles}});
        } else {
          out.Utf8Line(image.ImagePath + ": " + std::to_string(image.SectorsNotGood) + " sectors not good, " +
                       std::to_string(image.DamagedFiles) + " files or folders damaged");
        }
      }
    }
    if (json_) TCliOutput::Utf8(rows.dump(2));
    return ExitOk;
  }

  // The subcommand belongs to the app; this object only points to it.
  CLI::App* command_ = nullptr;
  std::string db_;
  std::vector<std::string> paths_;
  unsigned jobs_ = 0;
  std::string find_;
  bool damaged_ = false;
  bool json_ = false;
};

}  // namespace

// Builds the object that registers the catalog subcommand on app.
std::unique_ptr<TCatalogCommand> AddCatalogCommand(CLI::App& app) { return std::make_unique<TCatalog>(app); }

}  // namespace dravik
