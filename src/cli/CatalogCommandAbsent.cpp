// `dravik-cli catalog` in a build without SQLite (the Windows one): the command does not exist,
// and the rest of the program is the same.
#include "cli/CatalogCommand.h"

namespace dravik {

namespace {
class TAbsentCatalog final : public TCatalogCommand {
 public:
  bool Parsed() const override { return false; }
  void Validate() const override {}
  int Run(const TCliOutput&) const override { return 1; }
};
}  // namespace

std::unique_ptr<TCatalogCommand> AddCatalogCommand(CLI::App&) { return std::make_unique<TAbsentCatalog>(); }

}  // namespace dravik
