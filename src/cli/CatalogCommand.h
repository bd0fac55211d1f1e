// `dravik-cli catalog`: images and folders of images recorded into an SQLite catalogue, and the
// catalogue asked which disks hold a file and which are damaged. Absent from builds without SQLite.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>

#include "cli/CliOutput.h"

namespace dravik {

class TCatalogCommand {
 public:
  virtual ~TCatalogCommand() = default;
  virtual bool Parsed() const = 0;
  // Checks the options that CLI11 cannot check alone; throws CLI::ParseError.
  virtual void Validate() const = 0;
  virtual int Run(const TCliOutput& out) const = 0;
};

// Adds the subcommand to app where the catalogue is built in; else gives one that is never parsed.
std::unique_ptr<TCatalogCommand> AddCatalogCommand(CLI::App& app);

}  // namespace dravik
