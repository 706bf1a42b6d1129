// Golden frames: fixed scenes replayed and compared with reference images in the repository.
//
// A scene is a replay script tests/golden/scenes/FOLDER/NAME.txt that captures NAME.png, played
// from a folder holding FOLDER/config.ini (player/: 960 x 540, Debug=0; developer/: 1280 x 720,
// Debug=1). Its reference is tests/golden/NAME.png; tools/frames/update regenerates the
// references from the same files.
//
// Tolerance: a pixel differs when any of its channels differs by more than 8; a frame fails when
// more than 20 pixels differ. Measured: on llvmpipe the frames are identical run to run and at
// either vector width; with AVX and FMA off (GALLIUM_OVERRIDE_CPU_CAPS=sse4.1) up to 10 pixels a
// frame move by 1, and on the scalar path (=nosse) up to 7 edge pixels a frame change outright.
// A 10 x 10 box moved by 2 pixels changes 40, recoloured or gone 100.
// A scene line "# ignore LEFT TOP RIGHT BOTTOM" (pixels, right and bottom excluded) leaves out a
// rectangle whose content follows the machine rather than the game (CPU and memory figures).
//
// A failing frame writes NAME.png (the capture) and NAME-diff.png (differing pixels in red over a
// dimmed copy of the capture, ignored rectangles darker still) into build/golden-failures/.
#include "fixture.h"
#include "platform/png_writer.h"
#include "png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 8;
constexpr int kMaxDifferingPixels = 20;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct Scene {
    std::string name;  // the script's stem, the capture's and the reference's name
    fs::path script;   // FOLDER/NAME.txt
    std::vector<Rect> ignored;
};

// FOLDER/NAME.txt: short, as it also ends the test's name in CTest.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << (scene.script.parent_path().filename() / scene.script.filename()).string();
}

const fs::path kGoldenFolder = fs::path(BRIMVALE_SOURCE_DIR) / "tests" / "golden";
const fs::path kFailureFolder = fs::path(BRIMVALE_BUILD_DIR) / "golden-failures";

std::vector<Rect> ignoredRects(const fs::path& script) {
    std::vector<Rect> rects;
    std::ifstream in(script);
    const std::string marker = "# ignore ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(marker, 0) != 0) continue;
        std::istringstream words(line.substr(marker.size()));
        Rect r;
        if (words >> r.left >> r.top >> r.right >> r.bottom) rects.push_back(r);
    }
    return rects;
}

std::vector<Scene> scenes() {
    std::vector<Scene> out;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(kGoldenFolder / "scenes", ec))
        for (const auto& file : fs::directory_iterator(folder.path(), ec))
            if (file.path().extension() == ".txt")
                out.push_back({file.path().stem().string(), file.path(), ignoredRects(file.path())});
    std::sort(out.begin(), out.end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
    return out;
}

struct Comparison {
    int differingPixels = 0;
    int largestDifference = 0;  // over every compared channel, within tolerance or not
    std::vector<uint8_t> diff;  // RGBA rows from the top, for platform::writePng
};

// Compares two frames of the same size, leaving out the ignored rectangles.
Comparison compare(const e2e::Image& reference, const e2e::Image& capture, const std::vector<Rect>& ignored,
                   int tolerance) {
    Comparison c;
    c.diff.reserve(static_cast<size_t>(capture.width) * static_cast<size_t>(capture.height) * 4);
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x) {
            const uint8_t* want = reference.at(x, y);
            const uint8_t* got = capture.at(x, y);
            const bool skip =
                std::any_of(ignored.begin(), ignored.end(), [&](const Rect& r) { return r.contains(x, y); });
            int largest = 0;
            for (int ch = 0; ch < 3 && !skip; ++ch) largest = std::max(largest, std::abs(want[ch] - got[ch]));
            c.largestDifference = std::max(c.largestDifference, largest);
            const bool differs = largest > tolerance;
            c.differingPixels += differs ? 1 : 0;
            for (int ch = 0; ch < 3; ++ch)
                c.diff.push_back(differs ? (ch == 0 ? 255 : 0) : static_cast<uint8_t>(got[ch] / (skip ? 8 : 3)));
            c.diff.push_back(255);
        }
    return c;
}

// The tolerance against the changes it must absorb and those it must catch, on a small frame
// holding one 10 x 10 box.
TEST(GoldenCompare, AbsorbsRoundingAndCatchesAMovedRecolouredOrMissingBox) {
    constexpr int kW = 64, kH = 48;
    const auto frame = [](int boxX, int boxY, uint8_t boxBlue, int shift) {
        e2e::Image image;
        image.width = kW;
        image.height = kH;
        image.channels = 3;
        image.pixels.resize(kW * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool box = x >= boxX && x < boxX + 10 && y >= boxY && y < boxY + 10;
                const int rgb[3] = {box ? 200 : x * 3, box ? 40 : y * 4, box ? boxBlue : 100};
                for (int ch = 0; ch < 3; ++ch)
                    image.pixels[(y * kW + x) * 3 + ch] = static_cast<uint8_t>(std::clamp(rgb[ch] + shift, 0, 255));
            }
        return image;
    };
    const e2e::Image reference = frame(20, 15, 40, 0);
    e2e::Image edges = reference;
    for (int i = 0; i < kMaxDifferingPixels; ++i) {
        uint8_t& red = edges.pixels[i * 7 * 3];
        red = red < 128 ? 255 : 0;
    }
    const struct {
        const char* change;
        e2e::Image capture;
        std::vector<Rect> ignored;
        int differing;
    } cases[] = {
        {"none", reference, {}, 0},
        {"every channel off by the tolerance", frame(20, 15, 40, kChannelTolerance), {}, 0},
        {"a few edge pixels flipped", edges, {}, kMaxDifferingPixels},
        {"box moved 2 pixels right", frame(22, 15, 40, 0), {}, 40},
        {"box moved 1 pixel down: at the limit", frame(20, 16, 40, 0), {}, 20},
        {"box recoloured", frame(20, 15, 80, 0), {}, 100},
        {"box gone", frame(100, 100, 40, 0), {}, 100},
        {"box moved inside an ignored rectangle", frame(22, 15, 40, 0), {{18, 13, 34, 27}}, 0},
    };
    for (const auto& c : cases) {
        const Comparison result = compare(reference, c.capture, c.ignored, kChannelTolerance);
        EXPECT_EQ(result.differingPixels, c.differing) << c.change;
        EXPECT_EQ(result.differingPixels <= kMaxDifferingPixels, c.differing <= kMaxDifferingPixels) << c.change;
    }

    // The difference image: red where the box left and arrived, a dimmed copy elsewhere.
    const Comparison moved = compare(reference, frame(22, 15, 40, 0), {}, kChannelTolerance);
    const auto diffAt = [&moved](int x, int y) { return moved.diff.data() + (y * kW + x) * 4; };
    for (auto [x, y] : {std::pair{20, 15}, {31, 24}}) {
        const uint8_t* p = diffAt(x, y);
        EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0) << x << ", " << y;
    }
    EXPECT_EQ(diffAt(5, 5)[0], 15 / 3);
    EXPECT_EQ(moved.largestDifference, 200 - 60);
}

struct GoldenFrames : e2e::ReplayFixture, ::testing::WithParamInterface<Scene> {};

TEST_P(GoldenFrames, MatchReference) {
    const Scene& scene = GetParam();
    config(e2e::readFile((scene.script.parent_path() / "config.ini").string()));
    ASSERT_EQ(run({"--script", scene.script.string()}), 0) << errors();

    const fs::path capturePath = fs::path(folder) / "out" / (scene.name + ".png");
    const fs::path referencePath = kGoldenFolder / (scene.name + ".png");
    const fs::path failedCapture = kFailureFolder / (scene.name + ".png");
    const fs::path failedDiff = kFailureFolder / (scene.name + "-diff.png");
    std::error_code ignoredError;
    fs::remove(failedCapture, ignoredError);
    fs::remove(failedDiff, ignoredError);

    e2e::Image capture, reference;
    ASSERT_TRUE(e2e::readPng(capturePath.string(), capture)) << "no capture " << capturePath;
    const bool haveReference = e2e::readPng(referencePath.string(), reference);
    const bool sameSize = haveReference && reference.width == capture.width && reference.height == capture.height;
    Comparison c;
    if (sameSize) c = compare(reference, capture, scene.ignored, kChannelTolerance);
    if (sameSize && c.differingPixels <= kMaxDifferingPixels) return;

    fs::create_directories(kFailureFolder, ignoredError);
    ASSERT_TRUE(fs::copy_file(capturePath, failedCapture, fs::copy_options::overwrite_existing, ignoredError));
    ASSERT_TRUE(haveReference) << "no reference " << referencePath << " (tools/frames/update makes it); capture in "
                               << failedCapture;
    ASSERT_TRUE(sameSize) << "capture " << capture.width << " x " << capture.height << ", reference " << reference.width
                          << " x " << reference.height << "; capture in " << failedCapture;
    std::string error;
    EXPECT_TRUE(platform::writePng(failedDiff.string(), c.diff, capture.width, capture.height, error)) << error;
    ADD_FAILURE() << scene.name << ": " << c.differingPixels << " pixels differ by more than " << kChannelTolerance
                  << " (at most " << kMaxDifferingPixels << " may), the largest difference " << c.largestDifference
                  << "; capture and difference image in " << kFailureFolder;
}

std::string testName(const ::testing::TestParamInfo<Scene>& scene) {
    std::string name = scene.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenFrames, ::testing::ValuesIn(scenes()), testName);

}  // namespace
