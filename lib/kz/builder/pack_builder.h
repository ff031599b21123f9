// kz/builder/pack_builder.h: the pack builder's dialogue, its rank, DAT-file and level loops, and the
// style report.
// The dialogue, progress lines and report go to `out`; warnings and errors to `err`. With `echo`
// (standard input is not a terminal) every answer is printed after its question, as read, with a
// line break, so that a piped run reads like a typed one. A numeric answer that is not a number
// prints "Redo from start" and the question is asked again; so are a number beyond ±16,777,216
// (where the float counters stop counting), an LPD other than -1 below 1 and a negative SCNT,
// after one line naming the allowed values. Run-time errors (a disk that refuses a write, a
// level file too large) escape as exceptions; DAT files saved before stay on disk.
#pragma once
#include <iosfwd>

namespace kz {

// Returns 0 after the report, or 2 when the input ends before an answer (one line on `err`).
int run_pack_builder(std::istream& in, std::ostream& out, std::ostream& err, bool echo);

}  // namespace kz
