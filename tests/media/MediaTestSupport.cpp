/*
 * Test helpers that load the media libraries, build fixture paths, make a temporary folder that
 * removes itself, and capture library log lines. The log capture installs a process-wide callback
 * that appends each formatted line to one shared vector under a mutex, so only one capture should
 * be live at a time.
 */
#include "MediaTestSupport.h"

#include "Libraries/FFmpegLoader.h"
#include "FileNames/WideText.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

bool LoadMediaLibraries(std::string* error) {
    // Both sets must load; the player set is not tried when the converter set fails.
    bool ok = FFLoader.LoadLibs(ConverterLibraries) && FFLoader.LoadLibs(PlayerLibraries);
    if (!ok && error) *error = FFLoader.LastErrMsg();
    return ok;
}

std::string FixturePath(const std::string& name) {
    return std::string(VELMORA_FIXTURE_DIR) + "/" + name;
}

std::wstring FixturePathW(const std::wstring& name) {
    return WideText::FromUtf8(VELMORA_FIXTURE_DIR) + L"/" + name;
}

TTempFolder::TTempFolder() {
    // mkdtemp fills in the trailing XXXXXX in place, which is why a writable buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern;
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(FPath, ignored);
}

#include "Libraries/FFmpegFunctions.h"

#include <mutex>

namespace {
std::mutex CapturedMutex;
std::vector<TLibraryLogCapture::TLine> Captured;

void CaptureLine(void* avcl, int level, const char* format, va_list args) {
    char line[1024];
    int printPrefix = 0;
    // Formats the line with the library's own prefix into a 1024-byte buffer; longer lines are
    // cut.
    ff::av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
    std::lock_guard<std::mutex> lock(CapturedMutex);
    Captured.push_back({level, line});
}
} // namespace

TLibraryLogCapture::TLibraryLogCapture() {
    // Clears lines from earlier captures and sets the level to debug so even verbose messages
    // reach the callback.
    Captured.clear();
    ff::av_log_set_level(AV_LOG_DEBUG);
    ff::av_log_set_callback(CaptureLine);
}

TLibraryLogCapture::~TLibraryLogCapture() {
    // Skips the restore when the library entry point is null.
    if (ff::av_log_set_callback) ff::av_log_set_callback(ff::av_log_default_callback);
}

const std::vector<TLibraryLogCapture::TLine>& TLibraryLogCapture::Lines() const {
    return Captured;
}

bool TLibraryLogCapture::Contains(int level, const std::string& text) const {
    std::lock_guard<std::mutex> lock(CapturedMutex);
    for (const TLine& line : Captured)
        if (line.Level == level && line.Text == text) return true;
    return false;
}
