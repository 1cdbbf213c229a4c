// What an engine's opened files hold, as plain texts and numbers for callers that report them: the
// name and format of each file and each stream's media type, codec and picture or sound shape.
#pragma once

#include <string>
#include <vector>

class TCustomFFmpeg;

struct TStreamFacts {
    std::string Kind;  // the libraries' name of the media type ("video", "audio" ...), or "unknown"
    std::string Codec; // the codec's name
    bool Copy = false; // an output stream whose packets are copied (Codec is then empty)
    int Width = 0, Height = 0;
    int SampleRate = 0, Channels = 0;
};

struct TFileFacts {
    std::string Url;    // the name the file was opened under
    std::string Format; // the demuxer's or muxer's name
    std::vector<TStreamFacts> Streams;
};

// The engine's input files with their streams' parameters as the demuxer found them.
std::vector<TFileFacts> InputFileFacts(const TCustomFFmpeg& engine);
// The engine's output files with the encoder settings of their streams.
std::vector<TFileFacts> OutputFileFacts(const TCustomFFmpeg& engine);
