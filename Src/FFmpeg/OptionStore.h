// The engine's store of generic options: codec, format and scaler options set by name on holder
// contexts of each kind, and the private options of specific codecs and muxers.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The engine's store of generic codec, format and scaler options set by name.
struct TOptionContexts {
    std::vector<std::string> Names; // options set successfully, by the libraries' own names
    int Count = 0;
    AVCodecContext* CodecOptions[5] = {}; // video, audio, data, subtitle, attachment
    AVFormatContext* FormatOptions = nullptr;
    SwsContext* ScalerOptions = nullptr;
    std::function<void(int)> OnVerbose; // raises the owner's log level
    // Options that only a specific codec or muxer knows (x264's "preset", mpegts' "muxrate" ...),
    // in the order they were set; handed over in the dictionary when that codec or muxer opens.
    std::vector<std::pair<std::string, std::string>> PrivateOptions;
};

void InitOptionContexts(TOptionContexts& c);
bool AllocOptionContexts(TOptionContexts& c, int swsFlags);
void FreeOptionContexts(TOptionContexts& c);
bool SetOptionByName(TOptionContexts& c, const std::string& name, const std::string& value);
// Copies every stored generic option whose flags contain all bits of Flags from OptionsContext
// to Context (both objects with an AVClass).
void ApplyOptions(const TOptionContexts& c, void* context, void* optionsContext, int flags);
// Adds to *dictionary the stored private options that the given class (a codec's or muxer's
// priv_class) knows.
void AddPrivateOptions(const TOptionContexts& c, const AVClass* privClass, AVDictionary** dictionary);
