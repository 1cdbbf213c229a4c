// The conversion component's task side: the option records with their defaults, how and in which
// order each field reaches a task's engine, the task list and the per-thread log text list.
#include "Component/DUvuviZOD.h"

#include "FFmpeg/OptionValues.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

// The date-time value of 1970-01-01.
constexpr double UnixEpochDays = 25569.0;

// Strips every byte of value 32 or below from both ends, which covers the space and the control
// characters; the unsigned cast keeps bytes of 128 and above, so UTF-8 text at the edges stays.
// For example "\t a=1\r\n" becomes "a=1".
std::string TrimControl(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= 32)
        ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(start, end - start);
}

// Any text that ParseInt64 refuses gives -1, the same value the records use for a field that is
// not set.
int64_t ParseMilliseconds(const std::string& text) {
    const std::string trimmed = OptionValues::Trim(text);
    try {
        return OptionValues::ParseInt64(trimmed);
    } catch (const ConversionError&) {
        return -1;
    }
}

// Any type other than 1, 2 or 3 gives null, and ApplyOutputOptions then sets no target at all.
const char* TargetName(int type) {
    switch (type) {
    case 1:
        return "vcd";
    case 2:
        return "svcd";
    case 3:
        return "dvd";
    default:
        return nullptr;
    }
}

} // namespace

// Assigning a freshly built record brings back every member's default, for example -1 for the
// numeric fields that are not set.
void InitInputOptions(TInputOptions& r) {
    r = TInputOptions{};
}

void InitOutputOptions(TOutputOptions& r) {
    r = TOutputOptions{};
}

// tm_gmtoff is seconds east of UTC at the current moment, and that one offset is applied to
// whatever value is passed in. Example: 25569.5 at +3600 s gives (0.5 - 0.041667) * 86400 = 39600
// seconds.
int64_t DateTimeToUnixSeconds(double value) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // UTC = local + bias; the offset of local time in days is -bias / 1440.
    const double offsetDays = static_cast<double>(local.tm_gmtoff) / 86400.0;
    return std::llround((value - UnixEpochDays - offsetDays) * 86400.0);
}

// A range is kept only when its end is not before its start and is not negative. An item without a
// dash gets an end of -1, so it is dropped. Example: "0-500, 2000-1500, 100-300" gives {100000,
// 300000} and then {0, 500000}.
std::vector<THookTimeRange> ParseHookRanges(const std::string& text) {
    std::vector<THookTimeRange> ranges;
    const std::string all = OptionValues::Trim(text);
    size_t start = 0;
    // The test uses <= so that the text after the last comma is still read as an item; an empty or
    // blank text yields no ranges.
    while (!all.empty() && start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        const std::string item = OptionValues::Trim(all.substr(start, comma - start));
        const size_t dash = item.find('-');
        const int64_t from = ParseMilliseconds(dash == std::string::npos ? item : item.substr(0, dash));
        const int64_t to = dash == std::string::npos ? -1 : ParseMilliseconds(item.substr(dash + 1));
        const int64_t startUs = from * 1000;
        const int64_t endUs = to * 1000;
        if (endUs >= startUs && endUs >= 0) ranges.push_back({startUs, endUs});
        start = comma + 1;
    }
    // Ranges are sorted by their end, and because the sort is stable, ranges with equal ends keep
    // the order they had in the text.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const THookTimeRange& a, const THookTimeRange& b) { return a.End < b.End; });
    return ranges;
}

// An ordinary colour keeps only its low 24 bits, so 0x01336699 becomes 0x336699.
TColor ResolveColor(TColor color) {
    // There are no system colours here: a system-colour code falls back to black.
    return (color & 0x80000000u) ? 0 : color & 0xFFFFFFu;
}

// ---- TFFmpeg ----

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
    // The engine's worker must be gone before the probe that refers to its input.
    StopAndWait();
    Probe.Close();
}

// Neither running nor terminated means the task never started. Its handlers are cleared first, so
// nothing that StopAndWait reports reaches the component.
void TFFmpeg::Shutdown() {
    if (!Running() && !Terminated()) {
        OnTerminate = nullptr;
        OnLog = nullptr;
    }
    StopAndWait();
}

void TFFmpeg::BeforeInputsClose() {
    // The probe only borrows the engine's input.
    if (Probe.FormatContext() && !Probe.OwnsContext()) Probe.Close();
}

// ResetFilesAndOptions runs first so that no option from an earlier open carries over. The input
// record is applied before OpenInput, because the open is what uses it.
bool TFFmpeg::OpenSource() {
    ResetFilesAndOptions();
    SetVerbose(Verbosity);
    if (InputRecordGiven) ApplyInputOptions();
    return OpenInput(SourceFile);
}

// The stream-creating extra options are applied only after OpenOutput has opened the output, and
// only when a record was given.
bool TFFmpeg::OpenTarget(const std::wstring& fileName) {
    const TOutputOptions& r = OutputOptions;
    if (OutputRecordGiven) {
        ApplyOutputOptions();
        // Hooks called for every picture take no ranges.
        if (!r.CustomHook && !r.BeforeHook) SetHookTimeRanges(ParseHookRanges(r.HookRanges));
    }
    if (OpenOutput(fileName) < 0) return false;
    if (OutputRecordGiven) ApplyExtOptions(r.ExtOptions, true);
    return true;
}

// SourceFile, TargetFile and the records are the values that AddTask and SetOutputFile stored, so
// the pass opens exactly what the check opened.
void TFFmpeg::OpenFilesForPass() {
    // Without an accepted output nothing opens: the pass refuses to run, naming the output.
    if (TargetFile.empty()) return;
    if (!OpenSource() || !OpenTarget(TargetFile)) Fail(std::string(LastError()));
    const TOutputTarget& target = OutputTargets.back();
    // TargetFound is empty when SetOutputFile found no file. A file that turns up at that name
    // later therefore differs from it and makes the pass fail.
    if (ExistingOutputs == eoCallerChecked && target.Existing && target.Existing != TargetFound)
        Fail("'" + target.DisplayName + "' appeared after the conversion was set up; it was left as it is");
    // These are set again after the records have been applied, so the component's values are the
    // last ones set before the pass runs.
    SetVerbose(Verbosity);
    SetAutomaticCodecThreads(AutomaticCodecThreads);
}

// The name is the text before the first '=' and the value is everything after it. A line with no
// '=' passes the whole line as the name with an empty value. Names are compared untrimmed.
// Example: "ab=128k\r\nnewaudio=" gives ParseOption("ab", "128k") in the first pass and
// ParseOption("newaudio", "") in the stream pass.
void TFFmpeg::ApplyExtOptions(const std::string& text, bool newStreamPass) {
    std::string rest = TrimControl(text);
    // One kind of line break.
    std::string normal;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\r') {
            normal += '\n';
            // A CRLF pair counts as a single break, and a CR on its own counts as a break too.
            if (i + 1 < rest.size() && rest[i + 1] == '\n') ++i;
        } else {
            normal += rest[i];
        }
    }
    rest = normal;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        const std::string line = rest.substr(0, lf);
        rest = lf == std::string::npos ? std::string() : rest.substr(lf + 1);
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        const bool streamName = name == "newvideo" || name == "newaudio" || name == "newsubtitle";
        if (streamName == newStreamPass) ParseOption(name, value);
    }
}

// The extra options go first, so the record's own fields are set after them. StartTimeUS is set
// after StartTime: with 1500 and 2000000, the calls are SetStartTime(1500000) and then
// SetStartTime(2000000).
void TFFmpeg::ApplyInputOptions() {
    const TInputOptions& r = InputOptions;
    ApplyExtOptions(r.ExtOptions, false);
    if (!r.FileFormat.empty()) SetInputFormat(r.FileFormat);
    if (r.StartTime > 0) SetStartTime(static_cast<int64_t>(r.StartTime) * 1000);
    if (r.StartTimeUS > 0) SetStartTime(r.StartTimeUS);
    if (r.ProgramID >= 0) SetProgramId(r.ProgramID);
}

// The order is the target preset, then the first extra-option pass, then the fields, so each
// field's setter comes after anything the preset or the extra options set.
void TFFmpeg::ApplyOutputOptions() {
    const TOutputOptions& r = OutputOptions;
    if (const char* target = TargetName(r.TargetType)) {
        const char* norm = r.TargetNorm == 1 ? "pal" : r.TargetNorm == 2 ? "ntsc" : "auto";
        SetTarget(target, norm, r.TargetDefaultNorm == 1 ? "pal" : "ntsc");
    }
    ApplyExtOptions(r.ExtOptions, false);
    if (!r.FileFormat.empty()) SetOutputFormat(r.FileFormat);
    if (r.PacketSize > 0) SetGenericIntOption("packetsize", r.PacketSize);
    if (r.MuxRate > 0) SetGenericIntOption("muxrate", r.MuxRate);
    if (r.MuxDelay > 0) SetMuxMaxDelay(r.MuxDelay);
    if (r.MuxPreload > 0) SetMuxPreload(r.MuxPreload);
    if (!r.AudioCodec.empty()) SetAudioCodec(r.AudioCodec);
    // The disable flags, languages, sync methods and pad colour are set on every call with the
    // record's value, including its defaults.
    SetAudioDisable(r.NoAudio);
    if (r.Volume >= 0) SetAudioVolume(r.Volume);
    if (r.AudioChannels > 0) SetAudioChannels(r.AudioChannels);
    if (r.AudioSampleRate > 0) SetAudioRate(r.AudioSampleRate);
    if (r.AudioBitrate > 0) SetGenericIntOption("ab", r.AudioBitrate);
    if (r.AudioBitrateTolerance > 0) SetGenericIntOption("abt", r.AudioBitrateTolerance);
    SetAudioLanguage(r.AudioLanguage);
    SetAudioSyncMethod(r.AudioSync);
    if (!r.AudioTag.empty()) SetAudioTag(r.AudioTag);
    if (!r.VideoCodec.empty()) SetVideoCodec(r.VideoCodec);
    SetVideoDisable(r.NoVideo);
    if (!r.FrameRate.empty()) SetFrameRate(r.FrameRate);
    if (!r.FrameSize.empty()) SetFrameSize(r.FrameSize);
    if (!r.Aspect.empty()) SetAspectRatio(r.Aspect);
    if (r.CropTop >= 0) SetCropTop(r.CropTop);
    if (r.CropBottom >= 0) SetCropBottom(r.CropBottom);
    if (r.CropLeft >= 0) SetCropLeft(r.CropLeft);
    if (r.CropRight >= 0) SetCropRight(r.CropRight);
    if (r.PadTop >= 0) SetPadTop(r.PadTop);
    if (r.PadBottom >= 0) SetPadBottom(r.PadBottom);
    if (r.PadLeft >= 0) SetPadLeft(r.PadLeft);
    if (r.PadRight >= 0) SetPadRight(r.PadRight);
    SetPadColor(static_cast<int>(ResolveColor(r.PadColor)));
    // The group-of-pictures size is the codec option "g" in this library version.
    if (r.GopSize > 0) SetGenericIntOption("g", r.GopSize);
    if (r.VideoBitrate > 0) SetGenericIntOption("vb", r.VideoBitrate);
    if (r.VideoMaxRate > 0) SetGenericIntOption("maxrate", r.VideoMaxRate);
    if (r.VideoMinRate > 0) SetGenericIntOption("minrate", r.VideoMinRate);
    if (r.VideoBitrateTolerance > 0) SetGenericIntOption("bt", r.VideoBitrateTolerance);
    if (r.VideoBufferSize > 0) SetGenericIntOption("bufsize", r.VideoBufferSize);
    SetVideoSyncMethod(r.VideoSync);
    if (!r.VideoTag.empty()) SetVideoTag(r.VideoTag);
    if (!r.VideoFilters.empty()) SetVideoFilters(r.VideoFilters);
    SetSubtitleDisable(r.NoSubtitle);
    SetSubtitleLanguage(r.SubtitleLanguage);
    SetCopyTs(r.CopyTimestamps);
    if (r.StartTime > 0) SetStartTime(static_cast<int64_t>(r.StartTime) * 1000);
    if (r.StartTimeUS > 0) SetStartTime(r.StartTimeUS);
    // Duration in milliseconds is set first and DurationUS second, in the same way as the start
    // times.
    if (r.Duration > 0) SetRecordingTimeMs(r.Duration);
    if (r.DurationUS > 0) SetRecordingTime(r.DurationUS);
    const TStreamInfo& info = r.Info;
    // A TimeStamp of 0 stamps the current time, a positive value is converted from the date-time,
    // and a negative one stamps nothing.
    if (info.TimeStamp == 0)
        SetRecTimestamp(static_cast<int64_t>(std::time(nullptr)));
    else if (info.TimeStamp > 0)
        SetRecTimestamp(DateTimeToUnixSeconds(info.TimeStamp));
    if (info.Year > 0) AddMetadata("year", std::to_string(info.Year));
    if (info.Track > 0) AddMetadata("track", std::to_string(info.Track));
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty()) AddMetadata(key, *value);
}

// ---- TFFmpegList ----

TFFmpeg& TFFmpegList::Items(int i) const {
    // Negative indexes are refused as well as those past the end.
    if (i < 0 || i >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return *FItems[static_cast<size_t>(i)];
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
    // A task's Index is its position in the list.
    task->Index = Count();
    FItems.push_back(std::move(task));
    return FItems.back()->Index;
}

void TFFmpegList::Delete(int i) {
    // Called only for its range check, which throws before anything is erased.
    Items(i);
    FItems.erase(FItems.begin() + i);
    // The later tasks are renumbered so that each Index still equals its position. Deleting 1 of 4
    // makes tasks 2 and 3 into 1 and 2.
    for (int k = i; k < Count(); ++k)
        FItems[static_cast<size_t>(k)]->Index = k;
}

void TFFmpegList::Clear() {
    FItems.clear();
}

TFFmpeg* TFFmpegList::FindByThreadID(std::thread::id id) const {
    // Returns the first task whose worker thread matches.
    for (const auto& task : FItems)
        if (task->ThreadID == id) return task.get();
    return nullptr;
}

// ---- TLogList ----

TLogItem& TLogList::Find(std::thread::id id) {
    // A free first item is claimed by the asking thread. New items go right after the first one,
    // so the chain is not kept in creation order. Only Clear removes items.
    if (FFirst.ThreadID == std::thread::id() || FFirst.ThreadID == id) {
        FFirst.ThreadID = id;
        return FFirst;
    }
    for (TLogItem* item = FFirst.Next.get(); item; item = item->Next.get())
        if (item->ThreadID == id) return *item;
    auto item = std::make_unique<TLogItem>();
    item->ThreadID = id;
    item->Next = std::move(FFirst.Next);
    FFirst.Next = std::move(item);
    return *FFirst.Next;
}

// Drops the whole chain and frees the first item, text included.
void TLogList::Clear() {
    FFirst.Next.reset();
    FFirst.ThreadID = std::thread::id();
    FFirst.Text.clear();
}
