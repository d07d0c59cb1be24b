#include "sim/sim.h"

namespace sim {

// Not simulated yet.
void register_molit_api(httplib::Server&, Context&) {}

}  // namespace sim
