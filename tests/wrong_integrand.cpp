// Must not compile: the integrand is neither float(float) nor a batch
// integrand, and the header says so in words (a ctest checks the message).
#include "integrate.hpp"

int main()
{
    const auto wrong = [](const char *name) { return name != nullptr; };
    return integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, wrong, 0.0f, 1.0f, 10) ? 0 : 1;
}
