#include "sim/sim.h"

namespace sim {

// Not simulated yet.
void register_kakao(httplib::Server&, Context&) {}

}  // namespace sim
