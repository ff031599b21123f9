// programs/dattool/verbs.h: dattool's verbs, each run from its parsed command line (main.cpp holds
// their table). list, test and cat read (read_verbs.cpp); extract writes a file per section
// (extract.cpp); pack writes a new DAT file and replace, insert and delete edit one (edit_verbs.cpp).
#pragma once
#include "common/command_line.h"

namespace kzprog {

int run_list(const Command& cmd);
int run_test(const Command& cmd);
int run_cat(const Command& cmd);
int run_extract(const Command& cmd);
int run_pack(const Command& cmd);
int run_replace(const Command& cmd);
int run_insert(const Command& cmd);
int run_delete(const Command& cmd);

}  // namespace kzprog
