/*
 * Turns the program's arguments into a request either to launch or to exit, leaving the printing
 * and the exit itself to the caller. GLib parses a private copy of the arguments and writes its
 * findings to local flags that the option table points at. Parse errors are answered first, then
 * stray arguments, then help, then version, so a bad command line wins over "--help". The small
 * deleters let unique_ptr own what GLib allocates.
 */
#include "app/command_line.hpp"

#include <glib.h>

#include <memory>
#include <string_view>
#include <vector>

#include "core/text.hpp"

namespace plumora::app {

namespace {

struct OptionContextFree {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct CharsFree {
  void operator()(gchar* text) const { g_free(text); }
};

// The name the user typed, for the usage line and the error messages.
std::string program_name(std::span<const char* const> args) {
  // A missing or empty name falls back to a fixed one. Otherwise the part after the last slash is
  // used: "bin/plumora" gives "plumora".
  if (args.empty() || args[0] == nullptr || *args[0] == '\0') return "plumora";
  const std::string_view path(args[0]);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A copy GLib's parser may edit: it removes the arguments it consumed and frees them.
std::unique_ptr<gchar*, StrvFree> copy_arguments(std::span<const char* const> args,
                                                 const std::string& program) {
  // Two extra slots leave room for the program name and the closing null even when `args` is
  // empty. With three arguments there are five zeroed slots: 0 to 2 are filled and slot 3 ends the
  // list.
  auto* copy = g_new0(gchar*, args.size() + 2);
  copy[0] = g_strdup(program.c_str());
  for (std::size_t i = 1; i < args.size(); ++i)
    copy[i] = g_strdup(args[i] != nullptr ? args[i] : "");
  return std::unique_ptr<gchar*, StrvFree>(copy);
}

// A stray "notes.txt" gives "plumora: Unexpected argument notes.txt", with the hint on the next
// line.
ExitRequest usage_error(const std::string& program, std::string_view problem) {
  return ExitRequest{
      .status = kUsageErrorStatus,
      .out = {},
      .err = concat(program, ": ", problem, "\nTry '", program, " --help' for more information.\n"),
  };
}

}  // namespace

CommandLineOutcome read_command_line(std::span<const char* const> args,
                                     const CommandLineSpec& spec) {
  const std::string program = program_name(args);
  gboolean help = FALSE;
  gboolean version = FALSE;
  gboolean automation = FALSE;
  std::vector<GOptionEntry> entries{
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help, "Show this help and exit",
       nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version, "Show the version and exit",
       nullptr},
  };
  // Test builds only, and left out of the help: it lets WebKitWebDriver drive the views.
  if (spec.accepts_automation) {
    // Without this entry the parser refuses "--automation" like any other unknown option.
    entries.push_back({"automation", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &automation,
                       "Allow WebKitWebDriver to drive the views", nullptr});
  }
  // GLib reads the table up to an entry with a null name, so this empty one must come last.
  entries.push_back({});

  // GLib's own "--help" prints and ends the process from inside the parser; ours answers.
  std::unique_ptr<GOptionContext, OptionContextFree> context(g_option_context_new(nullptr));
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_summary(
      context.get(), concat(spec.product_name,
                            " shows a flock of birds wheeling in a 3-D sky, simulated on the GPU.")
                         .c_str());
  g_option_context_add_main_entries(context.get(), entries.data(), nullptr);

  auto arguments = copy_arguments(args, program);
  // The parser may change the array through the pointer it is given. Ownership is therefore
  // released for the call and taken back straight after it, before any return, whether or not
  // parsing succeeded.
  gchar** parsed_arguments = arguments.release();
  GError* raw_error = nullptr;
  const bool parsed = g_option_context_parse_strv(context.get(), &parsed_arguments, &raw_error);
  arguments.reset(parsed_arguments);
  if (!parsed) {
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    return usage_error(program, error ? error->message : "invalid command line");
  }
  // Nothing but options: a desktop entry starts the program without files or addresses.
  for (gchar** rest = arguments.get() + 1; *rest != nullptr; ++rest) {
    // GLib can leave a "--" separator in the list, so it is passed over; the first other leftover
    // ends the run with a usage error.
    if (std::string_view(*rest) != "--")
      return usage_error(program, concat("Unexpected argument ", *rest));
  }

  if (help) {
    // The help text belongs to the caller, so it is held here until its contents are copied into
    // `out`.
    std::unique_ptr<gchar, CharsFree> text(g_option_context_get_help(context.get(), TRUE, nullptr));
    std::string out(text.get());
    return ExitRequest{.status = 0, .out = std::move(out), .err = {}};
  }
  if (version) {
    return ExitRequest{
        .status = 0, .out = concat(spec.product_name, ' ', spec.version, '\n'), .err = {}};
  }
  return LaunchRequest{.automation = automation == TRUE};
}

}  // namespace plumora::app
