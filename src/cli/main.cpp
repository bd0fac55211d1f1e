// dravik-cli: the command-line host of the image session, for scripts and tests.
// Exit status: 0 success, 1 the operation failed, 2 a usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/AuthorCommands.h"
#include "cli/CatalogCommand.h"
#include "cli/CliOutput.h"
#include "cli/DeletedCommands.h"
#include "cli/DiskCommands.h"
#include "catalog/ContentDigests.h"
#include "cli/DfxmlCommand.h"
#include "cli/ExtractCommand.h"
#include "cli/FormatJson.h"
#include "cli/HashReport.h"
#include "cli/ImageLoad.h"
#include "cli/ImdSave.h"
#include "cli/JsonReport.h"
#include "cli/RescueCommands.h"
#include "platform/FileCopy.h"
#include "platform/PathInfo.h"
#include "platform/ProgramArguments.h"
#include "platform/SameFile.h"
#include "session/FloppyImg.h"
#include "session/OpenImageLog.h"

namespace dravik {
namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
// Every CLI11 parse or validation failure ends with this status, whatever code CLI11 itself gives;
// a help or version request ends with ExitOk instead.
constexpr int ExitUsage = 2;

// Both the session's TestInfo hook and the open log print through out, so the user sees what
// opening the image reports. The lambdas hold out by reference; out is declared before image in
// Run and so outlives it.
int CommandOpen(TFloppyImg& image, const TCliOutput& out, const std::string& path) {
  image.TestInfo = [&out](TFloppyImg*, const std::string& line) { out.Line(line); };
  std::string imagePath;
  int result = OpenImageWithLog(image, path, imagePath, [&out](const std::string& line) { out.Line(line); });
  // Any load result other than LoadNothing counts as success, whether the image was opened raw or
  // converted.
  if (result != LoadNothing) return ExitOk;
  TCliOutput::Error(path, LoadFailure(image));
  return ExitFailed;
}

// A failed load returns ExitFailed and prints no message of its own here. JSON goes through the
// static Utf8 writer rather than through out.
int CommandList(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json) {
  if (LoadQuietly(image, path) == LoadNothing) return ExitFailed;
  if (json) {
    TCliOutput::Utf8(TreeJson(image.Root.get()).dump(2));
  } else {
    // ListTree reports each line through the TestInfo hook, so the hook must point at out before
    // the tree is walked.
    image.TestInfo = [&out](TFloppyImg*, const std::string& line) { out.Line(line); };
    image.ListTree(image.Root.get());
  }
  return ExitOk;
}

int CommandInfo(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json) {
  if (json) {
    // LoadForReading leaves image.ImageHandle open; the digests below read through that handle.
    const int loaded = LoadForReading(image, path);
    if (loaded == LoadNothing) return ExitFailed;
    // The digests are of the raw dump, the converted one for an image of another format.
    std::vector<std::string> digests;
    const bool digested = WholeFileDigests(image.ImageHandle, AllDigestKinds(), digests);
    // The handle is closed right after digesting, before either outcome is reported, and is reset
    // to NoHandle so that no later close sees a stale handle.
    CloseHandle(image.ImageHandle);
    image.ImageHandle = NoHandle;
    if (!digested) {
      TCliOutput::Error(path, "cannot be read to its end for its digests");
      return ExitFailed;
    }
    nlohmann::json report = BootJson(image.Boot);
    // The format name comes from the load result, so a converted image reports its own format and
    // not the raw dump's.
    report["format"] = LoadedFormatName(loaded, image.ArchiveFacts);
    report["archive"] = ArchiveJson(image.ArchiveFacts);
    // update merges the digest keys into the top-level object; a digest key with the name of a
    // boot field would replace that field.
    report.update(DigestsJson(AllDigestKinds(), digests));
    TCliOutput::Utf8(report.dump(2));
  } else {
    if (LoadQuietly(image, path) == LoadNothing) return ExitFailed;
    for (const std::string& line : BootReportLines(image.Boot)) out.Line(line);
  }
  return ExitOk;
}

// Loads the image, refuses an OUT that is the source, refuses an existing OUT unless force is set,
// then writes IMD or a raw copy from the open handle. The handle is closed on every path after the
// load.
int CommandSave(TFloppyImg& image, const std::string& path, const std::string& out, bool force,
                const std::string& format) {
  const int result = image.LoadImage(path);
  if (result == LoadNothing) {
    TCliOutput::Error(path, LoadFailure(image));
    return ExitFailed;
  }
  // Exactly the file that was loaded, whatever spelling of its name was typed: the open raw
  // image, or the converted one; neither it nor the file it was converted from may be replaced.
  const THandle source = image.ImageHandle;
  // A result above LoadedRaw means a converted image in the working folder, so that temporary file
  // is named as the source; a raw image keeps the typed path.
  const std::string sourceName = result > LoadedRaw ? image.TempImagePath : path;
  int status = ExitOk;
  // IsSameFile catches OUT as another spelling of the open file. LoadedFile.Matches catches OUT as
  // the original file that a converted image came from.
  if (IsSameFile(source, out) || image.LoadedFile.Matches(FileIdOf(out))) {
    TCliOutput::Error(out, "is the image being saved; choose another name");
    status = ExitFailed;
  } else if (!force && PathExists(out)) {
    TCliOutput::Error(out, "already exists (--force replaces it)");
    status = ExitFailed;
  } else if (format == "imd" || (format.empty() && IsImdName(out))) {
    SectorStates states;
    std::string failure;
    // The sector count is the source's size divided by 512, rounded down: 1,474,560 bytes gives
    // 2880. A size of zero or less gives 0.
    const int64_t bytes = HandleSize(source);
    // failure is filled either by StatesForImd or by the assignment from SaveImdFile inside the
    // condition; both routes print the same string.
    if (!StatesForImd(image, path, static_cast<uint32_t>(bytes > 0 ? bytes / 512 : 0), states, failure) ||
        !(failure = SaveImdFile(source, sourceName, path, image.Boot, image.ArchiveFacts, states, out))
             .empty()) {
      TCliOutput::Error(failure);
      status = ExitFailed;
    }
  } else if (std::string failure = CopyOpenFile(source, sourceName, out, {image.LoadedFile}); !failure.empty()) {
    TCliOutput::Error(failure);
    status = ExitFailed;
  }
  // This also runs for the refused cases, so the handle opened by LoadImage never stays open.
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  return status;
}

// The words that attrib takes for changes (+R -H ...) look like options to the parser, "-h" aside,
// which stays the help: they are moved behind a "--", where every word is a positional argument.
void SeparateAttributeChanges(std::vector<std::string>& arguments) {
  // Starts after the program name, so arguments must hold at least that one word.
  auto attrib = arguments.begin() + 1;
  // The command is the first word that is neither an option nor the value of --encoding.
  while (attrib != arguments.end() && ((*attrib)[0] == '-' || attrib[-1] == "--encoding")) {
    // A "--" before the command means every later word is already positional, so nothing is moved.
    if (*attrib == "--") return;
    ++attrib;
  }
  if (attrib == arguments.end() || *attrib != "attrib") return;
  std::vector<std::string> changes;
  // erase returns the next word, so the iterator advances only past words that stay.
  for (auto word = attrib + 1; word != arguments.end();) {
    // Words after an existing "--" are already positional and are left where they are.
    if (*word == "--") break;
    // A change is exactly two characters: a sign followed by one of R, H, S or A in either case.
    // "-H" is a change, but "-h" stays where it is and still asks for help.
    const bool change = word->size() == 2 && ((*word)[0] == '+' || (*word)[0] == '-') && *word != "-h" &&
                        std::string("RHSArhsa").find((*word)[1]) != std::string::npos;
    if (change) {
      changes.push_back(*word);
      word = arguments.erase(word);
    } else {
      ++word;
    }
  }
  // Example: "attrib a.img X +R -H" becomes "attrib a.img X -- +R -H". The changes keep the order
  // in which they were typed.
  if (changes.empty()) return;
  // If a "--" already follows the command, the changes go after the positional words behind it,
  // and no second "--" is added.
  if (std::find(attrib, arguments.end(), "--") == arguments.end()) arguments.push_back("--");
  arguments.insert(arguments.end(), changes.begin(), changes.end());
}

// Builds the parser and parses, then checks the rules that span options. It dispatches the
// image-authoring and catalogue commands before any session exists; every other command runs on
// one TFloppyImg.
int Run(int argc, char** argv) {
  FailOversizedWrites();
  CLI::App app{"Dravik: floppy disk images at the level of tracks and sectors", "dravik-cli"};
  // A positive count makes CLI11 require exactly one subcommand, which lets the dispatch below
  // treat write as the only case left at its end.
  app.require_subcommand(1);
  // A path such as /tmp/a.img is a path, also in the Windows build, where CLI11 would take it for an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "dravik-cli " DRAVIK_VERSION, "Print the version and exit");
  // Options of the program are taken after the subcommand too, as subcommand tools take them.
  app.fallthrough();
  std::string encoding = "utf-8";
  app.add_option("--encoding", encoding, "Text output: utf-8 (default) or gbk, the bytes as they are")
      ->check(CLI::IsMember({"utf-8", "gbk"}))
      ->capture_default_str();

  // path and json are shared by several subcommands. Only one subcommand parses, so at most one of
  // them fills these variables.
  std::string path;
  bool json = false;
  CLI::App* open = app.add_subcommand("open", "Open an image and print the log the window would show");
  open->add_option("PATH", path, "Image file")->required();
  CLI::App* list = app.add_subcommand("list", "List every file and folder of an image");
  list->add_option("IMAGE", path, "Image file")->required();
  list->add_flag("--json", json, "A JSON array of nodes");
  // rescue.map is shared by list, dfxml, damage and map; damage and map also share rescue.json.
  TRescueOptions rescue;
  list->add_option("--map", rescue.map,
                   "Mark the entries that the bad sectors of this mapfile hit (without MAP: IMAGE.map, else the "
                   "states an archive image recorded)")
      ->expected(0, 1);
  // The raw text of --hash is kept here and turned into digestKinds only after parsing.
  std::string hashes;
  list->add_option("--hash", hashes, "Each file's digests, any of md5,sha1,sha256 in the order given");
  bool deleted = false;
  list->add_flag("--deleted", deleted,
                 "List the deleted entries instead (first byte 0xE5), with how much of each is still there");
  std::string dfxmlOutput;
  CLI::App* dfxml = app.add_subcommand("dfxml", "Describe an image, its volume and every file in DFXML");
  dfxml->add_option("IMAGE", path, "Image file")->required();
  dfxml->add_option("--map", rescue.map, "Mapfile of the image, marking the files it hits (default IMAGE.map when it exists)");
  dfxml->add_option("-o,--output", dfxmlOutput, "Write the document into this new file instead of standard output");
  bool dfxmlExtended = false;
  dfxml->add_flag("--extended", dfxmlExtended,
                  "Add Dravik's own elements (attributes, first clusters, boot parameters, damage), which the DFXML schema does not allow");
  CLI::App* info = app.add_subcommand("info", "Show the boot parameters of an image");
  info->add_option("IMAGE", path, "Image file")->required();
  info->add_flag("--json", json, "A JSON object");
  std::string target;
  CLI::App* extract = app.add_subcommand("extract", "Write every file and folder of an image into a folder");
  extract->add_option("IMAGE", path, "Image file")->required();
  extract->add_option("FOLDER", target, "Target folder (created when missing)")->required();
  std::vector<std::string> recoverPaths;
  bool skipAllocated = false;
  CLI::App* recover = app.add_subcommand("recover", "Write deleted files and folders of an image into a folder");
  recover->add_option("IMAGE", path, "Image file")->required();
  recover->add_option("FOLDER", target, "Target folder (created when missing)")->required();
  recover->add_option("PATH", recoverPaths,
                      "Deleted files or folders to recover, as list --deleted prints them (\\DOCS\\_EPORT.TXT; "
                      "\"/\" may stand for \"\\\"); without any, all of them");
  recover->add_flag("--skip-allocated", skipAllocated,
                    "Step over clusters that the FAT gives to live files instead of copying them");
  bool force = false;
  CLI::App* save = app.add_subcommand("save", "Save an image as its raw sector dump (converted when needed) or as ImageDisk");
  save->add_option("IMAGE", path, "Image file")->required();
  save->add_option("OUT", target, "New image file")->required();
  save->add_flag("--force", force, "Replace OUT when it exists");
  std::string saveFormat;
  save->add_option("--format", saveFormat, "imd (ImageDisk, with each sector's state) or raw (default: imd for OUT.imd, else raw)")
      ->check(CLI::IsMember({"imd", "raw"}));
  CLI::App* damage = app.add_subcommand("damage", "Show what the sectors that are not good hold (boot, FAT, root, files)");
  damage->add_option("IMAGE", path, "Image file")->required();
  damage->add_option("--map", rescue.map, "Mapfile of the image (default IMAGE.map)");
  damage->add_flag("--json", rescue.json, "A JSON object");
  CLI::App* map = app.add_subcommand("map", "Show a mapfile as a grid: a row per track side, a character per sector");
  map->add_option("MAP", rescue.map, "Mapfile (GNU ddrescue's format), or an archive image (its map beside it, else its own states)")->required();
  map->add_flag("--json", rescue.json, "A JSON object");
  map->add_option("--image", rescue.image,
                  "The image the map describes, whose boot sector gives the tracks (default MAP without .map)");
  // The disk options are shared by read and write. verify is set only just before CommandWrite.
  TDiskOptions disk;
  const std::string deviceHelp =
      "Block device or file standing for drive A (default $DRAVIK_DRIVE_A or " + SystemDrivePath('A') + ")";
  CLI::App* read = app.add_subcommand("read", "Read the whole floppy into the working folder, then open it");
  read->add_option("--device", disk.device, deviceHelp);
  read->add_option("-o,--output", disk.output, "Also save the image read here");
  read->add_flag("--force", disk.force, "Replace the output file and its map when they exist");
  read->add_flag("--resume", disk.resume,
                 "Read only the sectors that the map of the output (or of the working folder's image) does not call good");
  read->add_option("--passes", disk.passes, "Passes over the sectors not yet good (default 1)")
      ->check(CLI::Range(1, 99));
  read->add_option("--map", disk.map, "The sector map (GNU ddrescue mapfile) to write or resume from (default OUT.map)");
  read->add_flag("--same-disk", disk.sameDisk,
                 "With --resume: the disk in the drive is the image's, though no sector good in the map can be read to compare");
  CLI::App* write = app.add_subcommand("write", "Write an image onto the floppy (converted first when needed) and verify it");
  write->add_option("--device", disk.device, deviceHelp);
  write->add_option("IMAGE", path, "Image file")->required();
  bool noVerify = false;
  write->add_flag("--no-verify", noVerify, "Do not read the written sectors back");

  TAuthorOptions author;
  CLI::App* newImage = app.add_subcommand("new", "Make a blank formatted image of a PC floppy size");
  newImage->add_option("IMAGE", author.image, "New image file")->required();
  newImage->add_option("--size", author.sizeKb, "Size in KB: 160, 180, 320, 360, 720, 1200, 1440 (default), 1680 or 2880")
      ->check(CLI::IsMember({160, 180, 320, 360, 720, 1200, 1440, 1680, 2880}));
  newImage->add_option("--label", author.label, "Volume label (11 bytes at most in GBK: 5 Chinese characters)");
  newImage->add_flag("--force", author.force, "Replace IMAGE when it exists (not a write-protected one; its mode kept)");
  // One help text for every authoring command whose --force only overrides the damage checks.
  const std::string damagedHelp = "Change the image even when it is damaged (chains crossed or looping, FAT copies that differ, bad sectors in its map)";
  CLI::App* add = app.add_subcommand("add", "Copy files and folders into an image");
  add->add_option("IMAGE", author.image, "Image file")->required();
  add->add_option("SOURCE", author.sources, "Files and folders to copy in, with everything below them")->required();
  add->add_option("--to", author.folder, "Folder in the image to copy into (default the root)");
  add->add_flag("--force", author.force, "Replace files of the same names; change the image even when it is damaged");
  CLI::App* mkdir = app.add_subcommand("mkdir", "Make a folder in an image");
  mkdir->add_option("IMAGE", author.image, "Image file")->required();
  mkdir->add_option("PATH", author.path, "The new folder, its parent folders existing (\\DOCS\\OLD)")->required();
  mkdir->add_flag("--force", author.force, damagedHelp);
  CLI::App* remove = app.add_subcommand("delete", "Delete a file or folder of an image as DOS does");
  remove->add_option("IMAGE", author.image, "Image file")->required();
  remove->add_option("PATH", author.path, "The file or folder in the image")->required();
  remove->add_flag("-r,--recursive", author.recursive, "Delete a folder with everything in it");
  remove->add_flag("--force", author.force, damagedHelp);
  CLI::App* rename = app.add_subcommand("rename", "Give a file or folder of an image a new name in its folder");
  rename->add_option("IMAGE", author.image, "Image file")->required();
  rename->add_option("PATH", author.path, "The file or folder in the image")->required();
  rename->add_option("NEWNAME", author.target, "Its new name (a name, not a path)")->required();
  rename->add_flag("--force", author.force, damagedHelp);
  CLI::App* move = app.add_subcommand("move", "Move a file or folder of an image into another folder of it");
  move->add_option("IMAGE", author.image, "Image file")->required();
  move->add_option("PATH", author.path, "The file or folder in the image")->required();
  move->add_option("TARGET", author.target, "A folder to move into, or the new path")->required();
  move->add_flag("--force", author.force, damagedHelp);
  CLI::App* attrib = app.add_subcommand("attrib", "Set (+) or clear (-) the attributes R, H, S and A of a file or folder of an image");
  attrib->add_option("IMAGE", author.image, "Image file")->required();
  attrib->add_option("PATH", author.path, "The file or folder in the image")->required();
  // The +X and -X words arrive here after SeparateAttributeChanges has moved them behind a "--".
  attrib->add_option("CHANGE", author.changes, "+R -R +H -H +S -S +A -A: read-only, hidden, system, archive")->required();
  attrib->add_flag("--force", author.force, damagedHelp);
  CLI::App* label = app.add_subcommand("label", "Print, set or remove the volume label of an image");
  label->add_option("IMAGE", author.image, "Image file")->required();
  label->add_option("TEXT", author.label, "The new label (without it and --clear: print the label)");
  label->add_flag("--clear", author.clearLabel, "Remove the label");
  label->add_flag("--force", author.force, damagedHelp);
  // The catalogue command registers its own subcommand. It is validated with the other rules below
  // and run before any session is made.
  const std::unique_ptr<TCatalogCommand> catalog = AddCatalogCommand(app);

  // Stays empty unless --hash was given and parsed.
  std::vector<TDigestKind> digestKinds;
  try {
    // The arguments as UTF-8, the core's path encoding, on every system.
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    SeparateAttributeChanges(arguments);
    std::vector<char*> pointers;
    // The pointers point into arguments, which stays alive and unchanged until parse returns.
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    app.parse(static_cast<int>(pointers.size()), pointers.data());
    // These cross-option rules are thrown as CLI11 errors, so they share the usage message and the
    // exit status of parser errors.
    if (deleted && list->count("--map") > 0) throw CLI::ExcludesError("--deleted", "--map");
    if (deleted && list->count("--hash") > 0) throw CLI::ExcludesError("--deleted", "--hash");
    // Said of a resume only; its help names that instead of CLI11's "Needs:" column.
    if (disk.sameDisk && !disk.resume) throw CLI::RequiresError("--same-disk", "--resume");
    // On a bad list, wrong receives the word that is not a known digest name.
    if (std::string wrong; list->count("--hash") > 0 && !ParseDigestList(hashes, digestKinds, wrong))
      throw CLI::ValidationError("--hash", "\"" + wrong + "\" is none of md5, sha1, sha256");
    // An empty TEXT cannot be told apart from no TEXT by its value alone, so the presence of TEXT
    // is taken from the parser's count.
    author.labelGiven = label->count("TEXT") > 0;
    if (author.labelGiven && author.clearLabel) throw CLI::ExcludesError("--clear", "TEXT");
    if (std::string wrong; attrib->parsed() && !CheckAttributeChanges(author.changes, wrong))
      throw CLI::ValidationError("CHANGE", "\"" + wrong + "\" is none of +R -R +H -H +S -S +A -A");
    catalog->Validate();
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error. CLI11 returns Success only for help and
    // version requests.
    int code = app.exit(e);
    return code == static_cast<int>(CLI::ExitCodes::Success) ? ExitOk : ExitUsage;
  }

  // GBK bytes are for a console that shows GBK (code page 936): its code page stays as it is.
  if (encoding != "gbk") ShowOutputAsUtf8();
  TCliOutput out(encoding == "gbk" ? TTextEncoding::Gbk : TTextEncoding::Utf8);
  // The changes of images need no session and no working folder of their own.
  if (newImage->parsed()) return CommandNew(out, author);
  if (add->parsed()) return CommandAdd(out, author);
  if (mkdir->parsed()) return CommandMakeFolder(out, author);
  if (remove->parsed()) return CommandDelete(out, author);
  if (rename->parsed()) return CommandRename(out, author);
  if (move->parsed()) return CommandMove(out, author);
  if (attrib->parsed()) return CommandAttrib(out, author);
  if (label->parsed()) return CommandLabel(out, author);
  // Each worker of a catalogue makes a session of its own.
  if (catalog->Parsed()) return catalog->Run(out);
  // The session's working-folder problem is known once it is constructed; every command below
  // needs that folder.
  TFloppyImg image;
  if (!image.WorkDirError.empty()) {
    TCliOutput::Error("working folder", image.WorkDirError);
    return ExitFailed;
  }
  if (open->parsed()) return CommandOpen(image, out, path);
  // --deleted is checked first; the exclusions above make it impossible together with --map or
  // --hash.
  if (list->parsed() && deleted) return CommandListDeleted(image, out, path, json);
  if (recover->parsed()) return CommandRecover(image, path, target, recoverPaths, skipAllocated);
  // With both --map and --hash, the damaged listing receives the digest kinds as well, and the
  // hashed listing below is not reached.
  if (list->parsed() && list->count("--map") > 0)
    return CommandListDamaged(image, out, path, {rescue.map, json, {}, digestKinds});
  if (list->parsed() && !digestKinds.empty()) return CommandListHashed(image, out, path, json, digestKinds);
  if (list->parsed()) return CommandList(image, out, path, json);
  if (dfxml->parsed()) return CommandDfxml(image, path, rescue.map, dfxmlOutput, dfxmlExtended);
  if (damage->parsed()) return CommandDamage(image, out, path, rescue);
  if (map->parsed()) return CommandMap(image, out, rescue);
  if (info->parsed()) return CommandInfo(image, out, path, json);
  if (extract->parsed()) return CommandExtract(image, path, target);
  if (save->parsed()) return CommandSave(image, path, target, force, saveFormat);
  if (read->parsed()) return CommandRead(image, out, disk);
  // Only write is left here, since every other subcommand has returned above; it is the one
  // command that reads disk.verify.
  disk.verify = !noVerify;
  return CommandWrite(image, out, path, disk);
}

}  // namespace
}  // namespace dravik

int main(int argc, char** argv) { return dravik::Run(argc, argv); }
