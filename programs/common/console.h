// programs/common/console.h: the console and process calls of the programs (console_posix.cpp,
// console_windows.cpp): the terminal, the key wait, the arguments, the signals and standard
// output. The library has no console; the programs keep their texts and call these for what the
// system does.
//
// POSIX and Windows differ here as follows:
// - What ends a program: SIGINT, SIGQUIT, SIGHUP and SIGTERM on POSIX; on Windows the console's
//   control events, given the status of the signal they stand for: Ctrl-C 130 (SIGINT), Ctrl-Break
//   131 (SIGQUIT), the console window closed 129 (SIGHUP), log-off and shut-down 143 (SIGTERM).
// - Standard output is written in binary mode on Windows (no "\r" before each "\n"), so that its
//   bytes are the same as on POSIX.
// - The terminal is a POSIX terminal (termios) or a Windows console.
#pragma once
#include <string>
#include <vector>

namespace kzprog::console {

// The program's arguments after its name, as UTF-8 text: ARGV on POSIX; on Windows the command
// line's UTF-16 words converted (ARGV holds them in the system's ANSI code page, which loses
// letters outside it).
std::vector<std::string> program_arguments(int argc, char** argv);

// From now on the events that end a program (above) end it with their status after calling
// CLEAN_UP, which must be async-signal-safe. One that was ignored when the program started (as
// nohup and background jobs arrange on POSIX, and a process started with Ctrl-C disabled on
// Windows) stays ignored. SIGXFSZ is ignored, so that a write beyond a limit on file sizes fails
// with an error naming the file instead of ending the program unannounced (POSIX only).
void end_program_on_interruption(void (*clean_up)() noexcept);

// Puts standard output into binary mode, where the system has a text mode (Windows).
void use_binary_standard_output();

// True when standard input is a terminal (a console on Windows).
bool standard_input_is_terminal();

// True when the program is the only one in its console: a console made for it, as a double click
// on Windows makes one. False on POSIX, and for a program started from a prompt (which shares the
// prompt's console) or with no console.
bool console_of_its_own();

// The number of lines of the terminal standard output shows, or 24 when it is none; on Windows it
// also lets the console follow the terminal's cursor-moving sequences.
int terminal_rows();

// Discards the keys typed before, then waits for one key, read without echo and without waiting
// for the end of the line; when standard input is no terminal, reads one byte of it (or its end).
void wait_for_one_key();

// Gives the terminal back the settings it had before wait_for_one_key changed them, if a signal
// ended the wait; nothing otherwise. Async-signal-safe.
void restore_terminal() noexcept;

// Closes standard output's descriptor once its stream is flushed. Returns 0, or the error number
// of the failure.
int close_standard_output();

// True when standard output is a pipe (or socket) whose reader has gone: output lost there is no
// error, the reader wanted no more.
bool standard_output_reader_quit();

}  // namespace kzprog::console
