// The extract command of dravik-cli: the image's tree into a folder, with one error line for
// each node that could not be written and a summary with the total written.
#include "cli/ExtractCommand.h"

#include <cstdio>
#include <cstring>

#include "cli/CliOutput.h"
#include "cli/ImageLoad.h"
#include "platform/GbkText.h"

namespace dravik {

namespace {
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// Turns each pass-over reason into the text after the node's name. Only CreateFailed, WriteFailed
// and FolderLost add the system's message for node.Error. A reason not listed gives empty text.
std::string Reason(const TPassedOver& node) {
  switch (node.Reason) {
    case TPassOverReason::UnsafeName:
      return "its name would reach outside its folder";
    case TPassOverReason::ImageFile:
      return "its name reaches the image being read, which is never replaced";
    case TPassOverReason::CreateFailed:
      return std::string("cannot create it: ") + std::strerror(node.Error);
    case TPassOverReason::WriteFailed:
      return std::string("cannot write it whole (the part written is removed): ") + std::strerror(node.Error);
    case TPassOverReason::FolderLost:
      return std::string("its folder cannot be opened again: ") + std::strerror(node.Error);
    case TPassOverReason::NameTaken:
      return "its name here is that of another file or folder of the image, already extracted";
  }
  return {};
}

// The singular form is used only for exactly 1, so 0 reads as plural: Count(0, "file", "files")
// gives "0 files".
std::string Count(uint64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// With no nodes below, a line ends right after its reason. A count of 3 gives " (nor the 3 files
// and folders below it)".
std::string Below(uint32_t count) {
  if (count == 0) return {};
  return " (nor the " + Count(count, "file or folder", "files and folders") + " below it)";
}
}  // namespace

// notDone is copied into the handler because the handler is called after this function has
// returned.
void TellPassedOver(TFloppyImg& image, const std::string& notDone) {
  // Each node passed over is told at once: a run that is stopped has said what it left out.
  image.OnPassedOver = [notDone](const TPassedOver& node) {
    // The node's path is held in GBK and is converted to UTF-8 before it is printed.
    TCliOutput::Error(GbkToUtf8(node.Path), notDone + ": " + Reason(node) + Below(node.Below));
  };
}

// A folder error is checked first, then a shortage of space; either one means nothing was written.
// Otherwise the summary is always printed, even for a partial extraction, and the exit status
// comes from report.Complete().
int ExtractionStatus(const TExtractReport& report, const std::string& folder, const std::string& work,
                     const std::string& done) {
  if (report.FolderError != 0) {
    TCliOutput::Error(folder, std::string("cannot write into this folder: ") + std::strerror(report.FolderError));
    return ExitFailed;
  }
  if (report.NoSpace) {
    TCliOutput::Error(folder, "not enough free space: the " + work + " needs " + std::to_string(report.TotalBytes) +
                                  " bytes, " + std::to_string(report.FreeBytes) + " bytes are free; nothing written");
    return ExitFailed;
  }
  // The summary looks like "extracted 1 file and 2 folders, 512 bytes of 1024".
  const std::string summary = done + " " + Count(report.Files, "file", "files") + " and " +
                              Count(report.Folders, "folder", "folders") + ", " + std::to_string(report.WrittenBytes) +
                              " bytes of " + std::to_string(report.TotalBytes);
  std::fprintf(stderr, "%s\n", summary.c_str());
  return report.Complete() ? ExitOk : ExitFailed;
}

// The handler is installed before ExtractTree so that nodes are reported during the run. The image
// handle is closed and reset to NoHandle afterwards, and the status is read from
// image.LastExtract.
int CommandExtract(TFloppyImg& image, const std::string& path, const std::string& folder) {
  if (image.LoadImage(path) == LoadNothing) {
    TCliOutput::Error(path, LoadFailure(image));
    return ExitFailed;
  }
  TellPassedOver(image, "not extracted");
  image.ExtractTree(image.Root.get(), folder);
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  return ExtractionStatus(image.LastExtract, folder, "extraction", "extracted");
}

}  // namespace dravik
