/*
 * Implements the "probe" subcommand with one TAVProbe reused for every file named. For each file
 * it either prints the probe's info text or collects a JSON record built from the probe's file,
 * stream and count queries. The JSON array is written once, after the last file. A file that fails
 * to open reports its error on stderr, adds an "ok": false record when JSON is asked for, and sets
 * exit status 1 while the remaining files are still probed.
 */
#include "ProbeCommand.h"

#include "Probe/AVProbe.h"
#include "CliSupport.h"
#include "FileNames/WideText.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

struct TProbeArgs {
    std::vector<std::string> Files;
    std::string Format;
    bool Json = false;
    bool Verbose = false;
};

nlohmann::json FileInfoJson(const TFileStreamInfo& i) {
    return {{"start_time_us", i.StartTime},
            {"duration_us", i.Duration},
            {"bit_rate", i.BitRate},
            {"time_stamp", i.TimeStamp},
            {"year", i.Year},
            {"track", i.Track},
            {"title", i.Title},
            {"author", i.Author},
            {"copyright", i.Copyright},
            {"comment", i.Comment},
            {"album", i.Album},
            {"genre", i.Genre}};
}

// Works for any info type that has these members; it is used for both video and audio streams.
template <typename Info> nlohmann::json CommonStreamJson(const Info& i) {
    return {{"language", i.Language},         {"codec_name", i.CodecName}, {"start_time", i.StartTime},
            {"start_time_us", i.StartTimeUS}, {"duration", i.Duration},    {"duration_us", i.DurationUS},
            {"bit_rate", i.BitRate}};
}

// A stream is labelled video or audio only when its info can also be read. Otherwise, and for
// every other kind, the probe's own kind name is used with no further fields.
nlohmann::json StreamJson(TAVProbe& probe, int index) {
    nlohmann::json stream = {{"index", index}};
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    if (probe.IsVideoStream(index) && probe.GetVideoStreamInfo(index, video)) {
        stream["kind"] = "video";
        stream.update(CommonStreamJson(video));
        stream.update({{"width", video.Width},
                       {"height", video.Height},
                       {"aspect_ratio", video.AspectRatio},
                       {"pix_fmt", video.PixFmt},
                       {"frame_rate_num", video.FrameRateNum},
                       {"frame_rate_den", video.FrameRateDen}});
    } else if (probe.IsAudioStream(index) && probe.GetAudioStreamInfo(index, audio)) {
        stream["kind"] = "audio";
        stream.update(CommonStreamJson(audio));
        stream.update({{"channels", audio.Channels},
                       {"sample_rate", audio.SampleRate},
                       {"sample_format", audio.SampleFormat}});
    } else {
        stream["kind"] = probe.StreamKind(index);
    }
    return stream;
}

nlohmann::json ProbeJson(TAVProbe& probe, const std::wstring& fileName) {
    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    nlohmann::json streams = nlohmann::json::array();
    for (int i = 0; i < probe.StreamCount(); ++i)
        streams.push_back(StreamJson(probe, i));
    // The file name is given as opened, converted from the wide name back to UTF-8.
    return {{"file", WideText::ToUtf8(fileName)},
            {"ok", true},
            {"format_name", probe.FormatName()},
            {"file_info", FileInfoJson(info)},
            {"stream_count", probe.StreamCount()},
            {"program_count", probe.ProgramCount()},
            {"video_stream_count", probe.VideoStreamCount()},
            {"audio_stream_count", probe.AudioStreamCount()},
            {"subtitle_stream_count", probe.SubtitleStreamCount()},
            {"first_video_stream", probe.FirstVideoStream()},
            {"first_audio_stream", probe.FirstAudioStream()},
            {"first_subtitle_stream", probe.FirstSubtitleStream()},
            {"streams", streams}};
}

// Texts are written with CR LF line ends; a terminal wants LF.
std::string WithUnixLineEnds(std::string text) {
    // Removes every CR in the text, not only those that stand before an LF.
    std::erase(text, '\r');
    return text;
}

int RunProbe(const TProbeArgs& args) {
    if (!LoadProbeLibraries()) return 1;
    // Without --verbose the libraries stay silent, and only the probe's own messages reach stderr.
    SetLibraryLogLevel(args.Verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    int exitCode = 0;
    nlohmann::json all = nlohmann::json::array();
    TAVProbe probe;
    bool first = true;
    for (const std::string& argument : args.Files) {
        const std::wstring fileName = ArgumentToFileName(argument);
        // One probe object serves every file in turn and is closed after each file that loads.
        if (!probe.LoadFile(fileName, args.Format)) {
            std::cerr << WithUnixLineEnds(probe.LastErrMsg()) << "\n";
            // The JSON record keeps the message with its original line ends and names the file
            // exactly as it was typed.
            if (args.Json) all.push_back({{"file", argument}, {"ok", false}, {"error", probe.LastErrMsg()}});
            exitCode = 1;
            continue;
        }
        if (args.Json) {
            all.push_back(ProbeJson(probe, fileName));
        } else {
            // A blank line separates the text blocks. first turns false only after a file that
            // loaded, so no blank line comes before the first block even when earlier files
            // failed.
            if (!first) std::cout << "\n";
            std::cout << WithUnixLineEnds(probe.InfoText());
        }
        first = false;
        probe.Close();
    }
    // Names and tags need not be UTF-8: the bytes that are not become U+FFFD in the JSON text.
    if (args.Json) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    // Returns 1 when any file failed, even if other files loaded.
    return exitCode;
}

} // namespace

void AddProbeCommand(CLI::App& app, int* exitCode) {
    // Held by a shared_ptr so that the callback keeps the arguments alive after this function
    // returns, since CLI11 writes into them while parsing.
    auto args = std::make_shared<TProbeArgs>();
    CLI::App* probe =
        app.add_subcommand("probe", "Show the format, duration, bit rate and streams of media files");
    probe->add_option("FILE", args->Files, "Media files to examine")->required();
    probe->add_option("-f,--format", args->Format, "Input format name (detected when not given)");
    probe->add_flag("--json", args->Json, "Print the information records as JSON");
    probe->add_flag("-v,--verbose", args->Verbose, "Show the media libraries' log on stderr");
    probe->callback([args, exitCode] { *exitCode = RunProbe(*args); });
}
