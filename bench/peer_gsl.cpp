// GSL's QAGS and CQUAD on the binary64 battery of tests/battery64.h, as CSV
// on stdout, in the columns of tolerance_battery64 (a peer for
// bench/peer_quad.py --float64; Debian: libgsl-dev).
//
//   peer_gsl            every problem, both methods, every tolerance
//   peer_gsl --time     the cost per evaluation of integrate64_tol, QAGS and
//                       CQUAD on one cheap integrand, in one run
//
// Columns:
//   method,index,class,formula,points,tolerance,status,evaluations,value,error,true_error,met,honest
// method "qags" or "cquad"; status is GSL's code (0 GSL_SUCCESS, 11
// GSL_EMAXITER, 18 GSL_EROUND, 21 GSL_ESING, 22 GSL_EDIVERGE, ...); met =
// (status is GSL_SUCCESS); honest = (true_error <= error); evaluations are
// counted through a wrapper of the integrand.
//
// The settings are those of SciPy's quad, so that the two QUADPACK ports
// compare: epsabs 0, epsrel the tolerance, a limit of 50 subintervals;
// gsl_integration_qags (21-point Kronrod) on finite ranges,
// gsl_integration_qagi / qagiu / qagil (15-point, x = (1 - t) / t) on
// infinite ones, and gsl_integration_qagp with the interior points where
// they are given (points = 1), as quad(points=...) does.
//
// CQUAD (a workspace of 200 intervals) has no infinite ranges and no points:
//   - [a, inf) is integrated as f(a + t / (1 - t)) / (1 - t)^2 on [0, 1],
//     (-inf, b] as f(b - (1 - t) / t) / t^2 on [0, 1], and the whole line as
//     f(t / (1 - t^2)) (1 + t^2) / (1 - t^2)^2 on [-1, 1]; at the ends of the
//     map, where x is infinite, the integrand returns NaN without calling f,
//     which CQUAD drops as a non-finite value (those calls are counted);
//   - with points, [a, b] is cut at them and each piece integrated with the
//     same epsrel: values, errors and evaluations add, the status is the
//     first piece's failure, if any.
// Not a test: it only measures.

#include "battery64.h"
#include "integrate.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const double kTolerances[] = {1e-3, 1e-4, 1e-6, 1e-8, 1e-9, 1e-10, 1e-12};
constexpr size_t kLimit = 50;       // SciPy quad's default limit
constexpr size_t kCquadSize = 200;  // CQUAD's workspace, in intervals

struct counted {
    const battery64::problem *p;
    uint64_t calls;
};

double f_plain(double x, void *ctx)
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    return battery64::value(*c->p, x);
}

// The maps of infinite ranges onto finite ones, for CQUAD.
double f_upper(double t, void *ctx) // [a, inf) from [0, 1]
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    const double s = 1.0 - t;
    if (!(s > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return battery64::value(*c->p, c->p->a + t / s) / (s * s);
}

double f_lower(double t, void *ctx) // (-inf, b] from [0, 1]
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    if (!(t > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return battery64::value(*c->p, c->p->b - (1.0 - t) / t) / (t * t);
}

double f_line(double t, void *ctx) // (-inf, inf) from [-1, 1]
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    const double s = 1.0 - t * t;
    if (!(s > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return battery64::value(*c->p, t / s) * (1.0 + t * t) / (s * s);
}

struct outcome {
    int status;
    double value, error;
    uint64_t evaluations;
};

struct workspaces {
    gsl_integration_workspace *qags = gsl_integration_workspace_alloc(kLimit);
    gsl_integration_cquad_workspace *cquad = gsl_integration_cquad_workspace_alloc(kCquadSize);
    ~workspaces()
    {
        gsl_integration_workspace_free(qags);
        gsl_integration_cquad_workspace_free(cquad);
    }
};

outcome run_qags(workspaces &w, const battery64::problem &p, bool with_points, double tol)
{
    counted c{&p, 0};
    gsl_function F{f_plain, &c};
    outcome o{};
    const bool lo = std::isinf(p.a), hi = std::isinf(p.b);
    if (lo && hi) {
        o.status = gsl_integration_qagi(&F, 0, tol, kLimit, w.qags, &o.value, &o.error);
    } else if (hi) {
        o.status = gsl_integration_qagiu(&F, p.a, 0, tol, kLimit, w.qags, &o.value, &o.error);
    } else if (lo) {
        o.status = gsl_integration_qagil(&F, p.b, 0, tol, kLimit, w.qags, &o.value, &o.error);
    } else if (with_points) {
        std::vector<double> pts{p.a};
        pts.insert(pts.end(), p.points, p.points + p.count);
        std::sort(pts.begin() + 1, pts.end());
        pts.push_back(p.b);
        o.status = gsl_integration_qagp(&F, pts.data(), pts.size(), 0, tol, kLimit, w.qags,
                                        &o.value, &o.error);
    } else {
        o.status = gsl_integration_qags(&F, p.a, p.b, 0, tol, kLimit, w.qags, &o.value, &o.error);
    }
    o.evaluations = c.calls;
    return o;
}

outcome cquad_piece(workspaces &w, const battery64::problem &p, double a, double b, double tol)
{
    counted c{&p, 0};
    gsl_function F{f_plain, &c};
    double lo = a, hi = b;
    if (std::isinf(a) && std::isinf(b)) {
        F.function = f_line;
        lo = -1, hi = 1;
    } else if (std::isinf(b)) {
        F.function = f_upper;
        lo = 0, hi = 1;
    } else if (std::isinf(a)) {
        F.function = f_lower;
        lo = 0, hi = 1;
    }
    outcome o{};
    size_t nevals = 0;
    o.status = gsl_integration_cquad(&F, lo, hi, 0, tol, w.cquad, &o.value, &o.error, &nevals);
    o.evaluations = c.calls;
    return o;
}

outcome run_cquad(workspaces &w, const battery64::problem &p, bool with_points, double tol)
{
    if (!with_points)
        return cquad_piece(w, p, p.a, p.b, tol);
    std::vector<double> cuts(p.points, p.points + p.count);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(p.b);
    outcome sum{};
    double from = p.a;
    for (double to : cuts) {
        const outcome o = cquad_piece(w, p, from, to, tol);
        if (sum.status == GSL_SUCCESS)
            sum.status = o.status;
        sum.value += o.value;
        sum.error += o.error;
        sum.evaluations += o.evaluations;
        from = to;
    }
    return sum;
}

void print_row(const char *method, uint32_t index, const battery64::problem &p, bool with_points,
               double tol, const outcome &o)
{
    const double true_error = std::fabs(o.value - p.integral);
    std::printf("%s,%u,%s,%s,%d,%.0e,%d,%llu,%.17g,%.17g,%.17g,%d,%d\n", method, unsigned(index),
                p.klass, p.formula, int(with_points), tol, o.status,
                (unsigned long long)o.evaluations, o.value, o.error, true_error,
                int(o.status == GSL_SUCCESS), int(true_error <= o.error));
}

int battery()
{
    workspaces w;
    std::puts("method,index,class,formula,points,tolerance,status,evaluations,value,error,true_error,"
              "met,honest");
    for (uint32_t i = 0; i < battery64::kCount; ++i) {
        const battery64::problem &p = battery64::kProblems[i];
        const bool infinite = std::isinf(p.a) || std::isinf(p.b);
        for (int given = 0; given < (p.count > 0 ? 2 : 1); ++given) {
            if (given && infinite) // qagp takes finite ranges only, as quad's points
                continue;
            for (double tol : kTolerances)
                print_row("qags", i, p, given, tol, run_qags(w, p, given, tol));
            for (double tol : kTolerances)
                print_row("cquad", i, p, given, tol, run_cquad(w, p, given, tol));
        }
    }
    return 0;
}

// --time: ns per evaluation of integrate64_tol, of QAGS and of CQUAD (the
// honest peer) on one integrand of a few ns, the same range and
// tolerances, interleaved in one run.

volatile double g_sink;

double cheap(double x) // a rational-polynomial mix, about 5 ns through a pointer
{
    const double x2 = x * x;
    return (1.0 + x * (0.5 + x2 * (0.25 - 0.125 * x))) / (1.0 + 25.0 * x2);
}

double cheap_ours(double x, void *ctx)
{
    ++*static_cast<uint64_t *>(ctx);
    return cheap(x);
}

double cheap_gsl(double x, void *ctx)
{
    ++*static_cast<uint64_t *>(ctx);
    return cheap(x);
}

float cheap_float(float x, void *ctx)
{
    ++*static_cast<uint64_t *>(ctx);
    return float(cheap(double(x)));
}

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

int timing()
{
    constexpr double a = -1, b = 2;
    constexpr int kRounds = 15, kReps = 2000;
    // The integrand alone: through a pointer, as the methods call it.
    double (*volatile fp)(double, void *) = cheap_ours;
    uint64_t dummy = 0;
    std::vector<double> alone;
    for (int r = 0; r < kRounds; ++r) {
        constexpr int n = 2000000;
        const auto t0 = clock_type::now();
        double s = 0;
        for (int i = 0; i < n; ++i)
            s += fp(a + (b - a) * (i * (1.0 / n)), &dummy);
        alone.push_back(seconds_since(t0) * 1e9 / n);
        g_sink = s;
    }
    std::sort(alone.begin(), alone.end());
    const double own = alone[kRounds / 2];

    // The reference integral, to check the answers.
    integ_estimate64_t ref{};
    uint64_t c_ref = 0;
    integrate64_tol(cheap_ours, &c_ref, a, b, 0.0, 1e-13, 0, &ref);

    std::printf("integrand: (1 + x (0.5 + x^2 (0.25 - x/8))) / (1 + 25 x^2) on [%g, %g], "
                "%.2f ns per call alone (median of %d rounds)\n",
                a, b, own, kRounds);
    std::printf("%-7s %-22s %6s %10s %9s %9s %7s  %s\n", "tol", "method", "evals", "ns/call",
                "ns/eval", "overhead", "ratio", "check");
    gsl_integration_workspace *ws = gsl_integration_workspace_alloc(kLimit);
    gsl_integration_cquad_workspace *cws = gsl_integration_cquad_workspace_alloc(kCquadSize);
    for (double tol : {1e-6, 1e-10, 1e-12}) {
        // One integration by each method; value, error and whether it met the tolerance.
        struct method {
            const char *name;
            std::vector<double> times;
            uint64_t calls;
            double value, error;
            bool met;
        } m[4] = {{"integrate64_tol", {}, 0, 0, 0, false},
                  {"GSL qags (double)", {}, 0, 0, 0, false},
                  {"GSL cquad (double)", {}, 0, 0, 0, false},
                  {"integrate_tol (float)", {}, 0, 0, 0, false}};
        for (int r = 0; r < kRounds; ++r) {
            for (int k = 0; k < 4; ++k) {
                uint64_t calls = 0;
                gsl_function F{cheap_gsl, &calls};
                integ_estimate64_t e{};
                integ_estimate_t ef{};
                int status = 0;
                const auto t0 = clock_type::now();
                for (int i = 0; i < kReps; ++i) {
                    if (k == 0)
                        status = integrate64_tol(cheap_ours, &calls, a, b, 0.0, tol, 0, &e);
                    else if (k == 1)
                        status = gsl_integration_qags(&F, a, b, 0, tol, kLimit, ws, &e.value,
                                                      &e.error);
                    else if (k == 2)
                        status = gsl_integration_cquad(&F, a, b, 0, tol, cws, &e.value, &e.error,
                                                       nullptr);
                    else if (tol >= 1e-6)
                        status = integrate_tol(cheap_float, &calls, float(a), float(b), 0.0f,
                                               float(tol), 0, &ef);
                }
                m[k].times.push_back(seconds_since(t0) / kReps);
                if (k == 3) {
                    e.value = double(ef.value);
                    e.error = double(ef.error);
                }
                m[k].calls = calls / kReps;
                m[k].value = e.value;
                m[k].error = e.error;
                m[k].met = status == 0;
                g_sink = e.value;
            }
        }
        double per_eval[4];
        for (int k = 0; k < 4; ++k) {
            if (m[k].calls == 0) // float has no 1e-10 to reach
                continue;
            std::sort(m[k].times.begin(), m[k].times.end());
            const double t = m[k].times[kRounds / 2] * 1e9;
            per_eval[k] = t / double(m[k].calls);
            char ratio[16] = "";
            if (k > 0)
                std::snprintf(ratio, sizeof ratio, "%.2f", per_eval[0] / per_eval[k]);
            std::printf("%-7.0e %-22s %6llu %10.0f %9.2f %9.2f %7s  %s, true error %.1e, "
                        "estimate %.1e\n",
                        tol, m[k].name, (unsigned long long)m[k].calls, t, per_eval[k],
                        per_eval[k] - own, ratio, m[k].met ? "met" : "not met",
                        std::fabs(m[k].value - ref.value), m[k].error);
        }
    }
    std::printf("ns/call: one whole integration (median of %d rounds of %d calls each); ns/eval: "
                "that over its\nevaluations; overhead: ns/eval less the integrand's own time; "
                "ratio: integrate64_tol's ns/eval\nover the method's\n",
                kRounds, kReps);
    gsl_integration_cquad_workspace_free(cws);
    gsl_integration_workspace_free(ws);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool time_it = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time") == 0) {
            time_it = true;
        } else {
            std::fprintf(stderr, "usage: %s [--time]\n", argv[0]);
            return 2;
        }
    }
    gsl_set_error_handler_off();
    return time_it ? timing() : battery();
}
