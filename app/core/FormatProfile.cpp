/*
 * Turns a format's entry in the catalogue file into the engine parameters stored in the settings
 * file. That entry is a section "formatInfo<code>" holding comma-separated choice lists and
 * default positions. LoadChoices reads the lists, DefaultSelection picks each list's default item,
 * and SaveProfile writes both the chosen positions and the parameter values derived from the
 * chosen items. EnsureProfile runs that chain once for a format the settings lack, and
 * DefaultCodecs runs its first two steps to learn the encoder names. FormatEntries is the fixed
 * table of categories and formats that the format list and captions come from.
 */
#include "FormatProfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

// Both arrays are indexed by list number, ListKeys naming the catalogue key with the choices and
// PositionKeys the key with the default position, so their order must follow the pl list
// numbering.
const char* const ListKeys[ProfileListCount] = {"VideoSize",  "VideoBitRate", "FrameRate",    "VideoEncoder",
                                                "SampleRate", "AudioBitRate", "AudioEncoder", "Channel",
                                                "Volume",     "Quality",      "Compression"};
const char* const PositionKeys[ProfileListCount] = {
    "iVideoSize",    "iVideoBitRate", "iFrameRate", "iVideoEncoder", "iSampleRate", "iAudioBitRate",
    "iAudioEncoder", "iChannel",      "iVolume",    "iQuality",      "iCompression"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Lists whose empty text means "no choices", like "null".
bool EmptyMeansNone(int list) {
    // For the video size, bit rate and frame rate an empty text still leaves the list enabled,
    // only without items.
    return list != plVideoSize && list != plVideoBitRate && list != plFrameRate;
}

// The integer value of a catalogue extra; not a number is an error the user can act on.
long ExtraNumber(const std::string& value, const char* key, int code) {
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // strtol stops at the first non-digit, so "12k" leaves end on 'k' and throws; leading blanks
    // are accepted. The message names the key and the format code.
    if (value.empty() || *end != 0)
        throw std::invalid_argument("'" + value + "' is not a valid integer value (" + key + " of format " +
                                    std::to_string(code) + ")");
    return number;
}

bool IsWholeNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string SelectedItem(const TProfileChoices& choices, const TProfileSelection& selection, int list) {
    const int position = selection.Position[static_cast<size_t>(list)];
    const auto& items = choices.Items[static_cast<size_t>(list)];
    // A position of -1 or past the list gives an empty item, which the name mappings below turn
    // into no key.
    return position >= 0 && position < static_cast<int>(items.size()) ? items[static_cast<size_t>(position)]
                                                                      : std::string();
}

std::string VideoEncoderName(const std::string& item) {
    const std::string lower = Lower(item);
    // Items are compared lowercased, so "H264" and "h264" both give "libx264"; an unlisted item
    // gives an empty name and SaveProfile writes no paraVideoEncoder.
    if (lower == "mpeg-4") return "mpeg4";
    if (lower == "xvid") return "libxvid";
    if (lower == "h264") return "libx264";
    if (lower == "h265") return "libx265";
    if (lower == "av1") return "libsvtav1";
    if (lower == "vp9") return "libvpx-vp9";
    static const char* const same[] = {
        "3gp",     "3g2",       "mov",       "wmv1",       "wmv2",       "wmv3",  "flv",   "swf",
        "msmpeg4", "msmpeg4v1", "msmpeg4v2", "mpeg1video", "mpeg2video", "h263",  "h263p", "rawvideo",
        "rv10",    "rv20",      "dvvideo",   "huffyuv",    "ljpeg",      "mjpeg", "svq1",  "zlib"};
    // These items are already the encoder's name and pass through in lowercase.
    for (const char* name : same)
        if (lower == name) return lower;
    return {};
}

std::string AudioEncoderName(const std::string& item) {
    static const std::pair<const char*, const char*> names[] = {{"mp3", "libmp3lame"},
                                                                {"ogg", "vorbis"},
                                                                {"mp2", "mp2"},
                                                                {"aac", "libfaac"},
                                                                {"ac-3", "ac3"},
                                                                {"flac", "libflac"},
                                                                {"amr_nb", "libamr_nb"},
                                                                {"pcm_s16", "pcm_s16le"},
                                                                {"pcm_u16", "pcm_u16le"},
                                                                {"pcm_alaw", "pcm_alaw"},
                                                                {"pcm_mulaw ", "pcm_mulaw"},
                                                                {"adpcm_ms", "adpcm_ms"},
                                                                {"adpcm_ima_wav", "adpcm_ima_wav"},
                                                                {"wma1", "wmav1"},
                                                                {"wma2", "wmav2"},
                                                                {"opus", "libopus"}};
    const std::string lower = Lower(item);
    // Same lowercase lookup as for video; no match gives an empty name.
    for (const auto& [from, to] : names)
        if (lower == from) return to;
    return {};
}

std::string VolumeValue(const std::string& item) {
    if (item.empty()) return {};
    // The last character of the item is dropped before reading the number, so "150%" reads as 150;
    // atoi turns text without a number into 0, which is not in the table.
    const int percent = std::atoi(item.substr(0, item.size() - 1).c_str());
    // Each engine value is the percent times 2.56, 100 giving 256; a percent that is not listed
    // gives no value.
    static const std::pair<int, const char*> volumes[] = {
        {25, "64"},   {50, "128"},  {75, "192"},  {100, "256"}, {125, "320"}, {150, "384"},
        {175, "448"}, {200, "512"}, {250, "640"}, {300, "768"}, {350, "896"}, {400, "1024"}};
    for (const auto& [value, engine] : volumes)
        if (percent == value) return engine;
    return {};
}

} // namespace

bool IsModernList(int list) {
    // Quality and Compression are the two lists that SaveProfile writes only when the catalogue
    // enables them.
    return list == plQuality || list == plCompression;
}

const char* ListKey(int list) {
    // No range check is made, so list must be 0..ProfileListCount-1.
    return ListKeys[list];
}

const char* PositionKey(int list) {
    return PositionKeys[list];
}

std::string QualityValue(const std::string& item) {
    const std::string lower = Lower(item);
    // Returns the lowercased word for the three known levels and "bitrate" for "bit rate";
    // anything else is empty and leaves paraQuality unwritten.
    if (lower == "high" || lower == "balanced" || lower == "small") return lower;
    if (lower == "bit rate") return "bitrate";
    return {};
}

const std::vector<TFormatEntry>& FormatEntries() {
    // Built once, on the first call. A header's code is its category number and a format's is
    // category * 100 + position, so MKV's code 0 equals its header's and only IsCategory tells
    // them apart.
    static const std::vector<TFormatEntry> entries = {
        {0, true, "Matroska Video - MKV"},
        {0, false, "MKV - Matroska Video (*.mkv)"},
        {1, true, "General Video formates"},
        {100, false, "MPEG-1 Video (*.mpg)"},
        {101, false, "MPEG-2 Video (*.mpg)"},
        {102, false, "MPEG-4 Video (*.mp4)"},
        {103, false, "H.264/MPEG-4 AVC Video (*.mp4)"},
        {104, false, "AVI Video (*.avi)"},
        {105, false, "WMV Video (*.wmv)"},
        {106, false, "Divx Video (*.avi)"},
        {107, false, "Xvid Video (*.avi)"},
        {108, false, "DV - NTSC -Digital Video Format (*.dv)"},
        {109, false, "DV - PAL -Digital Video Format (*.dv)"},
        {2, true, "General Audio formates"},
        {200, false, "MP3 MPEG Layer-3 Audio (*.mp3)"},
        {201, false, "AAC Advenced Audio Codec (*.aac)"},
        {202, false, "M4A MPEG-4 Audio (*.m4a)"},
        {203, false, "WMA - Windows Meida Audio (*.wma)"},
        {204, false, "WAV - Waveform Audio (*.wav)"},
        {205, false, "OGG Vorbis Audio Codec (*.ogg)"},
        {206, false, "AC-3 Audio Codec (*.ac3)"},
        {3, true, "Modern formats"},
        {300, false, "H.265/HEVC Video (*.mkv)"},
        {301, false, "H.265/HEVC Video for devices (*.mp4)"},
        {302, false, "AV1 Video (*.mkv)"},
        {303, false, "AV1 Video for the web (*.webm)"},
        {304, false, "VP9 Video for the web (*.webm)"},
        {305, false, "Opus Audio (*.opus)"},
        {306, false, "FLAC Lossless Audio (*.flac)"},
    };
    return entries;
}

std::string FormatCaption(int code) {
    // Code 1 has a caption of its own that the table does not list; any other code not in the
    // table gives an empty caption.
    if (code == 1) return "Apple iPod Video MPEG-4 Movie (*.mp4)";
    for (const TFormatEntry& entry : FormatEntries())
        if (!entry.IsCategory && entry.Code == code) return entry.Caption;
    return {};
}

std::string FormatSection(int code) {
    return "formatInfo" + std::to_string(code);
}

std::vector<std::string> SplitChoices(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        // Always at least one item: "a,,b" gives "a", "" and "b", and a trailing comma adds an
        // empty last item.
        items.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

TProfileChoices LoadChoices(const TIniFile& catalogue, int code) {
    TProfileChoices choices;
    const std::string section = FormatSection(code);
    for (int list = 0; list < ProfileListCount; ++list) {
        // A missing key reads as "null", so a format lacking a list has that list disabled.
        const std::string value = catalogue.ReadString(section, ListKeys[list], "null");
        const bool none = value == "null" || (value.empty() && EmptyMeansNone(list));
        // An enabled list can still have no items when its text is empty; the default position is
        // read even for a disabled list.
        if (!none && !value.empty()) choices.Items[static_cast<size_t>(list)] = SplitChoices(value);
        choices.Enabled[static_cast<size_t>(list)] = !none;
        choices.Defaults[static_cast<size_t>(list)] = catalogue.ReadInteger(section, PositionKeys[list], 0);
    }
    return choices;
}

TProfileSelection DefaultSelection(const TProfileChoices& choices) {
    TProfileSelection selection;
    for (int list = 0; list < ProfileListCount; ++list) {
        const auto index = static_cast<size_t>(list);
        const int position = choices.Defaults[index];
        const bool valid = position >= 0 && position < static_cast<int>(choices.Items[index].size());
        // e.g. a default of 3 for a two-item list, or any default on an empty list, gives position
        // -1 and empty text.
        selection.Position[index] = valid ? position : -1;
        selection.Text[index] = valid ? choices.Items[index][static_cast<size_t>(position)] : std::string();
    }
    return selection;
}

void SaveProfile(TIniFile& settings, const TIniFile& catalogue, int code, const std::string& caption,
                 const TProfileChoices& choices, const TProfileSelection& selection) {
    const std::string section = FormatSection(code);
    const auto position = [&](int list) { return selection.Position[static_cast<size_t>(list)]; };
    const auto text = [&](int list) { return selection.Text[static_cast<size_t>(list)]; };
    // The settings side uses the same section name as the catalogue, one section per format code.
    settings.WriteString(section, "Description", caption);
    const std::pair<const char*, int> positions[] = {
        {"iVideoSize", plVideoSize},       {"iVideoBitRate", plVideoBitRate},
        {"iVideoEncoder", plVideoEncoder}, {"iFrameRate", plFrameRate},
        {"iSampleRate", plSampleRate},     {"iAudioBitRate", plAudioBitRate},
        {"iChannel", plChannel},           {"iVolume", plVolume},
        {"iAudioEncoder", plAudioEncoder}};
    // These nine positions are written on every call, -1 included; Quality and Compression follow
    // further down, and only when enabled.
    for (const auto& [key, list] : positions)
        settings.WriteInteger(section, key, position(list));
    // The size, bit rate and frame rate are written from selection.Text as it stands, not from the
    // item at the position.
    settings.WriteString(section, "paraVideoSize", text(plVideoSize));
    settings.WriteString(section, "paraVideoBitRate", text(plVideoBitRate));
    settings.WriteString(section, "paraFrameRate", text(plFrameRate));
    settings.WriteString(section, "paraZoom", selection.FullScreen ? "full" : "lbox");

    const std::string videoItem = SelectedItem(choices, selection, plVideoEncoder);
    const std::string videoEncoder = VideoEncoderName(videoItem);
    if (!videoEncoder.empty()) settings.WriteString(section, "paraVideoEncoder", videoEncoder);
    // The catalogue's extra keys are copied only for an h264 item; paraBitExact is copied when it
    // reads "true" in any case, and is written with its own spelling.
    if (Lower(videoItem) == "h264") {
        const std::string bitExact = catalogue.ReadString(section, "paraBitExact", "");
        if (!bitExact.empty() && Lower(bitExact) == "true")
            settings.WriteString(section, "paraBitExact", bitExact);
        for (const char* key :
             {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraQscale", "paraGop", "paraCoder"}) {
            const std::string value = catalogue.ReadString(section, key, "");
            if (value.empty()) continue;
            // A non-number throws std::invalid_argument, and the keys this call has already
            // written stay in the settings.
            const long number = ExtraNumber(value, key, code);
            const bool coder = std::string(key) == "paraCoder";
            // paraCoder is kept from 0 up, the other extras only when above 0; e.g. paraGop "0" is
            // dropped.
            if (coder ? number >= 0 : number > 0) settings.WriteString(section, key, value);
        }
    }
    settings.WriteString(section, "paraSampleRate", text(plSampleRate));
    settings.WriteString(section, "paraAudioBitRate", text(plAudioBitRate));
    const std::string channel = SelectedItem(choices, selection, plChannel);
    // Only these three exact texts set paraChannel, "mono 1 channel" becoming "1"; any other item
    // writes nothing.
    if (channel == "as source") settings.WriteString(section, "paraChannel", "as source");
    if (channel == "mono 1 channel") settings.WriteString(section, "paraChannel", "1");
    if (channel == "stereo 2 channels") settings.WriteString(section, "paraChannel", "2");
    const std::string volume = VolumeValue(SelectedItem(choices, selection, plVolume));
    if (!volume.empty()) settings.WriteString(section, "paraVolume", volume);
    const std::string audioEncoder = AudioEncoderName(SelectedItem(choices, selection, plAudioEncoder));
    if (!audioEncoder.empty()) settings.WriteString(section, "paraAudioEncoder", audioEncoder);

    // The modern formats' lists: their keys only where the catalogue offers them, so the profiles
    // of the other formats stay as they were.
    if (choices.Enabled[plQuality]) {
        settings.WriteInteger(section, "iQuality", position(plQuality));
        const std::string quality = QualityValue(SelectedItem(choices, selection, plQuality));
        if (!quality.empty()) settings.WriteString(section, "paraQuality", quality);
    }
    if (choices.Enabled[plCompression]) {
        settings.WriteInteger(section, "iCompression", position(plCompression));
        const std::string level = SelectedItem(choices, selection, plCompression);
        // Only an all-digit item is stored as the level; e.g. "5" is written, while an empty or
        // worded item is not.
        if (IsWholeNumber(level)) settings.WriteString(section, "paraCompression", level);
    }
}

void EnsureProfile(TIniFile& settings, const TIniFile& catalogue, int code) {
    // An existing section is left alone, so a profile the user already saved is never replaced by
    // the defaults.
    if (settings.SectionExists(FormatSection(code))) return;
    const TProfileChoices choices = LoadChoices(catalogue, code);
    SaveProfile(settings, catalogue, code, FormatCaption(code), choices, DefaultSelection(choices));
}

TDefaultCodecs DefaultCodecs(const TIniFile& catalogue, int code) {
    const TProfileChoices choices = LoadChoices(catalogue, code);
    const TProfileSelection selection = DefaultSelection(choices);
    // Reads the catalogue defaults only, not the settings; either name is empty when the default
    // item has no mapping or no default is valid.
    return {VideoEncoderName(SelectedItem(choices, selection, plVideoEncoder)),
            AudioEncoderName(SelectedItem(choices, selection, plAudioEncoder))};
}
