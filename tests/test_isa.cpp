// Which vector version of the compensated loops runs, as INTEG_ISA forces
// it: CTest runs this binary, which also holds the reference tables
// (test_reference.cpp), once per version, so that every version must give
// the tables' bits.  A version the CPU lacks is reported as skipped, by name.
// Beside the tables: binary64 values in every lane whose results follow from
// the contract alone, and the bits of a battery of binary64 integrals, which
// a vector version must share with the portable one (run as a second
// process of this binary).

#include "integrate.h"
#include "simd.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(__linux__)
#include <unistd.h>
#endif
#include <utility>
#include <vector>

namespace {

TEST(Isa, TheForcedVersionRuns)
{
    using namespace integ_detail;
    const char *wanted = std::getenv("INTEG_ISA");
    if (wanted == nullptr) {
        GTEST_SKIP() << "INTEG_ISA is not set: the " << isa_name(isa_in_use()) << " version runs";
    }
    for (const isa_t isa : {isa_portable, isa_avx2, isa_avx512}) {
        if (std::strcmp(wanted, isa_name(isa)) != 0) {
            continue;
        }
        if (!isa_available(isa)) {
            GTEST_SKIP() << "this CPU or build has no " << wanted << ": that version was not run";
        }
        EXPECT_EQ(isa_in_use(), isa);
        std::printf("the %s version runs\n", isa_name(isa_in_use()));
        return;
    }
    FAIL() << "INTEG_ISA=" << wanted << " names no version";
}

// The integrand of the lane tests: 0 but at the indices listed.
struct sparse {
    std::vector<std::pair<uint64_t, double>> values;
    uint64_t next = 0; // the index of the next call
};

void sparse_batch(const double *, double *fx, uint32_t count, void *ctx)
{
    sparse *s = static_cast<sparse *>(ctx);
    for (uint32_t i = 0; i < count; ++i, ++s->next) {
        fx[i] = 0.0;
        for (const auto &v : s->values) {
            fx[i] = v.first == s->next ? v.second : fx[i];
        }
    }
}

// Three values in one lane (indices k, k + 16, k + 32 from a block's start),
// for each of the 16 lanes and in blocks that each loop sums: on a fine grid
// (n = 8192 on [0, 1]) a block amid the run (the loop that also forms the
// next block's abscissae) and the last block; on a coarse one (n = 1000) a
// whole block and the short last one.  Midpoint on [0, 1]: the result is
// S / n, exact for these S.
//   DBL_MAX, DBL_MAX, -DBL_MAX: the lane overflows, the block goes to the
//   exact sum instead, S = DBL_MAX;
//   1, 2^-53, 2^-53: the lane's sum stays 1 and its compensation holds 2^-52,
//   S = 1 + 2^-52.
TEST(Isa, Binary64LanesKeepExactSumsInEveryPosition)
{
    struct placement {
        uint64_t n, block_start;
    };
    const placement placements[] = {{8192, 5 * 256}, {8192, 8192 - 256}, {1000, 256}, {1000, 768}};
    struct triple {
        const char *what;
        double v0, v1, v2, sum;
    };
    const triple triples[] = {{"an overflowing lane", DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX},
                              {"a lane's compensation", 1.0, 0x1p-53, 0x1p-53, 1 + 0x1p-52}};
    for (const placement &p : placements) {
        for (const triple &t : triples) {
            for (uint64_t lane = 0; lane < 16; ++lane) {
                SCOPED_TRACE(std::string(t.what) + ": n=" + std::to_string(p.n) + ", block at " +
                             std::to_string(p.block_start) + ", lane " + std::to_string(lane));
                const uint64_t i = p.block_start + lane;
                sparse s{{{i, t.v0}, {i + 16, t.v1}, {i + 32, t.v2}}};
                double out = 0.0;
                ASSERT_EQ(integrate64_batch(INTEG_MIDPOINT, INTEG_COMPENSATED, sparse_batch, &s, 0.0, 1.0,
                                            p.n, &out),
                          INTEG_OK);
                EXPECT_EQ(out, t.sum / double(p.n)) << out;
            }
        }
    }
}

// FNV-1a over 64-bit words.
struct digest {
    uint64_t h = 0xcbf29ce484222325u;
    void add(uint64_t v)
    {
        for (int k = 0; k < 8; ++k) {
            h = (h ^ ((v >> (8 * k)) & 0xffu)) * 0x100000001b3u;
        }
    }
    void add(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        add(u);
    }
};

// Values of every magnitude from 2^-60 to 2^60 and both signs, a DBL_MAX now
// and then: the lanes round, compensate and overflow.  Every abscissa joins
// the digest.
struct battery_ctx {
    digest *d;
    uint64_t next;
};

void battery_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    battery_ctx *b = static_cast<battery_ctx *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t r = (b->next++ + 1) * 0x9e3779b97f4a7c15u;
        r ^= r >> 29;
        const double m = 1.0 + double(r >> 12) * 0x1p-52;
        const int e = int(r % 121) - 60;
        double v = r % 997 == 0 ? DBL_MAX : std::ldexp(m, e) * (x[i] + 0.5);
        fx[i] = (r & 0x800) != 0 ? -v : v;
        b->d->add(x[i]);
    }
}

// The battery: whole integrals through the batch entry point, and partials of
// single chunks (the exact sums, word by word), on fine and coarse grids.
uint64_t binary64_battery()
{
    struct grid {
        double a, b;
        uint64_t n;
    };
    const grid grids[] = {{0, 1, 300},
                          {0, 1, 8192 + 38},
                          {-3, 15, 5000},
                          {1, 1 + 0x1p-50, 3000},
                          {-DBL_MAX, DBL_MAX, 4100},
                          {0, 0x1p-1060, 4096},
                          {-1, 3, (uint64_t(1) << 62) + 2}};
    const integ_rule_t rules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
    digest d;
    for (const grid &g : grids) {
        for (const integ_rule_t rule : rules) {
            const uint64_t chunks = integ_chunk_count64(rule, g.n);
            if (chunks <= 4) {
                battery_ctx b{&d, 0};
                double out = 0.0;
                d.add(uint64_t(
                    integrate64_batch(rule, INTEG_COMPENSATED, battery_batch, &b, g.a, g.b, g.n, &out)));
                d.add(out);
            }
            for (const uint64_t chunk : {uint64_t(0), chunks - 1}) {
                battery_ctx b{&d, chunk * INTEG_CHUNK};
                integ_partial64_t p;
                d.add(uint64_t(
                    integrate64_partial_batch(rule, battery_batch, &b, g.a, g.b, g.n, chunk, 1, &p)));
                for (const uint64_t w : p.sum) {
                    d.add(w);
                }
                d.add(p.specials);
            }
        }
    }
    return d.h;
}

// This version against the portable one, which a second process of this
// binary runs (INTEG_ISA is read once per process).  Only x86-64 has other
// versions; there the binary runs natively.
TEST(Isa, Binary64BitsMatchThePortableVersion)
{
    using namespace integ_detail;
    const uint64_t mine = binary64_battery();
    if (std::getenv("INTEG_TEST_PRINT_DIGEST") != nullptr) {
        std::printf("binary64 digest %016" PRIx64 "\n", mine);
        return;
    }
    if (isa_in_use() == isa_portable) {
        std::printf("nothing to compare: this is the portable version\n");
        return;
    }
#if defined(__linux__)
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    const std::string command = std::string("INTEG_ISA=portable INTEG_TEST_PRINT_DIGEST=1 '") + self +
                                "' --gtest_filter=Isa.Binary64BitsMatchThePortableVersion";
    FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char line[256];
    uint64_t portable = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, child) != nullptr) {
        found = found || std::sscanf(line, "binary64 digest %" SCNx64, &portable) == 1;
    }
    ASSERT_EQ(pclose(child), 0);
    ASSERT_TRUE(found) << "the portable run printed no digest";
    EXPECT_EQ(mine, portable) << "the " << isa_name(isa_in_use())
                              << " version's bits differ from the portable version's";
#else
    FAIL() << "a vector version other than the portable one outside Linux: compare it by hand";
#endif
}

} // namespace
