// Work the window hands to a background thread: lookups and checks that must not
// freeze it (prices, complex names, the update and data source checks, the map
// shortcut's address lookup).
//
// Every such thread is a task of one pool, and the window role waits for the pool
// before the program ends: a thread left running while the program's globals are torn
// down would read freed memory. A task that outlives its window only hands its answer
// to a window that is gone, which each caller checks (QPointer).
#pragma once

#include <functional>

namespace app {

// Runs the task on a thread of the background pool (at once: the pool has room for far
// more tasks than the window ever starts together).
void run_in_background(std::function<void()> task);

// Waits until every task handed over so far has ended.
void wait_for_background_work();

}  // namespace app
