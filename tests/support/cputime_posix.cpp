#include "cputime.h"

#include <ctime>

double ProcessorSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}
