// One line of text shaped by HarfBuzz: glyphs, their offsets and the advances between them.
#include "graphics/gpu/font/font_internal.h"

#include <hb.h>

#include <cmath>

namespace gpu {

// Turns a layout's text into positioned glyphs and a total width, using the factory's one shaping
// buffer and the face's HarfBuzz font, so calls sharing either must not overlap.
static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wide text is UTF-32 here");

namespace {

// HarfBuzz positions are in 1/64 pixel at this scale.
int shapingScale(float size) { return static_cast<int>(std::lround(std::min(size, 4096.0f) * 64.0f)); }

}  // namespace

void shapeLine(TextLayout& layout) {
    FaceBackend& face = layout.face->backend;
    hb_buffer_t* buffer = layout.factory->backend.shapingBuffer;
    hb_buffer_clear_contents(buffer);
    const auto* codepoints = reinterpret_cast<const uint32_t*>(layout.text.data());
    const int length = static_cast<int>(layout.text.size());
    hb_buffer_add_utf32(buffer, codepoints, length, 0, length);
    hb_buffer_guess_segment_properties(buffer);
    const int scale = shapingScale(layout.fontSize);
    // Set on every call because the font keeps the scale of its last user. A size of 12.5 gives
    // 800.
    hb_font_set_scale(face.hbFont, scale, scale);
    hb_shape(face.hbFont, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    int32_t pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Control characters such as tab and newline get no glyph and no advance.
        if (infos[i].cluster < layout.text.size() && static_cast<uint32_t>(layout.text[infos[i].cluster]) < 0x20)
            continue;
        // After shaping, codepoint holds a glyph index. HarfBuzz's y points up, hence the sign.
        layout.glyphs.push_back({infos[i].codepoint, static_cast<float>(pen + positions[i].x_offset) / 64.0f,
                                 -static_cast<float>(positions[i].y_offset) / 64.0f});
        // Summed in whole 1/64 units, so no rounding builds up: 640 becomes 10.0 pixels.
        pen += positions[i].x_advance;
    }
    layout.width = static_cast<float>(pen) / 64.0f;
}

}  // namespace gpu
