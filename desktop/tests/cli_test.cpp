// The command line: three passes over every argument, then the value options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "data.h"

namespace tembro {
namespace {

using ::testing::ContainsRegex;

// Takes its vector by value so that a test can pass a braced list directly. The list starts at the
// first real argument, without the program name.
CommandLine read(std::vector<std::string> args) { return read_command_line(args); }

// Version beats usage, usage beats the self-test, and the window is what remains when no mode flag
// matches. Position does not matter: --help and --version give Version in either order.
TEST(CommandLine, PassesLookAtEveryArgumentInPrecedenceOrder) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
    };
    const Case cases[] = {
        {{}, Mode::Window},
        {{"-V"}, Mode::Version},
        {{"--version"}, Mode::Version},
        {{"--help", "--version"}, Mode::Version},
        {{"--version", "--help"}, Mode::Version},
        {{"-h"}, Mode::Usage},
        {{"--selftest", "--help"}, Mode::Usage},
        {{"--selftest"}, Mode::SelfTest},
        {{"--open", "x", "--selftest"}, Mode::SelfTest},
        {{"--ask", "--help"}, Mode::Usage},  // values of options are looked at too
        {{"--open", "--version"}, Mode::Version},
        // Matching is exact and case-sensitive.
        {{"-v"}, Mode::Window},
        {{"--Version"}, Mode::Window},
        {{"--helpme"}, Mode::Window},
        {{"-H", "--self-test", "--selftest="}, Mode::Window},
        {{"--version\xff"}, Mode::Window},
        {{"\xff", "-h"}, Mode::Usage},
    };
    // The arguments are printed with a failure because the loop runs on after one, and the mode
    // alone would not tell which row broke.
    for (const Case& c : cases) EXPECT_EQ(read(c.args).mode, c.mode) << ::testing::PrintToString(c.args);
}

// Each value option is an optional: it stays unset unless an argument follows its first
// occurrence.
TEST(CommandLine, ValueOptionsTakeTheArgumentAfterTheFirstOccurrence) {
    CommandLine cl = read({"--open", "electrical_engineering/inverting_amplifier", "--theme", "dark", "--ask",
                           "  What is the gain?  "});
    EXPECT_EQ(cl.mode, Mode::Window);
    EXPECT_EQ(cl.options.open, "electrical_engineering/inverting_amplifier");
    EXPECT_EQ(cl.options.theme, "dark");
    EXPECT_EQ(cl.options.ask, "  What is the gain?  ");  // untrimmed

    // The second pair is ignored entirely; the last one does not win.
    cl = read({"--open", "a", "--open", "b"});
    EXPECT_EQ(cl.options.open, "a");

    // The first occurrence decides, even when it is last and a later... there is none after it.
    cl = read({"--theme", "light", "--open"});
    EXPECT_EQ(cl.options.theme, "light");
    EXPECT_FALSE(cl.options.open);

    // The trailing --open has no value, but it neither clears nor replaces the x already taken
    // from the first.
    cl = read({"--open", "x", "--open"});
    EXPECT_EQ(cl.options.open, "x");

    // The value is the next argument whatever it is.
    cl = read({"--open", "--theme"});
    EXPECT_EQ(cl.options.open, "--theme");
    // Nothing follows --theme, so it has no value of its own even though it stands among the
    // arguments.
    EXPECT_FALSE(cl.options.theme);

    cl = read({"--theme", "Dark", "stray", "--unknown"});
    EXPECT_EQ(cl.options.theme, "Dark");  // passed on unchecked
    EXPECT_FALSE(cl.options.open);
    EXPECT_FALSE(cl.options.ask);

    cl = read({"--ask", ""});
    EXPECT_EQ(cl.options.ask, "");
}

// A bad value is not skipped in favour of the argument after it: --open stays unset here rather
// than taking "--ask". The first value ends in a lead byte with no continuation, and the second,
// ED A0 80, would decode to U+D800. The valid --theme pair behind them is still read.
TEST(CommandLine, ArgumentThatIsNotUtf8TakesPartInNothing) {
    const CommandLine cl = read({"--open", "bad\xc3", "--ask", "\xed\xa0\x80", "--theme", "light"});
    EXPECT_EQ(cl.mode, Mode::Window);
    EXPECT_FALSE(cl.options.open);
    EXPECT_FALSE(cl.options.ask);  // an encoded surrogate is not UTF-8 text
    EXPECT_EQ(cl.options.theme, "light");
    EXPECT_EQ(read({"--ask", "Zähler ≥ 3 µA"}).options.ask, "Zähler ≥ 3 µA");
}

// The version and model id are also spelled out in the ProgramMain tests below, so a change to
// either has to be made in both places.
TEST(CommandLine, IdentityLines) {
    EXPECT_EQ(window_title(), "TEMBRO Electrical Engineering");
    EXPECT_EQ(application_id(), "tembro-electrical-engineering");
    EXPECT_EQ(version_line(), "TEMBRO Electrical Engineering 1.2.0 (model electrical_engineering)");
    EXPECT_EQ(usage_line(),
              "usage: tembro-electrical-engineering [--open <model>/<capability>] [--theme dark|light] "
              "[--ask \"question\"] | --selftest | --version");
}

TEST(CommandLine, TitleWithoutTheModelsCatalogueEntryIsTemBroAlone) {
    EXPECT_EQ(window_title_from(Catalogue{}), "TEMBRO");
    IndexModel other;
    other.id = "another_model";
    other.display = "Another";
    EXPECT_EQ(window_title_from(Catalogue{other}), "TEMBRO");
    // The matching entry is placed second, so the title has to come from comparing ids with
    // kModelId and not from taking the first entry.
    IndexModel own = other;
    own.id = std::string(kModelId);
    own.display = "Own";
    EXPECT_EQ(window_title_from(Catalogue{other, own}), "TEMBRO Own");
}

// What a one-shot mode writes on the two streams, and its status.
struct Streams {
    std::string out;
    std::string err;
    // Differs from the 0 and 1 the tests expect, so a status that was never assigned cannot pass
    // for a result.
    int status = -1;
};
// Both captures must start before program_main runs and be collected after it. GoogleTest allows
// one active capture per stream, so calls to this cannot be nested.
Streams run_captured(const std::vector<std::string>& args) {
    Streams s;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Takes the place of the real window and fails with a fixed text, so window mode needs no
    // display and its error line can be compared exactly.
    s.status = program_main(args, [](const LaunchOptions&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("no display here"));
    });
    s.out = ::testing::internal::GetCapturedStdout();
    s.err = ::testing::internal::GetCapturedStderr();
    return s;
}

TEST(ProgramMain, VersionAndUsageLinesOnStandardOutputByteForByte) {
    // --help comes first, yet only the version line is printed: the precedence of the modes holds
    // through program_main too.
    const Streams version = run_captured({"--help", "-V"});
    EXPECT_EQ(version.out, "TEMBRO Electrical Engineering 1.2.0 (model electrical_engineering)\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);

    const Streams usage = run_captured({"--selftest", "-h"});
    EXPECT_EQ(usage.out,
              "usage: tembro-electrical-engineering [--open <model>/<capability>] [--theme dark|light] "
              "[--ask \"question\"] | --selftest | --version\n");
    EXPECT_EQ(usage.err, "");
    EXPECT_EQ(usage.status, 0);

    // No mode flag is given, so the runner is called; its error text ends up behind the fixed
    // prefix on standard error.
    const Streams window = run_captured({"--theme", "dark"});
    EXPECT_EQ(window.out, "");
    EXPECT_EQ(window.err, "TEMBRO could not open its window: no display here\n");
    EXPECT_EQ(window.status, 1);
}

// The real "--selftest": the report on standard output, the start line only
// with TEMBRO_SELFTEST_VERBOSE (set to the empty text counts), the worked
// questions asked, and a PASS status once every pass has run.
TEST(ProgramMain, SelfTestReportAndVerboseSwitch) {
    // The variable may be inherited from the environment of the test run, which would add the
    // start line to the quiet run.
    unsetenv("TEMBRO_SELFTEST_VERBOSE");
    const Streams quiet = run_captured({"--selftest"});
    EXPECT_EQ(quiet.err, "");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // report begins with this text. The text stops after the capability count, before the columns
    // that include the time.
    EXPECT_EQ(quiet.out.rfind("TEMBRO Electrical Engineering 1.2.0 self-test: 1 models\n"
                              "model                       caps  solved  figures  explain        ms\n"
                              "electrical_engineering        64 ",
                              0),
              0u)
        << quiet.out;
    // gmock's matchers use the C library's POSIX regular expressions (std::regex,
    // inlined here, draws false uninitialised-use warnings from g++ 12 at -O1).
    // There "." also matches a newline, so the summary's gap excludes it.
    EXPECT_THAT(quiet.out, ContainsRegex("\nASK example_questions=64 read_as_own_capability=[0-9]+ "));
    // Time and thread count vary between runs and are matched as digits. The counts of 64 are
    // exact here, in the table row and in the ASK line, so a new capability changes all three.
    EXPECT_THAT(quiet.out, ContainsRegex("\nSUMMARY models=1 capabilities=64 solved=64 [^\n]* "
                                         "total=[0-9]+\\.[0-9]s threads=[0-9]+ => PASS\n$"));
    EXPECT_EQ(quiet.status, 0);

    setenv("TEMBRO_SELFTEST_VERBOSE", "", 1);
    const Streams verbose = run_captured({"--selftest"});
    // Unset before the checks so that the setting does not reach later tests in the same process.
    unsetenv("TEMBRO_SELFTEST_VERBOSE");
    EXPECT_EQ(verbose.err, "start electrical_engineering\n");
    EXPECT_EQ(verbose.status, 0);
}

TEST(ProgramMain, WindowFailureIsStatusOneAndTheRunnerSeesTheOptions) {
    LaunchOptions seen;
    int calls = 0;
    const std::vector<std::string> args{"--open", "electrical_engineering", "--theme", "light"};
    const int status = program_main(args, [&](const LaunchOptions& o) -> std::expected<void, std::string> {
        // Copied because the reference is only sure to be valid during the call, while the checks
        // come after it.
        seen = o;
        ++calls;
        return std::unexpected(std::string("no display"));
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.open, "electrical_engineering");
    EXPECT_EQ(seen.theme, "light");

    // An empty expected<void> means success, so a window that opened and closed normally gives
    // status 0.
    const int closed = program_main({}, [](const LaunchOptions&) -> std::expected<void, std::string> { return {}; });
    EXPECT_EQ(closed, 0);
}

// The runner succeeds here, so status 0 would look the same whether or not it was called; only the
// flag shows that it was not.
TEST(ProgramMain, OneShotModesNeverOpenTheWindow) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"-h", "--open", "x"}}) {
        bool opened = false;
        const int status = program_main(args, [&](const LaunchOptions&) -> std::expected<void, std::string> {
            opened = true;
            return {};
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(opened);
    }
}

}  // namespace
}  // namespace tembro
