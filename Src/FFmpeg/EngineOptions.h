// The option state of one conversion engine: every value the option vocabulary and the typed
// setters write, with the defaults a fresh or reinitialised engine starts from, and the record
// types of the tables that options and opened files fill.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr int MaxFiles = 20;   // input files, output files, meta-data maps
inline constexpr int MaxStreams = 20; // streams per file

// Indexes of the per-type entries of MaxFrames.
enum TFrameLimit { flVideo, flAudio, flData, flSubtitle };

// Indexes of the pending bitstream filter chains.
enum TFilterChainType { fcVideo, fcAudio, fcSubtitle };

struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
    bool operator==(const TStreamMap&) const = default;
};

struct TMetaDataMap {
    int OutFile = 0;
    int InFile = 0;
    bool operator==(const TMetaDataMap&) const = default;
};

// A bitstream filter chosen by name; its context is made when the stream it belongs to is set up,
// because only then are the stream's codec parameters known.
struct TBitstreamFilterChoice {
    const AVBitStreamFilter* Filter = nullptr;
    std::string Args; // the text after the first "=", empty when none
};
using TBitstreamFilterChain = std::vector<TBitstreamFilterChoice>;

struct THookTimeRange {
    int64_t Start = 0; // microseconds
    int64_t End = 0;
    bool operator==(const THookTimeRange&) const = default;
};

using TQuantMatrix = std::array<uint16_t, 64>;

// What opening an output does about a file that already has its name. The component's callers
// (the convert command, the windows) decide about existing names themselves before they hand a
// name over; the engine command's vocabulary refuses unless -y is given.
enum TExistingOutputs {
    eoCallerChecked, // the file found at open is replaced; one that appears during the run is kept
    eoReplace,       // -y: whatever the name holds when the output is complete is replaced
    eoRefuse,        // -n: an output whose name exists is refused
};

struct TEngineOptionState {
    const AVInputFormat* InputFormat = nullptr;
    const AVOutputFormat* OutputFormat = nullptr;
    int FrameWidth = 0;
    int FrameHeight = 0;
    float FrameAspectRatio = 0;
    int FramePixFmt = AV_PIX_FMT_NONE;
    int AudioSampleFmt = AV_SAMPLE_FMT_NONE;
    int PadTop = 0;
    int PadBottom = 0;
    int PadLeft = 0;
    int PadRight = 0;
    std::array<uint8_t, 3> PadColor = {16, 128, 128}; // Y, U, V: black
    int CropTop = 0;
    int CropBottom = 0;
    int CropLeft = 0;
    int CropRight = 0;
    std::array<int, 4> MaxFrames = {INT_MAX, INT_MAX, INT_MAX, INT_MAX}; // by TFrameLimit
    AVRational FrameRate = {0, 0};
    float VideoQScale = 0;
    std::optional<TQuantMatrix> IntraMatrix;
    std::optional<TQuantMatrix> InterMatrix;
    std::string VideoRcOverride;
    bool VideoDisable = false;
    int VideoDiscard = 0;
    std::optional<std::string> VideoCodecName;
    bool VideoStreamCopy = false;
    uint32_t VideoCodecTag = 0;
    bool SameQuality = false;
    bool Deinterlace = false;
    // -noautorotate: pictures are encoded as coded, not turned the way their stream's display
    // matrix asks. An input opened before it offers the next output its turned size.
    bool NoAutoRotate = false;
    int TopFieldFirst = -1;
    int MeThreshold = 0;
    int IntraDcPrecision = 8;
    bool LoopInput = false;
    int LoopOutput = -1;
    bool QpHistogram = false;
    std::string VideoFilters;
    bool UsingFilters = false;
    bool IntraOnly = false;
    int AudioSampleRate = 44100;
    uint64_t ChannelLayout = 0; // channel mask; 0 = not known
    float AudioQScale = -99999; // -99999 = none
    bool AudioDisable = false;
    int AudioChannels = 2;
    // Whether the user set the audio rate, channels and sample format. Values an input left are
    // moved to the nearest ones the output's encoder takes; values the user set are kept, and an
    // encoder that refuses them fails.
    bool AudioSampleRateSet = false;
    bool AudioChannelsSet = false;
    bool AudioSampleFmtSet = false;
    std::optional<std::string> AudioCodecName;
    bool AudioStreamCopy = false;
    uint32_t AudioCodecTag = 0;
    std::string AudioLanguage;
    bool SubtitleDisable = false;
    std::optional<std::string> SubtitleCodecName;
    bool SubtitleStreamCopy = false;
    std::string SubtitleLanguage;
    float MuxPreload = 0.5f;           // seconds
    float MuxMaxDelay = 0.7f;          // seconds
    int64_t RecordingTime = INT64_MAX; // microseconds; no limit
    int64_t StartTime = 0;             // microseconds
    int64_t RecTimestamp = 0;          // seconds
    int64_t InputTsOffset = 0;         // microseconds
    bool HexDump = false;
    bool PktDump = false;
    bool DoPsnr = false;
    int DoPass = 0;
    std::string PassLogFilePrefix;
    int VideoSyncMethod = -1;
    int AudioSyncMethod = 0;
    float AudioDriftThreshold = 0.1f; // seconds
    bool CopyTs = false;
    bool Shortest = false;
    int VideoGlobalHeader = 0;
    std::optional<std::string> VStatsFileName;
    int ProgramId = 0;
    int CopyInitialNonKeyframes = 0;
    bool RateEmulation = false;
    int VideoChannel = 0;
    std::string VideoStandard;
    int AudioVolume = 256; // 256 = unchanged
    bool ExitOnError = false;
    bool UsingVHook = false;
    int Verbose = 1;
    int CodecThreadCount = 1;        // 0 = as many as the codec library chooses
    bool CodecThreadsChosen = false; // "threads" was given: an automatic share does not replace it
    bool InputSync = false;
    int64_t LimitFileSize = 0; // bytes; 0 = none
    TExistingOutputs ExistingOutputs = eoCallerChecked;
    bool ForceFps = false;
    bool PgmyuvCompatibility = false;
    float DtsDeltaThreshold = 10; // seconds
    int SwsFlags = SWS_BICUBIC;
};
