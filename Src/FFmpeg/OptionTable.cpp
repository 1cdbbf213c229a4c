// The option vocabulary of the engine as data: each name with the kind of value it takes and
// where that value goes. Names not listed are generic codec, format and scaler options.
#include "Engine.h"
#include "OptionValues.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

using S = TEngineOptionState;

// A flag is true unless its value is "0"; a switch is set whatever its value.
struct TFlag {
    // A pointer to a member of the option state; ParseOption writes through it on the engine
    // itself.
    bool S::*Field;
};
// Unlike TFlag, the value is never read: the field becomes true.
struct TSwitch {
    bool S::*Field;
};
// TInt, TFloat and TText store the parsed integer, the parsed float or the text unchanged in the
// field they point to.
struct TInt {
    int S::*Field;
};
struct TFloat {
    float S::*Field;
};
struct TText {
    std::string S::*Field;
};

} // namespace

// One row of the table: the option's name, where its value goes (a state field or a member
// handler), and whether the option consumes a value of its own.
struct TCustomFFmpeg::TOptionEntry {
    std::string_view Name;
    std::variant<TFlag, TSwitch, TInt, TFloat, TText, TOptionHandler> Target;
    bool TakesValue;
};

namespace {

using E = TCustomFFmpeg;

} // namespace

const TCustomFFmpeg::TOptionEntry* TCustomFFmpeg::FindOptionEntry(const std::string& name) {
    // The builders fix TakesValue per kind: flags and switches take no value, fields always take
    // one, and handlers take one unless built with callNoValue.
    auto flag = [](std::string_view n, bool S::*f) { return TOptionEntry{n, TFlag{f}, false}; };
    auto toggle = [](std::string_view n, bool S::*f) { return TOptionEntry{n, TSwitch{f}, false}; };
    auto integer = [](std::string_view n, int S::*f) { return TOptionEntry{n, TInt{f}, true}; };
    auto real = [](std::string_view n, float S::*f) { return TOptionEntry{n, TFloat{f}, true}; };
    auto text = [](std::string_view n, std::string S::*f) { return TOptionEntry{n, TText{f}, true}; };
    auto call = [](std::string_view n, TOptionHandler h) { return TOptionEntry{n, h, true}; };
    auto callNoValue = [](std::string_view n, TOptionHandler h) { return TOptionEntry{n, h, false}; };

    // As a function-local static the table is built once, on the first lookup, and lives for the
    // rest of the program, so the returned pointers stay valid.
    static const TOptionEntry table[] = {
        // accepted for the vocabulary's sake and only logged: inputs come through OpenInput
        callNoValue("L", &E::OptDoNothing),
        callNoValue("h", &E::OptDoNothing),
        callNoValue("version", &E::OptDoNothing),
        callNoValue("formats", &E::OptDoNothing),
        call("i", &E::OptDoNothing),
        // what outputs opened from here on do about an existing file of their name
        callNoValue("y", &E::OptOverwrite),
        callNoValue("n", &E::OptOverwrite),
        callNoValue("benchmark", &E::OptDoNothing),
        call("apre", &E::OptDoNothing),
        call("vpre", &E::OptDoNothing),
        call("spre", &E::OptDoNothing),
        call("threads", &E::OptThreads),

        call("f", &E::OptFormat),
        call("map", &E::OptMap),
        call("map_meta_data", &E::OptMapMetaData),
        call("t", &E::OptDuration),
        call("fs", &E::OptFileSize),
        call("ss", &E::OptDuration),
        call("itsoffset", &E::OptDuration),
        call("itsscale", &E::OptInputTsScale),
        call("timestamp", &E::OptRecTimestamp),
        call("metadata", &E::OptMetadata),
        call("dframes", &E::OptMaxFrames),
        call("vframes", &E::OptMaxFrames),
        call("aframes", &E::OptMaxFrames),

        flag("dump", &S::PktDump),
        flag("hex", &S::HexDump),
        flag("re", &S::RateEmulation),
        flag("loop_input", &S::LoopInput),
        flag("shortest", &S::Shortest),
        flag("intra", &S::IntraOnly),
        flag("vn", &S::VideoDisable),
        flag("sameq", &S::SameQuality),
        flag("deinterlace", &S::Deinterlace),
        flag("psnr", &S::DoPsnr),
        flag("qphist", &S::QpHistogram),
        flag("force_fps", &S::ForceFps),
        flag("an", &S::AudioDisable),
        flag("sn", &S::SubtitleDisable),
        flag("isync", &S::InputSync),
        toggle("copyts", &S::CopyTs),
        toggle("xerror", &S::ExitOnError),
        toggle("noautorotate", &S::NoAutoRotate),

        integer("loop_output", &S::LoopOutput),
        integer("vsync", &S::VideoSyncMethod),
        integer("async", &S::AudioSyncMethod),
        integer("vglobal", &S::VideoGlobalHeader),
        integer("programid", &S::ProgramId),
        integer("copyinkf", &S::CopyInitialNonKeyframes),
        integer("vdt", &S::VideoDiscard),
        integer("me_threshold", &S::MeThreshold),
        integer("top", &S::TopFieldFirst),
        integer("dc", &S::IntraDcPrecision),
        integer("vol", &S::AudioVolume),
        integer("vc", &S::VideoChannel),

        real("adrift_threshold", &S::AudioDriftThreshold),
        real("dts_delta_threshold", &S::DtsDeltaThreshold),
        real("aq", &S::AudioQScale),
        real("muxdelay", &S::MuxMaxDelay),
        real("muxpreload", &S::MuxPreload),

        call("v", &E::OptVerbose),
        call("ar", &E::OptAudioRate),
        call("ac", &E::OptAudioChannels),
        call("b", &E::OptBitRate),
        call("vb", &E::OptBitRate),
        call("ab", &E::OptBitRate),
        call("r", &E::OptFrameRate),
        call("s", &E::OptFrameSize),
        call("aspect", &E::OptAspect),
        call("pix_fmt", &E::OptPixFmt),
        call("sample_fmt", &E::OptSampleFmt),
        call("croptop", &E::OptCrop),
        call("cropbottom", &E::OptCrop),
        call("cropleft", &E::OptCrop),
        call("cropright", &E::OptCrop),
        call("padtop", &E::OptPad),
        call("padbottom", &E::OptPad),
        call("padleft", &E::OptPad),
        call("padright", &E::OptPad),
        call("padcolor", &E::OptPadColor),
        call("qscale", &E::OptQScale),
        text("rc_override", &S::VideoRcOverride),
        call("vcodec", &E::OptCodec),
        call("acodec", &E::OptCodec),
        call("scodec", &E::OptCodec),
        call("pass", &E::OptPass),
        text("passlogfile", &S::PassLogFilePrefix),
        callNoValue("vstats", &E::OptVStats),
        call("vstats_file", &E::OptVStatsFile),
        text("vfilters", &S::VideoFilters),
        call("intra_matrix", &E::OptMatrix),
        call("inter_matrix", &E::OptMatrix),
        call("vtag", &E::OptTag),
        call("atag", &E::OptTag),
        text("alang", &S::AudioLanguage),
        text("slang", &S::SubtitleLanguage),
        text("tvstd", &S::VideoStandard),
        call("target", &E::OptTarget),
        callNoValue("newvideo", &E::OptNewStream),
        callNoValue("newaudio", &E::OptNewStream),
        callNoValue("newsubtitle", &E::OptNewStream),
        call("vhook", &E::OptVHook),
        call("vbsf", &E::OptBitstreamFilter),
        call("absf", &E::OptBitstreamFilter),
        call("sbsf", &E::OptBitstreamFilter),
    };
    // A linear, case-sensitive search for the exact name; the first matching row wins.
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const TOptionEntry& entry) { return entry.Name == name; });
    return found == std::end(table) ? nullptr : found;
}

void TCustomFFmpeg::ParseOption(const std::string& name, const std::string& value) {
    const TOptionEntry* entry = FindOptionEntry(name);
    // Names with no row go to the generic option store.
    if (!entry) {
        // The result is ignored: a name no generic option knows changes nothing.
        SetGenericOption(name, value);
        return;
    }
    // std::visit calls the lambda with the alternative the entry holds, and if constexpr picks the
    // matching write at compile time.
    std::visit(
        [&](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            // The field pointers name members of TEngineOptionState, reached through this; "vol"
            // with "256", for example, stores 256 in AudioVolume by way of ParseInt.
            if constexpr (std::is_same_v<T, TFlag>)
                this->*target.Field = OptionValues::FlagValue(value);
            else if constexpr (std::is_same_v<T, TSwitch>)
                this->*target.Field = true;
            else if constexpr (std::is_same_v<T, TInt>)
                this->*target.Field = OptionValues::ParseInt(value);
            else if constexpr (std::is_same_v<T, TFloat>)
                this->*target.Field = OptionValues::ParseFloat(value);
            else if constexpr (std::is_same_v<T, TText>)
                this->*target.Field = value;
            else
                (this->*target)(name, value);
        },
        entry->Target);
}

bool TCustomFFmpeg::OptionTakesNoValue(const std::string& name) {
    const TOptionEntry* entry = FindOptionEntry(name);
    // An unknown name gives false, so every generic option counts as taking a value.
    return entry && !entry->TakesValue;
}
