// The window role: refuses to start without the options file, otherwise applies the
// theme to the application, builds the window App and runs the event loop.
#pragma once

namespace app {

int run_window_role();

}  // namespace app
