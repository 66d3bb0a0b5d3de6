/*
 * Holds the wording for a dead web process, one phrase set for the log and one for the user. The
 * phrases are predicates that complete a sentence, and explanation() joins the user's phrase with
 * a count.
 */
#include "recovery/termination_text.hpp"

#include "core/text.hpp"

namespace plumora::recovery {

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view log_text(shell::ViewTermination reason) {
  switch (reason) {
    case shell::ViewTermination::crashed:
      return "crashed";
    case shell::ViewTermination::exceeded_memory_limit:
      return "exceeded its memory limit";
    case shell::ViewTermination::terminated_by_api:
      return "was terminated";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new one is not handled.
  return "ended";
}

std::string_view user_text(shell::ViewTermination reason) {
  switch (reason) {
    case shell::ViewTermination::crashed:
      return "stopped unexpectedly";
    case shell::ViewTermination::exceeded_memory_limit:
      return "ran out of memory";
    case shell::ViewTermination::terminated_by_api:
      return "was shut down";
  }
  return "stopped";
}

std::string times_text(int count) {
  if (count == 1) return "once";
  if (count == 2) return "twice";
  return concat(count, " times");
}

// A crash with 3 deaths reads "stopped unexpectedly 3 times within a minute".
shell::ExplainTermination explanation(shell::ViewTermination reason, int deaths) {
  return {
      .heading = "This window stopped working",
      .message = concat("The part of Plumora that draws this window ", user_text(reason), " ",
                        times_text(deaths), " within a minute, so it was not started again."),
      .note =
          "Your settings and window positions are safe. If this keeps happening, quitting "
          "and restarting Plumora may help.",
      .reload_label = "Reload",
  };
}

}  // namespace plumora::recovery
