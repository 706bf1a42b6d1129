// The input layout's check, shared by both back ends: slots, per-instance elements and offsets.
#include "graphics/gpu/input_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gpu::Format;
using gpu::InputClassification;

// A vertex shader reading a position and, say from an instance, a colour and an offset.
gpu::ShaderCode shaderWithThreeInputs() {
    gpu::ShaderCode code;
    code.stage = gpu::ShaderStage::Vertex;
    // The last number of each input matches the component count of the format the cases give it: 3
    // for the position and the offset, 4 for the colour.
    code.inputs = {{"POSITION", 0, 0, 3}, {"COLOR", 0, 1, 4}, {"OFFSET", 0, 2, 3}};
    return code;
}

TEST(InputLayout, PerInstanceElementsLiveInTheirOwnSlotWithOffsetsOfTheirOwn) {
    const gpu::ShaderCode shader = shaderWithThreeInputs();
    constexpr uint32_t kAppend = gpu::kAppendAlignedElement;
    const gpu::InputElementDesc position{"POSITION", 0, Format::R32G32B32Float, 0, 0};
    const gpu::InputElementDesc offset{"OFFSET", 0, Format::R32G32B32Float, 0, kAppend};
    const gpu::InputElementDesc colourStepped{
        "COLOR", 0, Format::R32G32B32A32Float, 1, 0, InputClassification::PerInstance, 1};
    const gpu::InputElementDesc offsetStepped{
        "OFFSET", 0, Format::R32G32B32Float, 1, kAppend, InputClassification::PerInstance, 1};
    const gpu::InputElementDesc colourVertex{"COLOR", 0, Format::R32G32B32A32Float, 0, kAppend};
    // Each copy starts from a valid element and has one field changed below, so a refusal can only
    // come from that field.
    gpu::InputElementDesc noRate = colourStepped, rateOnAVertex = colourVertex, thirdSlot = colourStepped;
    noRate.instanceStepRate = 0;
    rateOnAVertex.instanceStepRate = 1;
    thirdSlot.inputSlot = 2;
    const struct {
        const char* name;
        std::vector<gpu::InputElementDesc> elements;
        Status expected;
        // Expected values, in the order of the elements. An appended element starts where the
        // previous one in its own slot ended: 12 bytes of position and 16 of colour put the offset
        // at 28 in slot 0. With the colour in slot 1 it lands at 16 there, or at 12 after the
        // position in slot 0.
        std::vector<uint32_t> offsets, slots;
    } cases[] = {
        {"all per vertex", {position, colourVertex, offset}, kStatusOk, {0, 12, 28}, {0, 0, 0}},
        {"colour and offset per instance", {position, colourStepped, offsetStepped}, kStatusOk, {0, 0, 16}, {0, 1, 1}},
        {"a vertex element appended after instance ones",
         {colourStepped, position, offset},
         kStatusOk,
         {0, 0, 12},
         {1, 0, 0}},
        {"per instance without a step rate", {position, noRate, offset}, kStatusInvalidArgument, {}, {}},
        {"a step rate on a vertex element", {position, rateOnAVertex, offset}, kStatusInvalidArgument, {}, {}},
        {"a slot the layer does not have", {position, thirdSlot, offset}, kStatusInvalidArgument, {}, {}},
    };
    for (const auto& c : cases) {
        // A fresh layout for each case, so no attributes carry over from the one before.
        gpu::InputLayout layout;
        ASSERT_EQ(gpu::buildInputLayout(c.elements.data(), uint32_t(c.elements.size()), shader, layout), c.expected)
            << c.name;
        // Refused cases list no offsets, so only their status is checked.
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(layout.attributes[i].offset, c.offsets[i]) << c.name << " " << i;
            EXPECT_EQ(layout.attributes[i].slot, c.slots[i]) << c.name << " " << i;
            // In these cases slot 1 holds per-instance elements only, so the slot also tells the
            // expected flag.
            EXPECT_EQ(layout.attributes[i].perInstance, c.slots[i] == 1) << c.name << " " << i;
        }
    }
}

}  // namespace
