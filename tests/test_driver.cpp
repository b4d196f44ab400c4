// The driver as a user runs it: the report byte for byte, the exit status,
// and a write failure reported as one.
//
// How the expected report was established (tests/expected_report.txt):
// - every digit is reproduced by tests/gen_reference.py --report, a model of
//   the rules in binary32 arithmetic that shares no code with the library;
// - ExpectedReportIsJustified below checks the printed numbers themselves:
//   blocks 3 and 4 against the closed-form errors, blocks 1 and 2 against the
//   error relations, and the first Exact line against the float nearest 1/3.

#include "emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, size_t(got));
    }
    close(fd);
    return s;
}

struct run_result {
    int status = -1; // exit status, or -1 if it did not exit normally
    std::string out, err;
};

// Runs the driver with extra arguments and environment.  Its standard output
// goes to stdout_path when given, and is captured otherwise.
run_result run_driver(const std::vector<std::string> &args, const std::vector<std::string> &env,
                      const char *stdout_path = nullptr)
{
    // Empty natively; in a cross build, the emulator that runs the driver.
    const char *const emulator[] = {QUAD_COMPARE_EMULATOR nullptr};
    std::vector<char *> argv;
    for (const char *const *w = emulator; *w != nullptr; ++w) {
        argv.push_back(const_cast<char *>(*w));
    }
    argv.push_back(const_cast<char *>(QUAD_COMPARE_PATH));
    for (const auto &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : env) {
        envp.push_back(const_cast<char *>(e.c_str()));
    }
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdout_path != nullptr) {
        posix_spawn_file_actions_addopen(&fa, 1, stdout_path, O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result r;
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    // The report is far smaller than a pipe's buffer, so reading one pipe
    // after the other cannot stall the child.
    r.out = drain(out_pipe[0]);
    r.err = drain(err_pipe[0]);
    int wstatus = 0;
    if (spawned == 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    }
    return r;
}

// WebAssembly has no processes to spawn; the driver_report test compares the
// report there instead.  Nor does emscripten's standard output under node
// report write errors, so the write failure cannot be seen on that target.
#ifdef __EMSCRIPTEN__
#define SKIP_WITHOUT_PROCESSES() GTEST_SKIP() << "no processes under WebAssembly"
#else
#define SKIP_WITHOUT_PROCESSES() (void)0
#endif

TEST(Driver, PrintsTheReportByteForByteAndExitsZero)
{
    SKIP_WITHOUT_PROCESSES();
    const std::string expected = read_file(EXPECTED_REPORT_PATH);
    // Arguments and environment are ignored; in particular the locale stays "C".
    const struct {
        std::vector<std::string> args, env;
    } runs[] = {
        {{}, {}},
        {{"--help", "-n", "7"}, {}},
        {{}, {"LC_ALL=de_DE.UTF-8", "LANG=fr_FR.UTF-8"}},
    };
    for (const auto &run : runs) {
        const run_result r = run_driver(run.args, run.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Driver, WriteFailureIsReportedAndExitsOne)
{
    SKIP_WITHOUT_PROCESSES();
    const run_result r = run_driver({}, {}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("quad_compare: write error: ") + std::strerror(ENOSPC) + "\n");
}

// One block of the report, as printed.
struct block {
    char label[32];
    double a, b, exact, value[3], err[3];
    unsigned n;
};

std::vector<block> parse_report(const std::string &text)
{
    std::vector<block> blocks;
    std::istringstream in(text);
    std::string line[6];
    while (std::getline(in, line[0])) {
        for (int i = 1; i < 6; ++i) {
            std::getline(in, line[i]);
        }
        block b{};
        EXPECT_EQ(line[0], "");
        EXPECT_EQ(std::sscanf(line[1].c_str(), "%31s on [%lf, %lf], n=%u", b.label, &b.a, &b.b, &b.n), 4);
        EXPECT_EQ(std::sscanf(line[2].c_str(), "Exact:      %lf", &b.exact), 1);
        EXPECT_EQ(std::sscanf(line[3].c_str(), "Midpoint:   %lf  err=%lf", &b.value[0], &b.err[0]), 2);
        EXPECT_EQ(std::sscanf(line[4].c_str(), "Trapezoid:  %lf  err=%lf", &b.value[1], &b.err[1]), 2);
        EXPECT_EQ(std::sscanf(line[5].c_str(), "Simpson:    %lf  err=%lf", &b.value[2], &b.err[2]), 2);
        blocks.push_back(b);
    }
    return blocks;
}

TEST(Driver, ExpectedReportIsJustified)
{
    const std::string text = read_file(EXPECTED_REPORT_PATH);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    ASSERT_EQ(text.front(), '\n');
    ASSERT_NE(text.substr(text.size() - 2), "\n\n");
    const std::vector<block> blocks = parse_report(text);
    ASSERT_EQ(blocks.size(), 4u);

    // The first exact value is the float nearest 1/3, not a true third.
    char third[32];
    std::snprintf(third, sizeof third, "%.9f", double(1.0f / 3.0f));
    EXPECT_NE(text.find(std::string("Exact:      ") + third + "\n"), std::string::npos);
    EXPECT_STREQ(third, "0.333333343");

    const double a2[4] = {1, -1, -9, 6};
    for (int k = 0; k < 4; ++k) {
        const block &b = blocks[size_t(k)];
        SCOPED_TRACE(b.label);
        const double mid = b.value[0] - b.exact, trap = b.value[1] - b.exact;
        if (k >= 2) {
            // Closed forms, all exact in float for these cases.
            const double w = b.b - b.a, h = w / b.n;
            EXPECT_EQ(mid, -a2[k] * w * h * h / 12);
            EXPECT_EQ(trap, a2[k] * w * h * h / 6);
            EXPECT_EQ(b.value[2], b.exact);
            EXPECT_EQ(b.err[1], 2 * b.err[0]);
        } else {
            // Rounding residue: the relations hold to the printed digits.
            EXPECT_EQ(std::signbit(mid), a2[k] > 0);
            EXPECT_EQ(std::signbit(trap), a2[k] < 0);
            EXPECT_NEAR(b.err[1] / b.err[0], 2.0, 1e-3);
            EXPECT_LT(1000 * b.err[2], b.err[0]);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b.err[i], std::fabs(b.value[i] - b.exact), 2e-9 * (1 + std::fabs(b.exact)));
        }
    }
}

} // namespace
