// packbuilder: packs numbered level files into DAT files, after a short dialogue or from the
// answers given as options (options.h).
#include <exception>
#include <filesystem>
#include <iostream>

#include "common/command_line.h"
#include "common/console.h"
#include "common/file_patterns.h"
#include "common/program_exit.h"
#include "kz/builder/pack_builder.h"
#include "kz/builder/pack_plan.h"
#include "kz/core/platform.h"
#include "kz/core/version.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"
#include "options.h"
#include "terminal.h"

namespace {

// Runs the dialogue and hands on its status. The terminal test is made once and steers both calls:
// negated for the builder, as it is for the closing wait, so the two cannot disagree.
int run_dialogue() {
  const bool interactive = kzprog::console::standard_input_is_terminal();
  int status = 0;
  {
    kzprog::ReportedLines reported;
    std::ostream err(&reported);
    status = kz::run_pack_builder(std::cin, std::cout, err, !interactive);
  }
  // A failed dialogue returns here, so no closing message or key wait follows it.
  if (status != 0) return status;
  kzprog::wait_for_key(std::cout, interactive);
  return 0;
}

// The lines the dialogue prints after its questions, or the JSON report; nothing is read.
int run_option_form(const kzprog::Options& options) {
  // Progress lines go to std::cout, where the JSON report goes too, so a JSON report turns them
  // off even without --quiet.
  const bool progress = !options.quiet && options.report == kzprog::ReportForm::kText;
  const kz::PackPlan& plan = *options.plan;
  // Gives the level count of a rank from the plan: FILNUM 2.0 becomes index 2, and the second
  // argument plays no part. at() throws for a rank without an entry, and run turns that into
  // status 1.
  const auto rank_levels = [&plan](float FILNUM, float) {
    return plan.rank_levels.at(static_cast<std::size_t>(FILNUM));
  };
  kz::PackReport report;
  {
    kzprog::ReportedLines reported;
    std::ostream err(&reported);
    report = kz::pack(plan, rank_levels, progress ? &std::cout : nullptr, err);
  }
  if (options.report == kzprog::ReportForm::kJson) {
    kzprog::print_json_report(report, std::cout);
  } else {
    kz::print_style_report(report, std::cout);
  }
  std::cout.flush();
  return 0;
}

int run_dry_run(const kzprog::Options& options) {
  kzprog::print_dry_run(*options.plan, std::cout);
  std::cout.flush();
  return 0;
}

int run_extract(const kzprog::Options& options) {
  // Only OutputExists is caught here, since its message needs the path in the way; other errors
  // pass on to the handlers in run.
  try {
    kz::unpack_levels(*options.plan, options.force, options.quiet ? nullptr : &std::cout);
  } catch (const kz::OutputExists& e) {
    return kzprog::report_failure(kzprog::exists_refusal(e.path, "extracted"), 1);
  }
  std::cout.flush();
  return 0;
}

int run(int argc, char** argv) {
  kzprog::Options options;
  try {
    options = kzprog::parse_options(kzprog::command_arguments(argc, argv));
  } catch (const kzprog::UsageError& e) {
    return kzprog::report_failure(e.what(), 2);
  }
  if (options.help) {
    kzprog::print_help(std::cout);
    std::cout.flush();
    return 0;
  }
  if (options.version) {
    std::cout << "packbuilder " << kz::version << '\n' << std::flush;
    return 0;
  }
  // The folder is entered before either form starts, so relative names used by the dialogue or by
  // a plan are resolved in it.
  if (options.directory) {
    if (const std::string reason = kz::platform::change_directory(*options.directory); !reason.empty()) {
      return kzprog::report_failure("cannot enter \"" + *options.directory + "\": " + reason, 1);
    }
  }
  try {
    kz::reset_tables();
    // Past this line the plan is present, which is why the functions called below dereference it
    // without a test.
    if (!options.plan) return run_dialogue();
    switch (options.action) {
      case kzprog::Action::kDryRun:
        return run_dry_run(options);
      case kzprog::Action::kExtract:
        return run_extract(options);
      case kzprog::Action::kPack:
        break;
    }
    return run_option_form(options);
  } catch (const kz::DamagedSection& e) {
    return kzprog::report_failure(e.dat + ": section " + std::to_string(e.section) +
                                      " is damaged (dattool test tells how); nothing extracted",
                                  1);
  } catch (const kz::NoLevelFiles& e) {
    // The error_code form does not throw if the current folder cannot be found; the message then
    // names the -C folder, or "." without one.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return kzprog::report_failure((ec ? options.directory.value_or(".") : here.string()) + ": " + e.what(),
                                  1);
  } catch (const std::exception& e) {
    return kzprog::report_failure(e.what(), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A signal removes the temporary file of a DAT file being saved and gives the terminal back
  // its line editing if it came during the closing wait.
  kzprog::end_cleanly_on_signals(kzprog::restore_terminal);
  kzprog::name_program("packbuilder");
  // run is an argument, so it has finished its output before close_standard_streams is entered;
  // the value that call returns becomes the exit status.
  return kzprog::close_standard_streams("packbuilder", run(argc, argv));
}
