// Must not compile: a floating-point value where integrate_tol takes its
// budget is a tolerance misplaced (here a breakpoint list forgotten, so that
// 1e-12 would become max_evaluations 0).
#include "integrate.hpp"

int main()
{
    const auto square = [](double x) { return x * x; };
    return integ::integrate_tol(square, 0.0, 1.0, 0.0, 1e-9, 1e-12) ? 0 : 1;
}
