#include "FFmpeg/OptionStore.h"

#include "FFmpeg/OptionValues.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/LibraryFacts.h"

#include <algorithm>

using OptionValues::Trim;

namespace {

const int KindFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// The option of that name (not a named constant) whose flags contain all bits of flags.
const AVOption* FindOption(void* object, const char* name, int flags) {
    return ff::av_opt_find(object, name, nullptr, flags, 0);
}

// Sets a generic option if the object knows it; *found is that option, or null when it does not.
int SetIfKnown(void* object, const char* name, const std::string& value, const AVOption** found) {
    *found = FindOption(object, name, 0);
    return *found ? ff::av_opt_set(object, name, value.c_str(), 0) : 0;
}

void LogInvalidValue(const std::string& name, const std::string& value) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
               name.c_str());
}

const AVOption* FindPrivateOption(const AVClass* privClass, const char* name) {
    if (!privClass) return nullptr;
    const AVClass* holder = privClass;
    return ff::av_opt_find2(&holder, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr);
}

// The value is tried on a real private-data object of the codec (defaults applied), so named
// constants, flag sets and ranges are judged exactly as the codec will judge them when it opens.
// A refusal is no error yet (another codec may take the value), so the trial is not logged.
bool EncoderAccepts(const AVCodec* codec, const std::string& name, const std::string& value) {
    const TLibraryLogHold quiet;
    AVCodecContext* probe = ff::avcodec_alloc_context3(codec);
    if (!probe) return false;
    const bool accepted =
        probe->priv_data && ff::av_opt_set(probe->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    ff::avcodec_free_context(&probe);
    return accepted;
}

bool MuxerAccepts(const AVOutputFormat* muxer, const std::string& name, const std::string& value) {
    const TLibraryLogHold quiet;
    AVFormatContext* probe = nullptr;
    if (ff::avformat_alloc_output_context2(&probe, muxer, nullptr, nullptr) < 0 || !probe) return false;
    const bool accepted =
        probe->priv_data && ff::av_opt_set(probe->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    ff::avformat_free_context(probe);
    return accepted;
}

enum class TPrivateResult { Unknown, Rejected, Accepted };

// A value counts as valid when any encoder or muxer that knows the name accepts it: which codec
// or muxer the option ends up with is decided later, and only that one receives it.
TPrivateResult CheckPrivateOption(const std::string& name, const std::string& value) {
    bool known = false;
    void* it = nullptr;
    while (const AVCodec* codec = ff::av_codec_iterate(&it)) {
        if (!ff::av_codec_is_encoder(codec) || !FindPrivateOption(codec->priv_class, name.c_str())) continue;
        known = true;
        if (EncoderAccepts(codec, name, value)) return TPrivateResult::Accepted;
    }
    it = nullptr;
    while (const AVOutputFormat* muxer = ff::av_muxer_iterate(&it)) {
        if (!FindPrivateOption(muxer->priv_class, name.c_str())) continue;
        known = true;
        if (MuxerAccepts(muxer, name, value)) return TPrivateResult::Accepted;
    }
    return known ? TPrivateResult::Rejected : TPrivateResult::Unknown;
}

bool SetPrivateOption(TOptionContexts& c, const std::string& name, const std::string& value) {
    switch (CheckPrivateOption(name, value)) {
    case TPrivateResult::Unknown:
        return false;
    case TPrivateResult::Rejected:
        LogInvalidValue(name, value);
        return false;
    case TPrivateResult::Accepted:
        break;
    }
    auto known = std::find_if(c.PrivateOptions.begin(), c.PrivateOptions.end(),
                              [&](const auto& option) { return option.first == name; });
    if (known != c.PrivateOptions.end())
        known->second = value;
    else
        c.PrivateOptions.emplace_back(name, value);
    return true;
}

} // namespace

void InitOptionContexts(TOptionContexts& c) {
    c.Names.clear();
    c.Count = 0;
    std::fill(std::begin(c.CodecOptions), std::end(c.CodecOptions), nullptr);
    c.FormatOptions = nullptr;
    c.ScalerOptions = nullptr;
    c.OnVerbose = nullptr;
    c.PrivateOptions.clear();
}

bool AllocOptionContexts(TOptionContexts& c, int swsFlags) {
    for (int kind = 0; kind < 5; ++kind) {
        c.CodecOptions[kind] = ff::avcodec_alloc_context3(nullptr);
        if (!c.CodecOptions[kind]) break;
        c.CodecOptions[kind]->codec_type = static_cast<AVMediaType>(kind);
    }
    c.FormatOptions = ff::avformat_alloc_context();
    // The scaler context only holds option values, so it is never initialised.
    c.ScalerOptions = ff::sws_alloc_context();
    if (c.ScalerOptions) {
        for (const char* size : {"srcw", "srch", "dstw", "dsth"})
            ff::av_opt_set_int(c.ScalerOptions, size, 16, 0);
        ff::av_opt_set_int(c.ScalerOptions, "src_format", 0, 0);
        ff::av_opt_set_int(c.ScalerOptions, "dst_format", 0, 0);
        ff::av_opt_set_int(c.ScalerOptions, "sws_flags", swsFlags, 0);
    }
    const bool complete = std::all_of(std::begin(c.CodecOptions), std::end(c.CodecOptions),
                                      [](AVCodecContext* ctx) { return ctx != nullptr; }) &&
                          c.FormatOptions && c.ScalerOptions;
    if (!complete) FreeOptionContexts(c);
    return complete;
}

void FreeOptionContexts(TOptionContexts& c) {
    for (AVCodecContext*& ctx : c.CodecOptions)
        if (ctx) ff::avcodec_free_context(&ctx);
    if (c.FormatOptions) ff::avformat_free_context(c.FormatOptions);
    c.FormatOptions = nullptr;
    if (c.ScalerOptions) ff::sws_freeContext(c.ScalerOptions);
    c.ScalerOptions = nullptr;
    c.Names.clear();
    c.Count = 0;
    c.PrivateOptions.clear();
}

bool SetOptionByName(TOptionContexts& c, const std::string& name, const std::string& value) {
    if (Trim(name).empty() || Trim(value).empty()) return false;
    const char* text = name.c_str();
    const AVOption* option = nullptr;
    int result = 0;
    for (int kind = 0; kind < 5 && result >= 0; ++kind) {
        const AVOption* o = FindOption(c.CodecOptions[0], text, KindFlags[kind]);
        if (!o) continue;
        option = o;
        result = ff::av_opt_set(c.CodecOptions[kind], text, value.c_str(), 0);
    }
    if (!option) result = SetIfKnown(c.FormatOptions, text, value, &option);
    if (!option) result = SetIfKnown(c.ScalerOptions, text, value, &option);
    if (!option) {
        const int kind = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                         : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                         : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                          : -1;
        if (kind >= 0) result = SetIfKnown(c.CodecOptions[kind], text + 1, value, &option);
    }
    if (!option) return SetPrivateOption(c, name, value);
    if (result < 0) {
        LogInvalidValue(name, value);
        return false;
    }
    // One entry per option: values are read from the holder contexts when applied, so a second
    // entry would only apply the same value again; the first position keeps the list's order
    // stable when the user repeats an option.
    if (std::find(c.Names.begin(), c.Names.end(), option->name) == c.Names.end())
        c.Names.emplace_back(option->name);
    c.Count = static_cast<int>(c.Names.size());
    if ((c.CodecOptions[0] && c.CodecOptions[0]->debug != 0) ||
        (c.FormatOptions && c.FormatOptions->debug != 0)) {
        if (c.OnVerbose)
            c.OnVerbose(2);
        else
            ff::av_log_set_level(AV_LOG_DEBUG);
    }
    return true;
}

void ApplyOptions(const TOptionContexts& c, void* context, void* optionsContext, int flags) {
    for (const std::string& name : c.Names) {
        uint8_t* value = nullptr;
        if (ff::av_opt_get(optionsContext, name.c_str(), 0, &value) < 0) continue;
        if (FindOption(optionsContext, name.c_str(), flags))
            ff::av_opt_set(context, name.c_str(), reinterpret_cast<const char*>(value), 0);
        ff::av_free(value);
    }
}

void AddPrivateOptions(const TOptionContexts& c, const AVClass* privClass, AVDictionary** dictionary) {
    for (const auto& [name, value] : c.PrivateOptions)
        if (FindPrivateOption(privClass, name.c_str()))
            ff::av_dict_set(dictionary, name.c_str(), value.c_str(), 0);
}
