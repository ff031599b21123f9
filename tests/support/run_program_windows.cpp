// The Windows side of run_program.h: CreateProcessW with the program's standard streams in
// temporary files; the faults that need POSIX (a file size limit) are refused.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <map>
#include <stdexcept>

#include "support/run_program.h"

namespace kz::test {

namespace {

// The processes started and not yet waited for, by id.
std::map<int, HANDLE>& processes() {
  static std::map<int, HANDLE> started;
  return started;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// space, a tab or a quote or is empty; backslashes doubled before a quote and at the end.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A temporary file removed when its last handle closes, open for reading and writing, and
// inherited by the program started next.
int scratch_fd() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, dir) == 0 || ::GetTempFileNameW(dir, L"kz", 0, name) == 0) {
    throw std::runtime_error("cannot make a temporary file");
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h = ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a temporary file");
  return ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
}

int open_output(const std::string& file) {
  if (file.empty()) return scratch_fd();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h = ::CreateFileW(wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file);
  return ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
}

HANDLE handle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::string slurp(int fd) {
  std::string text;
  ::_lseeki64(fd, 0, SEEK_SET);
  char buf[4096];
  int n = 0;
  while ((n = ::_read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::_close(fd);
  return text;
}

}  // namespace

std::unique_ptr<StartedProgram> start_program(const std::string& program,
                                              const std::vector<std::string>& args, const std::string& input,
                                              const RunFaults& faults) {
  if (faults.file_size_limit >= 0) {
    throw std::runtime_error("a file size limit needs POSIX (RLIMIT_FSIZE)");
  }
  const int in_fd = scratch_fd();
  if (::_write(in_fd, input.data(), static_cast<unsigned>(input.size())) != static_cast<int>(input.size())) {
    throw std::runtime_error("cannot write a program's input");
  }
  ::_lseeki64(in_fd, 0, SEEK_SET);
  const int out_fd = open_output(faults.out_file);
  const int err_fd = open_output(faults.err_file);

  std::wstring command = quoted(wide(program));
  for (const std::string& a : args) command += L" " + quoted(wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handle(in_fd);
  startup.hStdOutput = handle(out_fd);
  startup.hStdError = handle(err_fd);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    throw std::runtime_error("cannot start " + program);
  }
  ::CloseHandle(process.hThread);
  const int pid = static_cast<int>(process.dwProcessId);
  processes()[pid] = process.hProcess;
  return std::make_unique<StartedProgram>(pid, in_fd, out_fd, err_fd, faults);
}

bool StartedProgram::wrote_to_error() const {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(handle(err_fd_), &size) && size.QuadPart > 0;
}

RunResult StartedProgram::wait() {
  const HANDLE process = processes().at(pid_);
  processes().erase(pid_);
  const DWORD wait_ms =
      faults_.kill_after.count() >= 0 ? static_cast<DWORD>(faults_.kill_after.count() / 1000 + 1) : INFINITE;
  bool killed = false;
  if (::WaitForSingleObject(process, wait_ms) == WAIT_TIMEOUT) {
    ::TerminateProcess(process, 137);
    ::WaitForSingleObject(process, INFINITE);
    killed = true;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  RunResult result;
  // The program's standard input shared this open file, and so its position.
  result.input_read = ::_lseeki64(in_fd_, 0, SEEK_CUR);
  ::_close(in_fd_);
  // Windows has no signals: a killed program reports SIGKILL as POSIX would.
  if (killed) {
    result.signal = 9;
  } else {
    result.exit_code = static_cast<int>(code);
  }
  if (faults_.out_file.empty()) {
    result.out = slurp(out_fd_);
  } else {
    ::_close(out_fd_);
  }
  if (faults_.err_file.empty()) {
    result.err = slurp(err_fd_);
  } else {
    ::_close(err_fd_);
  }
  return result;
}

// This process passes over the console's Ctrl-C: it is meant for the programs it started. (A
// process made with Ctrl-C ignored would hand that on to them, so a handler says it is done.)
static BOOL WINAPI pass_over(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

std::vector<int> sendable_signals(const std::vector<std::string>&) {
  static const bool console = [] {
    // A console of its own: Ctrl-C reaches every program of a console, and the one the test was
    // started in holds the test runner too (under Wine, one that sends no events).
    ::FreeConsole();
    return ::AllocConsole() != 0 && ::SetConsoleCtrlHandler(pass_over, TRUE) != 0;
  }();
  if (!console) return {};
  return {SIGINT};
}

// The event reaches the program's handler in a thread of its own, some time later: this waits
// until the program has ended (at most 30 seconds), as a signal would end it before the test
// goes on (and lets go of a lock the program waits for).
void interrupt(const StartedProgram& program, int sig) {
  if (sig != SIGINT) throw std::runtime_error("Windows sends only Ctrl-C, for SIGINT");
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) throw std::runtime_error("cannot send Ctrl-C");
  ::WaitForSingleObject(processes().at(program.pid()), 30000);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const RunFaults& faults) {
  return start_program(program, args, input, faults)->wait();
}

}  // namespace kz::test
