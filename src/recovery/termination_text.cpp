#include "recovery/termination_text.hpp"

namespace plumora::recovery {

std::string_view log_text(shell::ViewTermination reason) {
  switch (reason) {
    case shell::ViewTermination::crashed:
      return "crashed";
    case shell::ViewTermination::exceeded_memory_limit:
      return "exceeded its memory limit";
    case shell::ViewTermination::terminated_by_api:
      return "was terminated";
  }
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

}  // namespace plumora::recovery
