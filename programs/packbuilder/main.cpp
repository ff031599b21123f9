// packbuilder: packs numbered level files into DAT files, after a short dialogue or from the
// answers given as options (options.h).
#include <exception>
#include <filesystem>
#include <iostream>

#include "common/program_exit.h"
#include "kz/builder/pack_builder.h"
#include "kz/builder/pack_plan.h"
#include "kz/core/platform_console.h"
#include "kz/core/version.h"
#include "kz/startup.h"
#include "options.h"
#include "terminal.h"

namespace {

int run_dialogue() {
  const bool interactive = kz::platform::standard_input_is_terminal();
  const int status = kz::run_pack_builder(std::cin, std::cout, std::cerr, !interactive);
  if (status != 0) return status;
  kz::wait_for_key(std::cout, interactive);
  return 0;
}

// The lines the dialogue prints after its questions, or the JSON report; nothing is read.
int run_option_form(const kz::Options& options) {
  const bool progress = !options.quiet && options.report == kz::ReportForm::kText;
  const kz::PackPlan& plan = *options.plan;
  const auto rank_levels = [&plan](float FILNUM, float) {
    return plan.rank_levels.at(static_cast<std::size_t>(FILNUM));
  };
  const kz::PackReport report = kz::pack(plan, rank_levels, progress ? &std::cout : nullptr, std::cerr);
  if (options.report == kz::ReportForm::kJson) {
    kz::print_json_report(report, std::cout);
  } else {
    kz::print_style_report(report, std::cout);
  }
  std::cout.flush();
  return 0;
}

int run_dry_run(const kz::Options& options) {
  kz::print_dry_run(*options.plan, std::cout);
  std::cout.flush();
  return 0;
}

int run_extract(const kz::Options& options) {
  kz::unpack_levels(*options.plan, options.force, options.quiet ? nullptr : &std::cout);
  std::cout.flush();
  return 0;
}

int run(int argc, char** argv) {
  kz::Options options;
  try {
    options = kz::parse_options(kz::platform::program_arguments(argc, argv));
  } catch (const kz::UsageError& e) {
    std::cerr << "packbuilder: " << kz::shown_controls(e.what()) << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << kz::kHelp << std::flush;
    return 0;
  }
  if (options.version) {
    std::cout << "packbuilder " << kz::version << '\n' << std::flush;
    return 0;
  }
  if (options.directory) {
    if (const std::string reason = kz::platform::change_directory(*options.directory); !reason.empty()) {
      std::cerr << "packbuilder: cannot enter \"" << *options.directory << "\": " << reason << '\n';
      return 1;
    }
  }
  try {
    kz::reset_tables();
    if (!options.plan) return run_dialogue();
    switch (options.action) {
      case kz::Action::kDryRun:
        return run_dry_run(options);
      case kz::Action::kExtract:
        return run_extract(options);
      case kz::Action::kPack:
        break;
    }
    return run_option_form(options);
  } catch (const kz::NoLevelFiles& e) {
    std::cout.flush();
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    std::cerr << "packbuilder: " << (ec ? options.directory.value_or(".") : here.string()) << ": " << e.what()
              << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "packbuilder: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A signal removes the temporary file of a DAT file being saved and gives the terminal back
  // its line editing if it came during the closing wait.
  kz::end_cleanly_on_signals(kz::restore_terminal);
  kz::name_program("packbuilder");
  return kz::close_standard_streams("packbuilder", run(argc, argv));
}
