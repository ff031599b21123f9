// programs/common/program_exit.h: how the programs end, shared by the programs: on a
// signal that ends them, and with a check that their standard output and error took everything.
#pragma once

namespace kzprog {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program with status 128 + the signal,
// after removing the temporary file of a save in progress and calling `restore` (which must be
// async-signal-safe; null for nothing). A signal that was ignored when the program started (as
// nohup and background jobs arrange) stays ignored. SIGXFSZ is ignored, so a write beyond a limit
// on file sizes fails with an error naming the file instead of ending the program unannounced.
void end_cleanly_on_signals(void (*restore)() noexcept);

// Names the program: in the names of its temporary files (".kzsave-PROGRAM-..."), and in the one
// line it prints on standard error when a lock held by another program keeps it waiting for
// about a second: "PROGRAM: NAME: waiting for another program that is using it".
void name_program(const char* program);
// The name given to name_program; "kz" before.
const char* program_name();

// Flushes and closes standard output and checks standard error, as the end of `main`. When
// either lost a write (a full disk, a device that refuses it), says so on standard error (if it
// still works) and returns 1 in place of a status of 0; otherwise returns `status`. Output lost
// to a pipe whose reader has quit is no error: the reader wanted no more. A program that fails
// alone in a console of its own, reading it (started by a double click), then waits for a key, so
// that its window stays open with the message.
int close_standard_streams(const char* program, int status);

}  // namespace kzprog
