#include "BrokenFiles.h"

#include "FixtureErrors.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t GarbageBytes = 64 * 1024;
// The C++ standard fixes std::mt19937's output, so the garbage is the same on every system.
constexpr std::mt19937::result_type GarbageSeed = 20090401;

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail(path.string() + ": cannot write the file");
}

std::vector<char> ReadBytes(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::vector<char> bytes(error ? 0 : size);
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (error || !in || bytes.empty()) Fail(path.string() + ": cannot read the file");
    return bytes;
}

// The first part of a good file: headers intact, the rest of the data missing.
void WriteCutCopy(const fs::path& folder, const char* source, const char* target, int percent) {
    std::vector<char> bytes = ReadBytes(folder / source);
    bytes.resize(bytes.size() * percent / 100);
    WriteBytes(folder / target, bytes);
}

std::vector<char> Garbage() {
    std::mt19937 generator(GarbageSeed);
    std::vector<char> bytes(GarbageBytes);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = generator();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
    return bytes;
}

std::vector<char> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

void WriteBrokenFixtures(const fs::path& folder) {
    // the sample table of an mp4 is written last, so a cut mp4 has none; a program stream has
    // no index and stays readable up to the cut
    WriteCutCopy(folder, "h264_aac.mp4", "truncated.mp4", 30);
    WriteCutCopy(folder, "mpeg2_mp2.mpg", "truncated.mpg", 40);
    WriteBytes(folder / "empty.avi", {});
    WriteBytes(folder / "garbage.mkv", Garbage());
    WriteBytes(folder / "notes.txt", Text("Shopping list\n- milk\n- bread\n- a new camera\n"));
    std::error_code error;
    fs::create_directory(folder / "folder.avi", error);
    if (error) Fail((folder / "folder.avi").string() + ": " + error.message());
}
