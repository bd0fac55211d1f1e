// The commands of dravik-cli that build and change images: new, add, mkdir, delete, rename, move,
// attrib and label, each a whole change of the image file or none, with a line for each change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliOutput.h"

namespace dravik {

struct TAuthorOptions {
  std::string image;
  uint16_t sizeKb = 1440;             // new
  std::string label;                  // new --label, label TEXT
  bool labelGiven = false;            // label: TEXT was given
  bool clearLabel = false;            // label --clear
  std::vector<std::string> sources;   // add
  std::string folder;                 // add --to
  std::string path;                   // the entry inside the image
  std::string target;                 // rename's new name, move's target
  std::vector<std::string> changes;   // attrib: +R -H ...
  bool force = false;
  bool recursive = false;
};

// Whether every attrib change is one of +R -R +H -H +S -S +A -A (either case); else the one that is not.
bool CheckAttributeChanges(const std::vector<std::string>& changes, std::string& wrong);

int CommandNew(const TCliOutput& out, const TAuthorOptions& options);
int CommandAdd(const TCliOutput& out, const TAuthorOptions& options);
int CommandMakeFolder(const TCliOutput& out, const TAuthorOptions& options);
int CommandDelete(const TCliOutput& out, const TAuthorOptions& options);
int CommandRename(const TCliOutput& out, const TAuthorOptions& options);
int CommandMove(const TCliOutput& out, const TAuthorOptions& options);
int CommandAttrib(const TCliOutput& out, const TAuthorOptions& options);
int CommandLabel(const TCliOutput& out, const TAuthorOptions& options);

}  // namespace dravik
