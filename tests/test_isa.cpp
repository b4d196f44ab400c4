// Which vector version of the compensated loops runs, as INTEG_ISA forces
// it: CTest runs this binary, which also holds the reference tables
// (test_reference.cpp), once per version, so that every version must give
// the tables' bits.  A version the CPU lacks is reported as skipped, by name.

#include "simd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace
