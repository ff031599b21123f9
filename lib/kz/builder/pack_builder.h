// kz/builder/pack_builder.h: the pack builder's dialogue, which asks for a plan's answers and runs
// its loops (kz/builder/pack_plan.h), then prints the style report.
// The dialogue, progress lines and report go to `out`; warnings and errors to `err`, a line each
// without a program name (a program puts its own before it). With `echo`
// (standard input is not a terminal) every answer is printed after its question, as read, with a
// line break, so that a piped run reads like a typed one. A numeric answer that is not a number
// prints "Redo from start" and the question is asked again; so is an answer that fails its check
// (kz::count_refusal: beyond ±16,777,216, not whole, an NLV other than -1 below 0, a rank's count
// below 0, an LPD other than -1 below 1, a negative SCNT), after the one line refusing it. A filename base is
// refused the same way, when it is given if it holds a NUL byte or is too long for any DAT file name, and
// after the fifth answer if it is too long for the last DAT file's name; with NLV -1 a rank's count whose DAT
// file names would be too long is refused instead. Run-time errors (a disk that refuses a write, a level file
// too large) escape as exceptions; DAT files saved before stay on disk.
#pragma once
#include <iosfwd>

namespace kz {

// Returns 0 after the report, or 2 when the input ends before an answer (one line on `err`).
int run_pack_builder(std::istream& in, std::ostream& out, std::ostream& err, bool echo);

}  // namespace kz
