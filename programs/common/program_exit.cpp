#include "common/program_exit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/console.h"
#include "kz/core/virtual_files.h"

namespace kzprog {

namespace {

void (*g_restore)() noexcept = nullptr;
const char* g_program = "kz";

void say_waiting(const std::string& name) {
  std::cerr << g_program << ": " << name << ": waiting for another program that is using it" << std::endl;
}

void clean_up() noexcept {
  kz::remove_temporary_file();
  if (g_restore != nullptr) g_restore();
}

}  // namespace

void end_cleanly_on_signals(void (*restore)() noexcept) {
  g_restore = restore;
  console::end_program_on_interruption(clean_up);
  console::use_binary_standard_output();
}

void name_program(const char* program) {
  g_program = program;
  kz::platform::set_program_name(program);
  kz::platform::set_lock_wait_notice(say_waiting);
}

const char* program_name() { return g_program; }

int close_standard_streams(const char* program, int status) {
  // The stream is flushed and its descriptor closed, not fclose'd: the standard streams are
  // flushed once more when the program ends, and must not find a closed FILE then.
  std::cerr.tie(nullptr);
  std::cout.flush();
  bool lost = std::cout.bad() || std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) != 0) lost = true;
  int reason = errno;
  if (const int closing = console::close_standard_output(); closing != 0) {
    lost = true;
    reason = closing;
  }
  if (lost && reason != EPIPE && !console::standard_output_reader_quit()) {
    std::cerr << program << ": cannot write standard output"
              << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
    status = status == 0 ? 1 : status;
  }
  std::cerr.flush();
  if (std::cerr.bad() || std::ferror(stderr) != 0) status = status == 0 ? 1 : status;
  // A program alone in a console of its own (a double click on Windows) would take its window, and
  // the message in it, away at once. A run from a prompt shares the prompt's console, and one from
  // a pipe or a script reads no console: neither waits.
  if (status != 0 && console::console_of_its_own() && console::standard_input_is_terminal()) {
    std::cerr << "Press any key to close this window" << std::flush;
    console::wait_for_one_key();
    std::cerr << '\n' << std::flush;
  }
  return status;
}

}  // namespace kzprog
