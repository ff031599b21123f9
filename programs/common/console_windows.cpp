// programs/common/console_windows.cpp: the programs' console calls on Windows (console.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/console.h"

namespace kzprog::console {

namespace {

void (*g_clean_up)() noexcept = nullptr;

// The console's control events, given the exit status of the signal each stands for on POSIX.
BOOL WINAPI end_on_console_event(DWORD event) {
  int status = 0;
  switch (event) {
    case CTRL_C_EVENT:
      status = 128 + 2;
      break;  // SIGINT
    case CTRL_BREAK_EVENT:
      status = 128 + 3;
      break;  // SIGQUIT
    case CTRL_CLOSE_EVENT:
      status = 128 + 1;
      break;  // SIGHUP
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 128 + 15;
      break;  // SIGTERM
    default:
      return FALSE;
  }
  // The handler runs in a thread of its own while the program goes on: it ends the process at
  // once, as _exit does, without running the static destructors under the program's feet.
  if (g_clean_up != nullptr) g_clean_up();
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  return TRUE;
}

// The console input mode to give back, kept where the event handler can reach it.
HANDLE g_input = nullptr;
DWORD g_saved_mode = 0;
volatile LONG g_raw = 0;

bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

std::string narrow(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(words[i]));
  ::LocalFree(words);
  return args;
}

// A process started with Ctrl-C disabled inherits that, and its handlers never see Ctrl-C: an
// ignored interruption stays ignored without a check here.
void end_program_on_interruption(void (*clean_up)() noexcept) {
  g_clean_up = clean_up;
  ::SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

// Standard error too, so that messages are the same bytes as well.
void use_binary_standard_output() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool standard_input_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool console_of_its_own() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

int terminal_rows() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  if (!::GetConsoleScreenBufferInfo(out, &info) || !::GetConsoleMode(out, &mode)) return 24;
  ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return rows > 0 ? rows : 24;
}

void wait_for_one_key() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(in, &mode)) {
    char key = 0;
    DWORD got = 0;
    ::ReadFile(in, &key, 1, &got, nullptr);
    return;
  }
  g_input = in;
  g_saved_mode = mode;
  g_raw = 1;
  // Ctrl-C stays a control event (processed input); keys come one by one, unechoed.
  ::SetConsoleMode(in, (mode | ENABLE_PROCESSED_INPUT) & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  ::FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  ::SetConsoleMode(in, mode);
  g_raw = 0;
}

void restore_terminal() noexcept {
  if (g_raw != 0) ::SetConsoleMode(g_input, g_saved_mode);
}

int close_standard_output() {
  if (::_close(1) != 0 && errno != EBADF) return errno;
  return 0;
}

bool standard_output_reader_quit() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || ::GetFileType(out) != FILE_TYPE_PIPE) {
    return false;
  }
  return !::PeekNamedPipe(out, nullptr, 0, nullptr, nullptr, nullptr) &&
         ::GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace kzprog::console
