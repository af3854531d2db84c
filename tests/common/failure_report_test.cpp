// A failure is told once per user action: the first claim of an action is granted and the rest of
// that action is silent; copies, and the exceptions that carry one, share the failure.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/FailureReport.h"

namespace {

// An exception of a failure, as the serial port throws them.
class FailureError : public std::runtime_error, public CarriesFailureReport {
public:
    explicit FailureError(const FailureReport& report)
        : std::runtime_error("failed"), CarriesFailureReport(report) {}
};

enum class Do { NewAction, Claim, CloseBegins, CloseEnds, Reset };

struct Step {
    Do what;
    // The claimant: failures a and b, e and f exceptions carrying a, x a report of no failure,
    // p a plain exception.
    char who = 0;
    bool granted = false;
};

Step Act() {
    return {Do::NewAction};
}
Step Claim(char who, bool granted) {
    return {Do::Claim, who, granted};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

class FailureReportTest : public testing::TestWithParam<Case> {
protected:
    void TearDown() override { SetWindowClosing(false); }
};

TEST_P(FailureReportTest, ClaimsAsTheRuleSays) {
    FailureReport a = FailureReport::NewFailure();
    const FailureReport b = FailureReport::NewFailure();
    const FailureError e(a), f(a);
    const std::runtime_error p("plain");
    std::map<char, FailureReport> claimants = {
        {'a', a},
        {'b', b},
        {'e', FailureReport::Of(e)},
        {'f', FailureReport::Of(f)},
        {'x', FailureReport()},
        {'p', FailureReport::Of(p)},
    };
    BeginUserAction();
    int index = 0;
    for (const Step& step : GetParam().steps) {
        ++index;
        switch (step.what) {
            case Do::NewAction:
                BeginUserAction();
                break;
            case Do::CloseBegins:
                SetWindowClosing(true);
                break;
            case Do::CloseEnds:
                SetWindowClosing(false);
                break;
            case Do::Reset:
                a.Reset();
                break;
            case Do::Claim:
                EXPECT_EQ(claimants.at(step.who).Claim(), step.granted)
                    << "step " << index << ", claim of " << step.who;
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FailureReportTest,
    testing::Values(
        Case{"OncePerAction",
             {Claim('a', true), Claim('a', false), Claim('a', false), Act(), Claim('a', true),
              Claim('a', false), Act(), Act(), Claim('a', true)}},
        Case{"WithoutAFailureAlwaysTold",
             {Claim('x', true), Claim('x', true), Claim('p', true), Claim('p', true), Act(),
              Claim('x', true), Claim('p', true)}},
        Case{"FailuresAreIndependent",
             {Claim('a', true), Claim('b', true), Claim('a', false), Claim('b', false), Act(),
              Claim('b', true), Claim('a', true)}},
        Case{"ExceptionsOfOneFailureShareIt",
             {Claim('e', true), Claim('f', false), Claim('a', false), Act(), Claim('a', true),
              Claim('f', false), Claim('e', false), Claim('b', true)}},
        Case{"ClosingSilencesAFailureAlreadyTold",
             {Claim('a', true), Step{Do::CloseBegins}, Claim('a', false), Act(), Claim('a', false),
              Claim('x', true), Step{Do::CloseEnds}, Claim('a', false), Act(), Claim('a', true)}},
        Case{"ClosingTellsAFailureNeverTold",
             {Step{Do::CloseBegins}, Act(), Claim('b', true), Claim('b', false), Act(),
              Claim('b', false), Claim('e', true), Step{Do::CloseEnds}, Act(), Claim('b', true)}},
        Case{"ResetMakesANewFailureForEveryCopy",
             {Claim('a', true), Step{Do::Reset}, Claim('e', true), Claim('a', false),
              Claim('b', true), Step{Do::CloseBegins}, Act(), Step{Do::Reset}, Claim('f', true),
              Claim('a', false)}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
