// Must not compile: the lambda takes an int, so every double abscissa would
// be truncated on the way in, and the header says so in words (a ctest
// checks the message).
#include "integrate.hpp"

int main()
{
    const auto twice = [](int x) { return 2.0 * x; };
    return integ::integrate(INTEG_SIMPSON, INTEG_COMPENSATED, twice, 0.0, 1.0, 10) ? 0 : 1;
}
