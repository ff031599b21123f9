// packbuilder: packs numbered level files into DAT files after a short dialogue.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>

#include "kz/builder/pack_builder.h"
#include "kz/graphics/palette.h"
#include "terminal.h"

int main() {
  // Under a limit on file sizes, a write beyond it then fails with an error that names the file,
  // instead of the signal ending the program unannounced.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    kz::fill_default_palettes();
    const bool interactive = ::isatty(STDIN_FILENO) != 0;
    const int status = kz::run_pack_builder(std::cin, std::cout, std::cerr, !interactive);
    if (status != 0) return status;
    kz::wait_for_key(std::cout, interactive);
    return 0;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "packbuilder: " << e.what() << '\n';
    return 1;
  }
}
