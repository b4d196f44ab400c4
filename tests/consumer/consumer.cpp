// The public headers as a C++17 program sees them, through the installed package.
#include "integrate.hpp"

#include <cstdio>
#include <string>

namespace {

struct affine {
    float slope, offset;
};

float eval(float x, void *ctx)
{
    const affine *l = static_cast<const affine *>(ctx);
    const float product = l->slope * x;
    return product + l->offset;
}

} // namespace

int main()
{
    affine l{2.0f, 1.0f};
    float out = -1.0f;
    // The midpoint rule is exact for an affine function; every value here is
    // dyadic, so float arithmetic is exact too: the integral of 2x + 1 over
    // [0, 4] is 20.
    if (midpoint(eval, &l, 0.0f, 4.0f, 8, &out) != INTEG_OK || out != 20.0f) {
        std::fprintf(stderr, "midpoint: got %.9g\n", double(out));
        return 1;
    }
    float kept = 7.0f;
    if (simpson(eval, &l, 4.0f, 0.0f, 8, &kept) != INTEG_ERR_BAD_ARGS || kept != 7.0f) {
        std::fprintf(stderr, "simpson accepted a reversed interval or wrote its result\n");
        return 1;
    }
    // The C++ face, with a capturing lambda: the same bits as the C call.
    const auto line = [l](float x) {
        const float product = l.slope * x;
        return product + l.offset;
    };
    const integ::result r = integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, line, 0.0f, 4.0f, 8);
    if (!r || r.value != out) {
        std::fprintf(stderr, "integ::integrate: %s, %.9g\n", integ_status_str(r.status), double(r.value));
        return 1;
    }
    const std::string expected = std::to_string(INTEG_VERSION_MAJOR) + "." +
                                 std::to_string(INTEG_VERSION_MINOR) + "." +
                                 std::to_string(INTEG_VERSION_PATCH);
    if (integ_version() != expected) {
        std::fprintf(stderr, "integ_version() is %s, the header says %s\n", integ_version(),
                     expected.c_str());
        return 1;
    }
    return 0;
}
