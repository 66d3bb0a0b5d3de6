#pragma once

namespace plumora::shell::gtk {

// Runs before the web engine starts: checks the GL stack it needs, takes the engine's fallback
// where that is enough (and says so on standard error), or, when the pages could not draw at
// all, says what is missing on standard error and in a message dialog and answers false: the
// application then exits with status 1 instead of letting the engine abort.
bool prepare_graphics();

}  // namespace plumora::shell::gtk
