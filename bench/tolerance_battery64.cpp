// integrate64_tol on the binary64 battery of tests/battery64.h, as CSV on stdout.
//
//   tolerance_battery64 [--list]
//
// Every problem at relative tolerances 1e-3, 1e-4, 1e-6, 1e-8, 1e-9, 1e-10
// and 1e-12, abs_tol 0, the default budget, through integrate64_tol; and,
// for the problems with interior singular points, once more through
// integrate64_tol_points with those points given (points = 1 in the row).
// Columns:
//   index,class,formula,points,tolerance,status,evaluations,value,error,l1,true_error,met,honest
// with index the problem's position in battery64::kProblems, met = (status is
// INTEG_OK), honest = (true_error <= error), both 0 or 1, and true_error =
// |value - integral| in binary64 (the integral is the exact one rounded to
// double, so a true error below an ulp of it is not resolved).
//
// --list prints instead one row per problem, so that a script can check its
// own copy of each integrand against the C one:
//   index,class,formula,p0,p1,p2,p3,a,b,count,point0,point1,integral,l1,x0,f0,x1,f1,source
// every number %.17g (it reads back as the same double), l1 the integral of
// |f| (battery64::kL1), f0 and f1 the
// integrand at two probe abscissae x0 and x1 inside the range and away from
// its points.
//
// The evaluations reported are the library's count; each run also counts the
// calls of the integrand and says on stderr if the two differ.
// Not a test: it only measures.

#include "battery64.h"
#include "integrate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const double kTolerances[] = {1e-3, 1e-4, 1e-6, 1e-8, 1e-9, 1e-10, 1e-12};

struct counted {
    const battery64::problem *p;
    uint64_t calls;
};

double counted_call(double x, void *ctx)
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    return battery64::call(x, const_cast<battery64::problem *>(c->p));
}

void print_status(integ_status_t s)
{
    if (s == INTEG_OK)
        std::fputs("ok", stdout);
    else if (s == INTEG_TOL_NOT_MET)
        std::fputs("not met", stdout);
    else
        std::printf("%d", int(s));
}

// A CSV field: quoted, with its quotes doubled.
void print_quoted(const char *s)
{
    std::putchar('"');
    for (; *s; ++s) {
        if (*s == '"')
            std::putchar('"');
        std::putchar(*s);
    }
    std::putchar('"');
}

void run(uint32_t index, const battery64::problem &p, bool with_points, double tol)
{
    counted c{&p, 0};
    integ_estimate64_t e{};
    const integ_status_t st =
        with_points ? integrate64_tol_points(counted_call, &c, p.a, p.b, p.points, p.count, 0.0, tol,
                                             0, &e)
                    : integrate64_tol(counted_call, &c, p.a, p.b, 0.0, tol, 0, &e);
    if (st < 0) {
        std::fprintf(stderr, "problem %u (%s): refused, %s\n", unsigned(index), p.formula,
                     integ_status_str(st));
    } else if (c.calls != e.evaluations) {
        std::fprintf(stderr, "problem %u (%s) at %.0e: %llu calls, %llu evaluations reported\n",
                     unsigned(index), p.formula, tol, (unsigned long long)c.calls,
                     (unsigned long long)e.evaluations);
    }
    const double true_error = std::fabs(e.value - p.integral);
    std::printf("%u,%s,%s,%d,%.0e,", unsigned(index), p.klass, p.formula, int(with_points), tol);
    print_status(st);
    std::printf(",%llu,%.17g,%.17g,%.17g,%.17g,%d,%d\n", (unsigned long long)e.evaluations, e.value,
                e.error, e.l1, true_error, int(st == INTEG_OK), int(true_error <= e.error));
}

// A probe abscissa at fraction u of the range (or at distance s from a finite
// bound of an infinite one), moved off the problem's points.
double probe(const battery64::problem &p, double u, double s)
{
    double x;
    if (std::isinf(p.a) && std::isinf(p.b))
        x = s - 1.0;
    else if (std::isinf(p.b))
        x = p.a + s;
    else if (std::isinf(p.a))
        x = p.b - s;
    else
        x = p.a + u * (p.b - p.a);
    for (uint32_t k = 0; k < p.count; ++k)
        if (std::fabs(x - p.points[k]) < 1e-3 * (1.0 + std::fabs(x)))
            x += 0.01 * (std::isinf(p.b - p.a) ? 1.0 : (p.b - p.a));
    return x;
}

void list()
{
    std::puts("index,class,formula,p0,p1,p2,p3,a,b,count,point0,point1,integral,l1,x0,f0,x1,f1,"
              "source");
    for (uint32_t i = 0; i < battery64::kCount; ++i) {
        const battery64::problem &p = battery64::kProblems[i];
        const double x0 = probe(p, 0.31830988618379067, 0.37);
        const double x1 = probe(p, 0.85355339059327373, 2.5);
        std::printf("%u,%s,%s", unsigned(i), p.klass, p.formula);
        for (double q : p.params)
            std::printf(",%.17g", q);
        std::printf(",%.17g,%.17g,%u,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,", p.a, p.b,
                    unsigned(p.count), p.points[0], p.points[1], p.integral, battery64::kL1[i], x0,
                    battery64::value(p, x0), x1, battery64::value(p, x1));
        print_quoted(p.source ? p.source : "");
        std::putchar('\n');
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) {
            listing = true;
        } else {
            std::fprintf(stderr, "usage: %s [--list]\n", argv[0]);
            return 2;
        }
    }
    if (listing) {
        list();
        return 0;
    }
    std::puts("index,class,formula,points,tolerance,status,evaluations,value,error,l1,true_error,met,"
              "honest");
    for (uint32_t i = 0; i < battery64::kCount; ++i) {
        const battery64::problem &p = battery64::kProblems[i];
        for (double tol : kTolerances)
            run(i, p, false, tol);
        if (p.count > 0)
            for (double tol : kTolerances)
                run(i, p, true, tol);
    }
    return 0;
}
