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

// Who claims: the failure under test and one unrelated to it; two exceptions thrown for the
// failure under test; a report that carries no failure; an exception that carries no report.
enum class Claimant { Failure, OtherFailure, ThrownFailure, ThrownAgain, NoFailure, PlainError };
using enum Claimant;

const char* Name(Claimant who) {
    static const char* const names[] = {"Failure",     "OtherFailure", "ThrownFailure",
                                        "ThrownAgain", "NoFailure",    "PlainError"};
    return names[static_cast<int>(who)];
}

enum class Do { NewAction, Claim, CloseBegins, CloseEnds, ResetFailure };

struct Step {
    Do what;
    Claimant who = NoFailure;
    bool granted = false;
};

// A new user action; the window's close begins or ends; the failure under test is reset (as the
// port does at an open).
constexpr Step NewAction{Do::NewAction};
constexpr Step CloseBegins{Do::CloseBegins};
constexpr Step CloseEnds{Do::CloseEnds};
constexpr Step ResetFailure{Do::ResetFailure};

// A claim and what it must answer.
Step Granted(Claimant who) {
    return {Do::Claim, who, true};
}
Step Refused(Claimant who) {
    return {Do::Claim, who, false};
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
    FailureReport failure = FailureReport::NewFailure();
    const FailureError thrown(failure), thrownAgain(failure);
    const std::runtime_error plain("plain");
    std::map<Claimant, FailureReport> claimants = {
        {Failure, failure},
        {OtherFailure, FailureReport::NewFailure()},
        {ThrownFailure, FailureReport::Of(thrown)},
        {ThrownAgain, FailureReport::Of(thrownAgain)},
        {NoFailure, FailureReport()},
        {PlainError, FailureReport::Of(plain)},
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
            case Do::ResetFailure:
                failure.Reset();
                break;
            case Do::Claim:
                EXPECT_EQ(claimants.at(step.who).Claim(), step.granted)
                    << "step " << index << ", claim of " << Name(step.who);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FailureReportTest,
    testing::Values(
        Case{"OncePerAction",
             {Granted(Failure), Refused(Failure), Refused(Failure), NewAction, Granted(Failure),
              Refused(Failure), NewAction, NewAction, Granted(Failure)}},
        Case{"WithoutAFailureAlwaysTold",
             {Granted(NoFailure), Granted(NoFailure), Granted(PlainError), Granted(PlainError),
              NewAction, Granted(NoFailure), Granted(PlainError)}},
        Case{"FailuresAreIndependent",
             {Granted(Failure), Granted(OtherFailure), Refused(Failure), Refused(OtherFailure),
              NewAction, Granted(OtherFailure), Granted(Failure)}},
        Case{"ExceptionsOfOneFailureShareIt",
             {Granted(ThrownFailure), Refused(ThrownAgain), Refused(Failure), NewAction,
              Granted(Failure), Refused(ThrownAgain), Refused(ThrownFailure),
              Granted(OtherFailure)}},
        Case{"ClosingSilencesAFailureAlreadyTold",
             {Granted(Failure), CloseBegins, Refused(Failure), NewAction, Refused(Failure),
              Granted(NoFailure), CloseEnds, Refused(Failure), NewAction, Granted(Failure)}},
        Case{"ClosingTellsAFailureNeverTold",
             {CloseBegins, NewAction, Granted(OtherFailure), Refused(OtherFailure), NewAction,
              Refused(OtherFailure), Granted(ThrownFailure), CloseEnds, NewAction,
              Granted(OtherFailure)}},
        Case{"ResetMakesANewFailureForEveryCopy",
             {Granted(Failure), ResetFailure, Granted(ThrownFailure), Refused(Failure),
              Granted(OtherFailure), CloseBegins, NewAction, ResetFailure, Granted(ThrownAgain),
              Refused(Failure)}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
