#pragma once

// Proving that nothing happens without sleeping for a while: run the event loop until it has
// nothing left to deliver, then check that what must not happen did not.
namespace Idle {

// Runs the event loop until several passes in a row deliver no event at all: no posted
// event, no timer, no socket activity, no object waiting to be deleted. Whatever would have
// followed without time passing (a retry started from the event loop, a reconnect, a reply
// on its way over loopback) has then happened. False when it is still busy after boundMs.
// What waits for time (a timer of a ManualClock) is the test's to check or to advance.
bool settle(int boundMs = 10000);

} // namespace Idle
