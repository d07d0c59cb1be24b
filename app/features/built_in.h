// The features of the program's main window, in the order they are installed.
#pragma once

#include "app/feature_context.h"

namespace app {

// Adds the built-in features to the list, one line each. Their order is the order of
// their menu actions, of their buttons within a row and of their start-up work.
void register_built_in_features(FeatureList& features);
// The list of them alone, for the window: App(built_in_features()).
FeatureList built_in_features();

}  // namespace app
