// The GUI tests keep their QApplication alive to the end, and Qt Multimedia's sample cache can
// then deadlock in its static clean-up. Once every result is printed, the program leaves without
// running static destructors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ExitWithoutStaticCleanUp : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        std::fflush(nullptr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExitWithoutStaticCleanUp);
    return true;
}();

}  // namespace
