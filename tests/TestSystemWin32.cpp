// What the tests ask of the system on Windows: scratch folders, links, large files and running
// commands with their output collected (CreateProcessW with the output going to files).
#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"
#include "platform/WidePath.h"

namespace dravik::testing {

namespace {
// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
  // An argument with no space, tab or quote passes as it is; an empty one still gets quoted, so it
  // reaches the child as an empty argument instead of vanishing.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character: before a quote they are doubled plus one
    // to escape it, elsewhere they stay literal. For example, a\"b becomes "a\\\"b".
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // The handle is made inheritable so that the child started with bInheritHandles TRUE can write
  // to it as its standard stream.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

TScratchDir::TScratchDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  // CreateDirectoryW fails on a name that exists, so each attempt shifts the tick-based suffix by
  // one, up to 1000 names before giving up.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate =
        base + "\\dravik-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryW(WidePath(candidate).c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

bool MakeHardLink(const std::string& existing, const std::string& newName) {
  return CreateHardLinkW(WidePath(newName).c_str(), WidePath(existing).c_str(), nullptr);
}

bool MakeSymbolicLink(const std::string& target, const std::string& linkName) {
  const DWORD attributes = GetFileAttributesW(WidePath(target).c_str());
  // A target that is a directory needs the directory flag; a missing target gets a file link.
  const DWORD flags = (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                          ? SYMBOLIC_LINK_FLAG_DIRECTORY
                          : 0;
  // Wine answers success and makes nothing: only a link that is there counts.
  return CreateSymbolicLinkW(WidePath(linkName).c_str(), WidePath(target).c_str(), flags) &&
         GetFileAttributesW(WidePath(linkName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows has no FIFO in its folders: named pipes live in their own name space.
bool MakeFifo(const std::string&) { return false; }

// Windows has no limit of a process's file sizes.
TFileSizeLimit::TFileSizeLimit(uint64_t) {}
TFileSizeLimit::~TFileSizeLimit() = default;

bool MakeFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr); }

bool RemoveFile(const std::string& path) {
  // Clears the read-only attribute first, since DeleteFileW refuses read-only files; the result of
  // this call is ignored.
  SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(WidePath(path).c_str());
}

void SetEnvironment(const std::string& name, const std::string& value) {
  _wputenv_s(Utf8ToWide(name).c_str(), Utf8ToWide(value).c_str());
}

// An empty value removes the variable on Windows.
void UnsetEnvironment(const std::string& name) { _wputenv_s(Utf8ToWide(name).c_str(), L""); }

std::string SystemGbk(uint16_t unit) {
  const wchar_t wide = static_cast<wchar_t>(unit);
  char out[4];
  BOOL defaulted = FALSE;
  // Code page 936 with WC_NO_BEST_FIT_CHARS, plus the defaulted check, yields an empty string for
  // a unit that has no GBK form, instead of a substitute character.
  const int length = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr, &defaulted);
  return length > 0 && !defaulted ? std::string(out, static_cast<size_t>(length)) : std::string();
}

bool MakeLargeFile(const std::string& path, const std::vector<uint8_t>& start, uint64_t size) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  DWORD returned = 0;
  // Marking the file sparse lets the later seek and SetEndOfFile reach the size without writing
  // zeros; its result is not checked, so the file is still made where sparse files are refused.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  // Writes the start bytes and then moves the end of the file to size; any failed step, or a short
  // write, makes the result false.
  const bool made = ::WriteFile(file, start.data(), static_cast<DWORD>(start.size()), &written, nullptr) &&
                    written == start.size() && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  ::CloseHandle(file);
  return made;
}

TCommandResult RunCommand(const std::vector<std::string>& argv) {
  TScratchDir scratch;
  const std::wstring outPath = WidePath(scratch / "out");
  const std::wstring errPath = WidePath(scratch / "err");
  std::wstring commandLine;
  // Arguments are joined with single spaces, each quoted so that the child's CommandLineToArgvW
  // splits them back into the same list.
  for (const std::string& argument : argv) commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Utf8ToWide(argument));

  TCommandResult result;
  bool timedOut = false;
  HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  // Standard input comes from NUL, so a child that reads it gets end of file at once.
  HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // If the process cannot start, the exit code keeps its default value and both outputs are read
  // from the empty files created above.
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    // A command that hangs fails its test with what it printed, instead of stopping the suite.
    const DWORD limit = static_cast<DWORD>(CommandTimeLimit.count()) * 1000;
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
      // Waits after TerminateProcess so that the exit code is final and the child's file handles
      // are released before the files are read.
      WaitForSingleObject(process.hProcess, INFINITE);
      timedOut = true;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  // The parent's copies are closed before reading; INVALID_HANDLE_VALUE marks a file that failed
  // to open.
  for (HANDLE h : {out, err, in})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  const std::vector<uint8_t> outBytes = ReadFile(scratch / "out");
  const std::vector<uint8_t> errBytes = ReadFile(scratch / "err");
  result.out.assign(outBytes.begin(), outBytes.end());
  result.err.assign(errBytes.begin(), errBytes.end());
  // The note goes after the captured error text, so what the command printed before it was killed
  // is kept.
  if (timedOut) result.err += "\n[still running after " + std::to_string(CommandTimeLimit.count()) + " s: killed]\n";
  return result;
}

// The tests' helper programs (mkfs.fat, mcopy) are Linux programs: their comparisons run there.
bool HaveProgram(const std::string&) { return false; }

}  // namespace dravik::testing
