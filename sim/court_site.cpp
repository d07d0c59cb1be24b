#include "sim/sim.h"

namespace sim {

// Not simulated yet.
void register_court_site(httplib::Server&, Context&) {}

}  // namespace sim
