#pragma once

#include <cstdint>
#include <string>

namespace controls {

// An RGB colour, the one colour type of every control.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // 0xRRGGBB
    constexpr uint32_t Rgb() const { return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }
    static constexpr Color FromRgb(uint32_t rgb) {
        return Color{uint8_t((rgb >> 16) & 0xFF), uint8_t((rgb >> 8) & 0xFF), uint8_t(rgb & 0xFF)};
    }
};

namespace colors {
inline constexpr Color Black{0, 0, 0};
inline constexpr Color White{255, 255, 255};
// The face colour of buttons and labels until code sets another.
inline constexpr Color ButtonFace{212, 208, 200};
}  // namespace colors

// "#RRGGBB", for console output.
std::string ToHex(Color c);

}  // namespace controls
