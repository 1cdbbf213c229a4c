/*
 * Checks the output profile editor's keystrokes and box texts, and reads back what was stored for
 * a format. StoredSelection fills the list positions from the format's section. When asked, it
 * also fills the typed texts of the editable boxes, looked up through the EditableBoxes table.
 * StoredFullScreen reads the zoom key that StoredSelection also uses.
 */
#include "ProfileEditing.h"

#include "OutputOptionsBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr char Backspace = '\b';

bool Digit(char key) {
    return key >= '0' && key <= '9';
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// TextKey and DefaultText give the stored text of the box's list and what a missing text key reads
// as.
struct TEditableBox {
    int List;
    const char* PositionKey;
    const char* TextKey;
    const char* DefaultText;
};

// The boxes' stored texts and the editor's defaults for them.
const TEditableBox EditableBoxes[] = {
    {plVideoSize, "iVideoSize", "paraVideoSize", "320x240"},
    {plVideoBitRate, "iVideoBitRate", "paraVideoBitRate", "800"},
    {plFrameRate, "iFrameRate", "paraFrameRate", "25"},
    {plSampleRate, "iSampleRate", "paraSampleRate", "44100"},
    {plAudioBitRate, "iAudioBitRate", "paraAudioBitRate", "96"},
};

} // namespace

bool FrameSizeKeyAccepted(const std::string& text, char key) {
    if (text.empty()) return true;
    if (key == Backspace || Digit(key)) return true;
    return key == 'x' && text.find('x') == std::string::npos;
}

bool NumberKeyAccepted(char key) {
    return key == Backspace || Digit(key);
}

TFrameSizeCheck CheckFrameSize(const std::string& text) {
    // The "as source" test ignores case and accepts the phrase anywhere in the text.
    if (Lower(text).find("as source") != std::string::npos) return {};
    // Splitting at the last "x" makes "1x2x3" width "1x2" and height "3", and IsInteger then
    // rejects the width.
    const size_t x = text.rfind('x');
    if (x == std::string::npos) return {TFrameSizeCheck::NotValid, {}};
    const std::string width = text.substr(0, x);
    const std::string height = text.substr(x + 1);
    if (!IsInteger(width) || !IsInteger(height)) return {TFrameSizeCheck::NotValid, {}};
    const long w = std::strtol(width.c_str(), nullptr, 10);
    const long h = std::strtol(height.c_str(), nullptr, 10);
    // a negative size is no size at all, whatever its parity
    if (w < 0 || h < 0) return {TFrameSizeCheck::NotValid, {}};
    if (w % 2 == 0 && h % 2 == 0 && w > 0 && h > 0) return {};
    // Each value is rounded down to even: 321 gives 320; 1 gives 0 and so 2; 0 gives 2. So "321x0"
    // becomes "320x2".
    const auto even = [](long value) { return value / 2 * 2 == 0 ? 2L : value / 2 * 2; };
    return {TFrameSizeCheck::NotEven, std::to_string(even(w)) + "x" + std::to_string(even(h))};
}

bool NumberBoxValid(const std::string& text) {
    return IsInteger(text) || text == "as source";
}

bool VideoBitRateApplies(const TProfileChoices& choices, int qualityPosition) {
    // A disabled quality list means the bit rate always applies. Otherwise the position must lie
    // within the items and its value must be "bitrate", so position -1 gives false.
    if (!choices.Enabled[plQuality]) return true;
    const auto& items = choices.Items[plQuality];
    return qualityPosition >= 0 && qualityPosition < static_cast<int>(items.size()) &&
           QualityValue(items[static_cast<size_t>(qualityPosition)]) == "bitrate";
}

bool IsEditableList(int list) {
    return list == plVideoSize || list == plVideoBitRate || list == plSampleRate || list == plAudioBitRate;
}

TProfileSelection StoredSelection(const TIniFile& settings, int code, const TProfileChoices& choices,
                                  bool typedText) {
    const std::string section = FormatSection(code);
    // A format with no section returns the catalogue defaults rather than zeros.
    if (!settings.SectionExists(section)) return DefaultSelection(choices);
    TProfileSelection selection;
    for (int list = 0; list < ProfileListCount; ++list) {
        // a profile saved without the modern formats' lists shows their defaults, the levels the
        // conversion falls back on
        const int fallback = IsModernList(list) ? choices.Defaults[static_cast<size_t>(list)] : 0;
        selection.Position[static_cast<size_t>(list)] =
            settings.ReadInteger(section, PositionKey(list), fallback);
    }
    // Only a negative stored position brings back a typed text; without typedText the Text entries
    // are left untouched.
    if (typedText)
        for (const TEditableBox& box : EditableBoxes)
            if (selection.Position[static_cast<size_t>(box.List)] < 0)
                selection.Text[static_cast<size_t>(box.List)] =
                    settings.ReadString(section, box.TextKey, box.DefaultText);
    // A stored zoom other than "full" or "lbox" shows as letterbox here.
    selection.FullScreen = StoredFullScreen(settings, code).value_or(false);
    return selection;
}

std::optional<bool> StoredFullScreen(const TIniFile& settings, int code) {
    const std::string zoom = settings.ReadString(FormatSection(code), "paraZoom", "lbox");
    if (zoom == "full") return true;
    if (zoom == "lbox") return false;
    return std::nullopt;
}
