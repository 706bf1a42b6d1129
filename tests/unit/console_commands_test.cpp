// The command table and the spawn command, through runConsoleCommand with the world's
// commands registered as start-up registers them.
#include "console/console.h"
#include "console_test_support.h"
#include "core/settings.h"
#include "world_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

// Types command lines into runConsoleCommand and checks three results: the lines printed, the bool
// returned and the objects added to the world. The output buffer, the settings and worldObjects
// are globals, so the fixture starts each test on a fresh world with an empty console, and a test
// that changes a setting puts it back itself. The run helper cuts out the lines one command
// printed, and originsFrom does the same for the objects it made. Expected lines begin with a
// colour digit in brackets, such as [1] for a completed spawn and [3] for a refusal.
class ConsoleCommands : public world_test::FreshWorld {
protected:
    // The console is emptied after the world is built, so nothing printed while building it is
    // left in the output.
    void SetUp() override {
        FreshWorld::SetUp();
        core::consoleOutput = core::ConsoleOutput{};
    }
    void TearDown() override {
        core::consoleOutput = core::ConsoleOutput{};
        FreshWorld::TearDown();
    }
    // The lines a command printed, as shown.
    static Lines run(const std::wstring& line, bool* result = nullptr) {
        // Remembers where the output ended, so that lines from earlier commands are left out of
        // the reply.
        const size_t before = core::consoleOutput.outputLines.size();
        const bool r = console::runConsoleCommand(line);
        if (result) *result = r;
        // A clearing command can leave fewer lines than there were before. With 5 lines before and
        // 0 after, the start becomes 0 rather than an index past the end.
        return consoletest::shownLines(std::min(before, core::consoleOutput.outputLines.size()));
    }
    // The origins of the objects made after the first `from`.
    static std::vector<btVector3> originsFrom(size_t from) {
        std::vector<btVector3> out;
        // Relies on new objects being appended: with the size noted before a spawn as `from`, the
        // indices from there on are the spawned ones.
        for (size_t i = from; i < world::worldObjects.size(); ++i) out.push_back(positionOf(*world::worldObjects[i]));
        return out;
    }
};

TEST(CommandWords, SplitAtSingleSpacesOnly) {
    struct Case {
        std::wstring line;
        Lines words;
    } cases[] = {
        {L"spawn cube", {L"spawn", L"cube"}},
        {L"   cls   ", {L"cls"}},
        {L"a  b   c", {L"a", L"b", L"c"}},
        {L"a\tb c", {L"a\tb", L"c"}},  // only the space separates
        {L"", {}},
        {L"    ", {}},
    };
    for (const Case& c : cases) {
        // The leftover word shows that the split replaces the old contents; the empty line has to
        // end with no words at all.
        Lines words{L"stale"};
        console::splitCommandLine(c.line, words);
        EXPECT_EQ(words, c.words) << c.line.size();
    }
}

// The defaults describe a line that makes nothing and returns false, so such rows give only the
// line and its replies. That covers help and blank lines as well as refusals.
struct CommandCase {
    std::wstring line;
    Lines replies;
    bool result = false;
    size_t created = 0;
};

// All rows run in one world, so the cubes of earlier rows stay and each row is measured against
// the count just before it.
TEST_F(ConsoleCommands, RepliesAndColours) {
    const std::wstring notYet = L"[0]I haven't implemented this command yet...";
    // Starts with the quote that closes the echoed words, so a row supplies only the text from X
    // onwards.
    const std::wstring syntax = L"' - format is 'X Y Z'";
    // A quantity may have trailing letters (3x counts as 3), but a coordinate must be a number to
    // its end, so 3z is refused. Coordinates may be hexadecimal or have an exponent: 0x10 gives 16
    // and 1e-3 gives 0.001. Words after Z are ignored. 99999999999 and -2147483649 lie outside a
    // 32-bit int, and 1e39 is beyond the largest float, about 3.4e38. The quantity is judged
    // before the coordinates, so "0 5" complains of the quantity. The test kind runs its callback
    // once per unit and adds no object.
    const CommandCase cases[] = {
        // The player stands at (1, 0.3, -1).
        {L"spawn cube", {L"[1]Spawned 1 'cube' at coordinates 1.000000 0.300000 -1.000000"}, true, 1},
        {L"spawn cube 3 0 10 0", {L"[1]Spawned 3 'cube' at coordinates 0.000000 10.000000 0.000000"}, true, 3},
        {L"spawn cube 3x", {L"[1]Spawned 3 'cube' at coordinates 1.000000 0.300000 -1.000000"}, true, 3},
        {L"spawn cube 1 0x10 1e-3 +2 ignored",
         {L"[1]Spawned 1 'cube' at coordinates 16.000000 0.001000 2.000000"},
         true,
         1},
        {L"spawn test 2",
         {L"[1]callback test", L"[1]callback test", L"[1]Spawned 2 'test' at coordinates 1.000000 0.300000 -1.000000"},
         true,
         0},
        {L"spawn Cube", {L"[3]Unrecognized object id: 'Cube'"}},
        {L"spawn", {L"[3]Missing object ID after command 'spawn'"}},
        {L"spawn cube 0", {L"[3]Spawn quantity cannot be less then 1"}},
        {L"spawn cube -4", {L"[3]Spawn quantity cannot be less then 1"}},
        {L"spawn cube abc", {L"[3]'abc' is not a valid quantity"}},
        {L"spawn cube 99999999999", {L"[3]'99999999999' is out of range"}},
        {L"spawn cube -2147483649", {L"[3]'-2147483649' is out of range"}},
        {L"spawn cube 2 5", {L"[3]Unrecognized syntax: '5" + syntax}},
        {L"spawn cube 2 5 6", {L"[3]Unrecognized syntax: '5 6" + syntax}},
        {L"spawn cube 2 1 2 z", {L"[3]Unrecognized syntax: '1 2 z" + syntax}},
        {L"spawn cube 2 1 2 3z", {L"[3]Unrecognized syntax: '1 2 3z" + syntax}},
        // Positions the physics cannot simulate.
        {L"spawn cube 1 1e30 nan 0", {L"[3]Unrecognized syntax: '1e30 nan 0" + syntax}},
        {L"spawn cube 1 -inf 0 0", {L"[3]Unrecognized syntax: '-inf 0 0" + syntax}},
        {L"spawn cube 1 0 INFINITY 0", {L"[3]Unrecognized syntax: '0 INFINITY 0" + syntax}},
        {L"spawn cube 1 0 0 nan(7)", {L"[3]Unrecognized syntax: '0 0 nan(7)" + syntax}},
        {L"spawn cube 1 0 0 1e39", {L"[3]Unrecognized syntax: '0 0 1e39" + syntax}},
        {L"spawn cube 1 -0x1p200 0 0", {L"[3]Unrecognized syntax: '-0x1p200 0 0" + syntax}},
        {L"spawn cube 0 5", {L"[3]Spawn quantity cannot be less then 1"}},  // quantity first
        {L"spawn everything", {L"[3]You'll have to be more specific"}},
        {L"spawn none 5", {L"[3]What are you trying to accomplish there?"}},
        {L"spawn nothing abc", {L"[3]What are you trying to accomplish there?"}},
        {L"give", {L"[3]Missing object ID after command 'give'"}},
        {L"give sword", {L"[3]Unrecognized object ID: 'sword'"}},
        {L"help me", {L"[3]Unrecognized command: 'me'"}},
        {L"help spawn",
         {L"[0]usage: spawn ID [QUANTITY [X Y Z]]",
          L"[0]creates objects of a kind (test, cube) at the player or at X Y Z"}},
        {L"help player.jumpSpeed", {L"[0]player.jumpSpeed 5 (default 5, 0 to 50): upward speed at take-off, m/s"}},
        // The player is selected at start.
        {L"remove",
         {L"[3]Object 1 belongs to the level: the ground, the player and the level's objects are never removed"}},
        {L"loadmap nowhere", {L"[3]Maps/nowhere.json: no such map ('loadmap' alone lists them)"}},
        {L"load", {L"[3]Missing save name after command 'load'"}},
        {L"save", {L"[3]Missing save name after command 'save'"}},
        {L"save a/b", {L"[3]'a/b' is not a plain name (letters, digits, '-' and '_' only)"}},
        {L"load ..", {L"[3]'..' is not a plain name (letters, digits, '-' and '_' only)"}},
        {L"connect", {notYet}},
        {L"CLS", {L"[3]Unrecognized command: 'CLS'"}},
        {L"  jump  high", {L"[3]Unrecognized command: 'jump'"}},
        {L"give &#zz", {L"[3]Unrecognized object ID: '&#zz'"}},  // typed markup stays text
        {L"   ", {}},
    };
    for (const CommandCase& c : cases) {
        const size_t objects = world::worldObjects.size();
        bool result = false;
        EXPECT_EQ(run(c.line, &result), c.replies) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(result, c.result) << std::string(c.line.begin(), c.line.end());
        // The difference is unsigned: if a row removed an object, it would wrap to a huge number
        // and fail too.
        EXPECT_EQ(world::worldObjects.size() - objects, c.created) << std::string(c.line.begin(), c.line.end());
    }
}

TEST_F(ConsoleCommands, SpawnPlacesObjectsAndShowsLargeCoordinatesInFull) {
    const size_t first = world::worldObjects.size();
    run(L"spawn cube 3 0 10 0");
    // The comparison is exact: all three cubes start at the very same point, with no spacing, and
    // no physics step is run in between.
    for (const btVector3& at : originsFrom(first)) EXPECT_EQ(at, btVector3(0, 10, 0));

    const Lines reply = run(L"spawn cube 1 1e20 -3e38 1e30");
    ASSERT_EQ(reply.size(), 1u);
    // Coordinates are held as floats, so the reply shows the nearest float in full: 1e20 becomes
    // 100000002004087734272. All three values are huge but still finite, so they are accepted.
    EXPECT_EQ(reply[0],
              L"[1]Spawned 1 'cube' at coordinates 100000002004087734272.000000 "
              L"-300000000549775575777803994281145270272.000000 1000000015047466219876688855040.000000");
    EXPECT_EQ(world::worldObjects.size(), first + 4);
}

TEST_F(ConsoleCommands, HelpListsCommandsAndVariablesWithTheirLines) {
    const Lines lines = run(L"help");
    // Looks for a whole line anywhere in the list, so adding a command or variable does not break
    // this test.
    auto has = [&lines](const std::wstring& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_EQ(lines.front(), L"[4]Commands:");
    EXPECT_TRUE(has(L"[5]  spawn[0]  creates objects of a kind (test, cube) at the player or at X Y Z"));
    EXPECT_TRUE(has(L"[5]  help[0]  lists the commands and variables, or describes one"));
    EXPECT_TRUE(has(L"[4]Variables (NAME shows one, NAME VALUE sets it):"));
    EXPECT_TRUE(has(L"[5]  player.jumpSpeed[0]  upward speed at take-off, m/s"));
    EXPECT_TRUE(has(L"[5]  timescale[0]  simulated seconds per real second (platforms, player, animation, physics)"));
}

TEST_F(ConsoleCommands, ClearEmptiesTheOutputOnly) {
    // Two lines are completed; the text after the last newline waits in pendingLine, which
    // clearing has to keep.
    core::consolePrint(0, L"a\nb\nunfinished");
    core::consoleOutput.scrollPosition = 5;
    run(L"   cls   ");
    EXPECT_TRUE(core::consoleOutput.outputLines.empty());
    EXPECT_EQ(core::consoleOutput.scrollPosition, 0.0f);
    EXPECT_EQ(core::consoleOutput.pendingLine, L"&#00unfinished");
    core::consolePrint(0, L"c\n");
    // The longer name clears as well, and the extra word after it is ignored.
    run(L"clearconsole now");
    EXPECT_TRUE(core::consoleOutput.outputLines.empty());
}

TEST_F(ConsoleCommands, SpawnStopsAtTheObjectBound) {
    // The configured limit, set low so that the test fills it quickly.
    const uint32_t configured = core::settings.maxObjects;
    // The loop below stops at 37 objects, which leaves room for exactly 3 of the cubes asked for.
    core::settings.maxObjects = 40;
    while (world::worldObjects.size() < 40 - 3) spawnCube(0, 1, 0);
    bool result = true;
    EXPECT_EQ(run(L"spawn cube 99999999 0 5 0", &result),
              Lines{L"[3]Object limit reached: spawned 3 of 99999999 'cube' (the world holds at most 40 objects)"});
    // A spawn cut short returns false even though 3 cubes were made and stay.
    EXPECT_FALSE(result);
    EXPECT_EQ(world::worldObjects.size(), 40u);
    // Full: nothing more, also of kinds that make no object, and the command returns at once.
    EXPECT_EQ(run(L"spawn test 99999999"),
              Lines{L"[3]Object limit reached: spawned 0 of 99999999 'test' (the world holds at most 40 objects)"});
    EXPECT_EQ(world::worldObjects.size(), 40u);
    // The settings outlive the test. The checks above are all EXPECT, so a failed one still
    // reaches this line.
    core::settings.maxObjects = configured;
}

// One spawn at one point keeps its own bound in a world with room for far more; spawns at other
// points go on filling the world.
TEST_F(ConsoleCommands, SpawnAtOnePointKeepsItsBoundWhileTheWorldHasRoom) {
    // The test adds 700 cubes to the level's own objects. With less room the world's limit would
    // stop the spawn first and give the other message.
    ASSERT_GE(world::maxWorldObjects(), 1000u);
    const size_t first = world::worldObjects.size();
    bool result = true;
    EXPECT_EQ(run(L"spawn cube 400 0 5 0", &result),
              Lines{L"[3]Spawned 350 of 400 'cube': at most 350 start at one point (spawn the rest elsewhere)"});
    EXPECT_FALSE(result);
    EXPECT_EQ(world::worldObjects.size(), first + 350);
    // Exactly 350 is still allowed, and the cubes at the first point do not count against this
    // one.
    EXPECT_EQ(run(L"spawn cube 350 5 5 0", &result),
              Lines{L"[1]Spawned 350 'cube' at coordinates 5.000000 5.000000 0.000000"});
    EXPECT_TRUE(result);
    EXPECT_EQ(world::worldObjects.size(), first + 700);
}

TEST_F(ConsoleCommands, RegisteringAWordAgainReplacesItsHandler) {
    // Static, so that the handler can count without capturing anything.
    static int calls = 0;
    // The words include the command itself, so "probe x" has 2. The count is raised first and is
    // then nonzero, so the size decides the result.
    console::registerConsoleCommand(L"probe", [](const console::CommandWords& w) { return ++calls && w.size() == 2; });
    EXPECT_TRUE(console::runConsoleCommand(L"probe x"));
    console::registerConsoleCommand(L"probe", [](const console::CommandWords&) { return false; });
    EXPECT_FALSE(console::runConsoleCommand(L"probe x"));
    // Still 1 after two runs: the second run reached only the new handler.
    EXPECT_EQ(calls, 1);
}

}  // namespace
