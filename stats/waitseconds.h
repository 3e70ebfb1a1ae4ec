#pragma once

// Keeps events flowing for the given seconds and then returns: a nested event loop ended by a
// timer on the monotonic clock, so no core is burnt and a change of the wall clock (midnight,
// a clock set back) does not stretch or cut the wait.
void WaitSeconds(int seconds);
