#pragma once

// The processor time this process has used, in seconds, on every thread; what a wait that spins
// instead of sleeping runs up. One implementation for each system (cputime_posix.cpp,
// cputime_windows.cpp): Windows's clock() counts wall-clock time.
double ProcessorSeconds();
