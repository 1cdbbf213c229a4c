/*
 * Implements the transcoding test helpers. They turn an argument list into engine calls, run a
 * conversion, and search the lines it logged. They also decode an output file back into a summary,
 * into 4:2:0 picture planes or into interleaved 16-bit samples. SetUp must run first so that the
 * engine is reinitialised and every log line lands in Lines, which Logged and CountLogged search.
 * The decoding helpers all go through DecodeMedia's per-frame callback and differ only in which
 * frames they keep.
 */
#include "TranscodeTestSupport.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

#include <algorithm>

void TranscodeTest::SetUp() {
    ASSERT_MEDIA_LIBRARIES();
    Engine.Reinitialize();
    // Each line is stored with its level; Logged and CountLogged later compare the whole text for
    // equality, not as a substring.
    Engine.OnLog = [this](TCustomFFmpeg*, int level, const std::string& msg) {
        Lines.push_back({level, msg});
    };
}

bool TranscodeTest::Prepare(const std::vector<std::string>& args) {
    const auto path = [this](const std::string& arg) {
        // rfind from position 0 tests only for a prefix, so "IN:a.mp4" becomes the fixture path of
        // a.mp4.
        if (arg.rfind("IN:", 0) == 0) return FixturePath(arg.substr(3));
        if (arg.rfind("OUT:", 0) == 0) return Out(arg.substr(4));
        return arg;
    };
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "-i") {
                // args.at(++i) throws std::out_of_range when "-i" is the last argument, and the
                // catch below turns that into Failure.
                if (!Engine.OpenInput(WideText::FromUtf8(path(args.at(++i))))) {
                    Failure = Engine.LastError();
                    return false;
                }
            } else if (arg.size() > 1 && arg[0] == '-') {
                const std::string name = arg.substr(1);
                // An option that takes a value consumes the next argument, which is mapped as a
                // path too, so an OUT: value lands in the test folder.
                const bool flag = TCustomFFmpeg::OptionTakesNoValue(name);
                Engine.ParseOption(name, flag ? std::string() : path(args.at(++i)));
            } else if (Engine.OpenOutput(WideText::FromUtf8(path(arg))) < 0) {
                Failure = Engine.LastError();
                return false;
            }
        }
    } catch (const std::exception& e) {
        Failure = e.what();
        return false;
    }
    return true;
}

bool TranscodeTest::Convert(const std::vector<std::string>& args) {
    if (!Prepare(args)) return false;
    Engine.Start(false);
    // Failure is set from the engine even on success, so it only carries meaning when false is
    // returned.
    Failure = Engine.ErrorMessage();
    return Engine.Finished() && !Engine.ErrorOccurred();
}

bool TranscodeTest::Logged(const std::string& text) const {
    return CountLogged(text) > 0;
}

int TranscodeTest::CountLogged(const std::string& text) const {
    return static_cast<int>(
        std::count_if(Lines.begin(), Lines.end(), [&](const TRunLogLine& l) { return l.Text == text; }));
}

TOutputSummary SummariseOutput(const std::string& file) {
    TOutputSummary summary;
    {
        TMediaInput input(file);
        if (input.Ok()) {
            AVFormatContext* ic = input.Context();
            // Container duration is in AV_TIME_BASE units, so 2500000 becomes 2.5 seconds; when
            // there is none, Duration stays 0.
            if (ic->duration != AV_NOPTS_VALUE)
                summary.Duration = static_cast<double>(ic->duration) / AV_TIME_BASE;
            for (unsigned i = 0; i < ic->nb_streams; ++i) {
                const AVCodecParameters* par = ic->streams[i]->codecpar;
                summary.Codecs.push_back(ff::avcodec_get_name(par->codec_id));
                // Only the first video stream with a non-zero width sets the size, but every
                // stream still adds its codec name.
                if (par->codec_type == AVMEDIA_TYPE_VIDEO && summary.Width == 0) {
                    summary.Width = par->width;
                    summary.Height = par->height;
                }
            }
        }
    }
    summary.Report = DecodeMedia(file);
    return summary;
}

std::vector<TPlanes> DecodePictures(const std::string& file) {
    std::vector<TPlanes> pictures;
    int videoStream = -1;
    DecodeMedia(file, [&](int stream, const AVFrame& frame) {
        // Audio frames have no width; the first stream that delivers a picture becomes the only
        // one kept.
        if (frame.width == 0) return;
        if (videoStream < 0) videoStream = stream;
        if (stream != videoStream) return;
        if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P)
            throw std::invalid_argument("not a 4:2:0 picture");
        TPlanes planes;
        planes.Width = frame.width;
        planes.Height = frame.height;
        // Rows are copied without their linesize padding. A 320x240 picture yields 76800 Y bytes
        // and 19200 bytes each of U and V, the packed layout that YAt, UAt and VAt index.
        for (int y = 0; y < frame.height; ++y)
            planes.Y.insert(planes.Y.end(), frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0],
                            frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0] + frame.width);
        for (int y = 0; y < frame.height / 2; ++y) {
            planes.U.insert(planes.U.end(), frame.data[1] + static_cast<ptrdiff_t>(y) * frame.linesize[1],
                            frame.data[1] + static_cast<ptrdiff_t>(y) * frame.linesize[1] + frame.width / 2);
            planes.V.insert(planes.V.end(), frame.data[2] + static_cast<ptrdiff_t>(y) * frame.linesize[2],
                            frame.data[2] + static_cast<ptrdiff_t>(y) * frame.linesize[2] + frame.width / 2);
        }
        pictures.push_back(std::move(planes));
    });
    return pictures;
}

std::vector<int16_t> DecodeSamples(const std::string& file, int* channels) {
    std::vector<int16_t> samples;
    DecodeMedia(file, [&](int, const AVFrame& frame) {
        // Video frames carry no samples; the channel count written out is that of the last audio
        // frame decoded.
        if (frame.nb_samples == 0) return;
        const int count = frame.ch_layout.nb_channels;
        if (channels) *channels = count;
        for (int i = 0; i < frame.nb_samples; ++i)
            for (int c = 0; c < count; ++c) {
                // Packed s16 holds every channel in data[0], with sample i of channel c at
                // i*count+c, while planar s16p keeps one plane per channel. Either way the output
                // is interleaved.
                if (frame.format == AV_SAMPLE_FMT_S16)
                    samples.push_back(reinterpret_cast<const int16_t*>(frame.data[0])[i * count + c]);
                else if (frame.format == AV_SAMPLE_FMT_S16P)
                    samples.push_back(reinterpret_cast<const int16_t*>(frame.extended_data[c])[i]);
                else
                    throw std::invalid_argument("not a 16-bit audio stream");
            }
    });
    return samples;
}
