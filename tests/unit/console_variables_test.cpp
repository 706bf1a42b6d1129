// Console variables: reading, setting and refusing values of each kind, reset, and the world's
// variables standing for the fields they name.
#include "console/console.h"
#include "console_test_support.h"
#include "core/timing.h"
#include "model/model.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

// Counts the output lines before the command and returns just those added after it, so earlier
// output never leaks into a reply. A command that prints nothing gives an empty list.
Lines run(const std::wstring& line) {
    const size_t before = core::consoleOutput.outputLines.size();
    console::runConsoleCommand(line);
    return consoletest::shownLines(before);
}

// The initial values repeat the defaults that SetUp registers. A row that leaves its expected
// fields as {} therefore says that the refused value changed nothing.
struct Fields {
    bool flag = false;
    int32_t count = 10;
    float speed = 2.0f;
    double rate = 0.5;
};
// The registered variables write straight into this object, so it lives at namespace scope and is
// reset by assignment, which keeps the members at the same addresses.
Fields fields;
// Counts calls of the change callback. Only test.speed is registered with one.
int changes = 0;

class Variables : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable list is shared by the whole process, so it is emptied before the four test
        // variables go in.
        console::clearVariables();
        fields = Fields{};
        changes = 0;
        core::consoleOutput = core::ConsoleOutput{};
        console::registerVariable(L"test.flag", fields.flag, false, L"a switch");
        // The numbers after the field are the default, the minimum and the maximum: 10, from 1 to
        // 100.
        console::registerVariable(L"test.count", fields.count, 10, 1, 100, L"a count");
        console::registerVariable(L"test.speed", fields.speed, 2.0f, 0.0f, 20.0f, L"a speed, m/s", [] { ++changes; });
        console::registerVariable(L"test.rate", fields.rate, 0.5, 0.01, 1.0, L"a rate");
    }
    void TearDown() override {
        console::clearVariables();
        core::consoleOutput = core::ConsoleOutput{};
    }
};

TEST_F(Variables, ValuesOfEachKindAreSetOrRefusedWithTheReason) {
    struct Row {
        const wchar_t* line;
        console::VariableSet result;
        Fields after;
    } rows[] = {
        {L"test.speed 3.5", console::VariableSet::Ok, {false, 10, 3.5f, 0.5}},
        {L"test.speed 0", console::VariableSet::Ok, {false, 10, 0.0f, 0.5}},
        {L"test.speed 20", console::VariableSet::Ok, {false, 10, 20.0f, 0.5}},
        {L"test.speed nan", console::VariableSet::NotFinite, {}},
        {L"test.speed -inf", console::VariableSet::NotFinite, {}},
        {L"test.speed 1e9", console::VariableSet::OutOfRange, {}},
        {L"test.speed -0.001", console::VariableSet::OutOfRange, {}},
        {L"test.speed abc", console::VariableSet::NotANumber, {}},
        {L"test.speed 3x", console::VariableSet::NotANumber, {}},
        {L"test.count 42", console::VariableSet::Ok, {false, 42, 2.0f, 0.5}},
        {L"test.count -3", console::VariableSet::OutOfRange, {}},
        {L"test.count 1.5", console::VariableSet::NotANumber, {}},
        {L"test.count 99999999999", console::VariableSet::OutOfRange, {}},
        {L"test.flag on", console::VariableSet::Ok, {true, 10, 2.0f, 0.5}},
        {L"test.flag 1", console::VariableSet::Ok, {true, 10, 2.0f, 0.5}},
        {L"test.flag yes", console::VariableSet::NotANumber, {}},
        {L"test.rate 1", console::VariableSet::Ok, {false, 10, 2.0f, 1.0}},
        {L"test.rate 0", console::VariableSet::OutOfRange, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The variables are registered once for the whole loop, so each row has to put the fields
        // back itself. Otherwise the 20 set by one row would still be there when the next row
        // expects 2.
        fields = Fields{};
        console::CommandWords words;
        // Splits the line as the console does, to build the expected reply from its words. For
        // "test.speed nan" the reply must begin with "[3]'nan' is ", for "test.speed 3.5" with
        // "[1]test.speed set to".
        console::splitCommandLine(row.line, words);
        const Lines reply = run(row.line);
        ASSERT_EQ(reply.size(), 1u);
        const std::wstring expectedStart =
            row.result == console::VariableSet::Ok ? L"[1]" + words[0] + L" set to" : L"[3]'" + words[1] + L"' is ";
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(reply[0].rfind(expectedStart, 0), 0u) << reply[0];
        // Indexed by the numeric value of VariableSet, so the texts must stay in the order of its
        // enumerators.
        const wchar_t* reason[] = {L" set to ", L"is not ", L"not a finite number", L"out of range"};
        EXPECT_NE(reply[0].find(reason[static_cast<int>(row.result)]), std::wstring::npos) << reply[0];
        EXPECT_EQ(fields.flag, row.after.flag);
        EXPECT_EQ(fields.count, row.after.count);
        EXPECT_EQ(fields.speed, row.after.speed);
        EXPECT_EQ(fields.rate, row.after.rate);
    }
}

TEST_F(Variables, ANameAloneShowsValueDefaultRangeAndHelp) {
    // Written past the console on purpose: the reply must show the field's present value, not the
    // last one set by a command. The float also has to print as 0.3, without the extra digits it
    // gains as a double.
    fields.speed = 0.3f;
    EXPECT_EQ(run(L"test.speed"), (Lines{L"[0]test.speed 0.3 (default 2, 0 to 20): a speed, m/s"}));
    EXPECT_EQ(run(L"test.flag"), (Lines{L"[0]test.flag off (default off, on or off): a switch"}));
    // Names are case-sensitive, so a capital S makes this an unknown command.
    EXPECT_EQ(run(L"test.Speed"), (Lines{L"[3]Unrecognized command: 'test.Speed'"}));
}

TEST_F(Variables, ResetBringsBackTheDefaultsAndCallsTheChangeCallback) {
    run(L"test.speed 7");
    run(L"test.count 7");
    // Two variables were set but the count is 1, because test.count has no callback.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(run(L"reset test.speed"), (Lines{L"[1]test.speed is back to 2"}));
    EXPECT_EQ(fields.speed, 2.0f);
    // Resetting one variable leaves the others alone, so the 7 set above survives.
    EXPECT_EQ(fields.count, 7);
    // A reset runs the callback just as a set does, which takes the count from 1 to 2.
    EXPECT_EQ(changes, 2);
    run(L"test.flag on");
    EXPECT_EQ(run(L"reset all"), (Lines{L"[1]Every variable is back to its default"}));
    EXPECT_EQ(fields.count, 10);
    EXPECT_FALSE(fields.flag);
    EXPECT_EQ(run(L"reset"), (Lines{L"[3]Missing variable name after command 'reset' (or 'reset all')"}));
    EXPECT_EQ(run(L"reset test.nothing"), (Lines{L"[3]Unrecognized variable: 'test.nothing'"}));
}

TEST_F(Variables, AreKeptInNameOrderAndReRegisteringReplaces) {
    console::registerVariable(L"test.count", fields.count, 5, 0, 9, L"again");
    std::vector<std::wstring> names;
    for (const console::Variable& v : console::variables()) names.push_back(v.name);
    // Still four names after the second registration, and sorted, although SetUp registered them
    // as flag, count, speed, rate.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"test.count", L"test.flag", L"test.rate", L"test.speed"}));
    EXPECT_EQ(console::findVariable(L"test.count")->defaultValue, 5.0);
}

// The world's variables stand for the fields the subsystems read.
class WorldVariables : public world_test::FreshWorld {
protected:
    void TearDown() override {
        // These variables write to globals that outlive the test, so they go back to their
        // defaults before the base class tears its world down.
        console::runConsoleCommand(L"reset all");
        FreshWorld::TearDown();
    }
};

TEST_F(WorldVariables, PointAtTheFieldsTheyName) {
    console::runConsoleCommand(L"player.jumpSpeed 8");
    EXPECT_EQ(world::playerTuning.jumpSpeed, 8.0f);
    console::runConsoleCommand(L"timescale 0.5");
    EXPECT_EQ(core::timeScale, 0.5);
    console::runConsoleCommand(L"anim.rate 3");
    EXPECT_EQ(model::animationTuning.rate, 3.0);
    console::runConsoleCommand(L"physics.gravity -2");
    // The variable is a single number that becomes the vertical component: -2 gives (0, -2, 0).
    EXPECT_EQ(world::dynamicsWorld->getGravity(), btVector3(0, -2, 0));
    console::runConsoleCommand(L"camera.distance 3");
    EXPECT_EQ(world::cameraRig.distance, 3.0f);
    console::runConsoleCommand(L"reset all");
    EXPECT_EQ(world::playerTuning.jumpSpeed, 5.0f);
    EXPECT_EQ(core::timeScale, 1.0);
    EXPECT_EQ(world::dynamicsWorld->getGravity(), btVector3(0, -10, 0));
    console::runConsoleCommand(L"timescale 0.01");
    // 0.01 is refused, so the time scale keeps the 1.0 that the reset gave it.
    EXPECT_EQ(core::timeScale, 1.0);
}

TEST_F(WorldVariables, DefaultsAreTheValuesTheGameStartsWith) {
    // Fails when a registered default and the field's own starting value drift apart, since "reset
    // all" would then give a different game from a fresh start.
    for (const console::Variable& v : console::variables())
        EXPECT_EQ(console::variableValue(v), v.defaultValue) << platform::toUtf8(v.name);
    // The loop above would also pass on an empty list, so two known names must be found.
    EXPECT_NE(console::findVariable(L"player.supportAngle"), nullptr);
    EXPECT_NE(console::findVariable(L"physics.maxSubSteps"), nullptr);
}

}  // namespace
