// The BMP writer: header fields, bottom-up rows, row padding.
#include "BmpFile.h"

#include "AppCoreTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(BmpFile, StoresRowsBottomUpPaddedToFourBytes) {
    // 3 x 2 pixels: a red top row, a blue bottom row; source rows 16 bytes apart
    const int stride = 16;
    std::vector<uint8_t> pixels(2 * stride, 0xEE);
    for (int x = 0; x < 3; ++x) {
        const uint8_t red[] = {0, 0, 255}, blue[] = {255, 0, 0};
        std::copy(red, red + 3, pixels.begin() + 3 * x);
        std::copy(blue, blue + 3, pixels.begin() + stride + 3 * x);
    }
    const TScratchFolder folder;
    std::string error;
    ASSERT_TRUE(WriteBmp24((folder.Path() / "3x2.bmp").string(), 3, 2, pixels.data(), stride, &error))
        << error;
    const std::string bytes = ReadText(folder.File("3x2.bmp"));

    const std::string header(
        "BM\x4e\0\0\0\0\0\0\0\x36\0\0\0"            // file size 78, pixels at 54
        "\x28\0\0\0\x03\0\0\0\x02\0\0\0"            // info header size 40, 3 x 2
        "\x01\0\x18\0\0\0\0\0\x18\0\0\0"            // 1 plane, 24 bits, no compression, 24 bytes of pixels
        "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0", // 72 dpi, no palette
        54);
    const std::string rows("\xff\0\0\xff\0\0\xff\0\0\0\0\0" // bottom (blue) row first, 3 bytes padding
                           "\0\0\xff\0\0\xff\0\0\xff\0\0\0",
                           24);
    EXPECT_EQ(bytes, header + rows);
}

TEST(BmpFile, AFileThatCannotBeCreatedGivesItsNameAndReason) {
    const uint8_t pixel[4] = {};
    std::string error;
    EXPECT_FALSE(WriteBmp24("/nonexistent-folder/x.bmp", 1, 1, pixel, 4, &error));
    EXPECT_EQ(error, "/nonexistent-folder/x.bmp: No such file or directory");
}

} // namespace
