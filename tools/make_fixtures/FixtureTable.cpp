#include "FixtureTable.h"

namespace {

TStreamDescription Video(const char* encoder, AVRational frameRate = {25, 1}, int width = 320,
                         int height = 240) {
    TStreamDescription stream;
    stream.Kind = TStreamKind::Video;
    stream.Encoder = encoder;
    stream.FrameRate = frameRate;
    stream.Width = width;
    stream.Height = height;
    return stream;
}

TStreamDescription Picture(int frameCount) {
    TStreamDescription stream = Video("png");
    stream.PixelFormat = AV_PIX_FMT_RGB24;
    stream.FrameCount = frameCount;
    return stream;
}

// Uncompressed pictures in the bitmaps' own byte order, rows without padding at 320 pixels.
TStreamDescription RawBGR24() {
    TStreamDescription stream = Video("rawvideo");
    stream.PixelFormat = AV_PIX_FMT_BGR24;
    return stream;
}

TStreamDescription Audio(const char* encoder, int sampleRate = 44100, int channels = 2,
                         double toneHz = 440.0) {
    TStreamDescription stream;
    stream.Kind = TStreamKind::Audio;
    stream.Encoder = encoder;
    stream.SampleRate = sampleRate;
    stream.Channels = channels;
    stream.ToneHz = toneHz;
    stream.BitRate = 64000 * channels;
    return stream;
}

TStreamDescription WithLanguage(TStreamDescription stream, const char* language) {
    stream.Language = language;
    return stream;
}

TStreamDescription Subtitles() {
    TStreamDescription stream;
    stream.Kind = TStreamKind::Subtitle;
    stream.Encoder = "subrip";
    stream.Cues = {{200, 900, "First cue"}, {1000, 1800, "Second cue"}};
    return stream;
}

TStreamDescription WithPixelFormat(TStreamDescription stream, AVPixelFormat format) {
    stream.PixelFormat = format;
    return stream;
}

// MPEG-2 at a rate the program stream's multiplex rate (taken from the streams' rates) can carry
// at this size.
TStreamDescription StandardDefinition(int width, int height) {
    TStreamDescription stream = Video("mpeg2video", {25, 1}, width, height);
    stream.BitRate = 2000000;
    return stream;
}

// The pictures of a phone held upright: coded on their side with a mark in the top-left corner, and
// a display matrix that asks for them to be turned. Pixels 3:2 wide, so that whatever turns the
// picture must turn its pixel shape too.
TStreamDescription TurnedCornerMark(int rotation) {
    TStreamDescription stream = Video("mpeg4");
    stream.Pattern = TPicturePattern::CornerMark;
    stream.SampleAspect = {3, 2};
    stream.Rotation = rotation;
    return stream;
}

// A 16:9 film on a 4:3 frame: 640x480 with 60-pixel black bars above and below.
TStreamDescription Letterboxed() {
    TStreamDescription stream = Video("mpeg4", {25, 1}, 640, 480);
    stream.Pattern = TPicturePattern::Letterboxed;
    stream.BitRate = 2000000;
    return stream;
}

// Pictures with a grain, kept at a high bit rate: what a quality setting changes shows in the size.
TStreamDescription Grain() {
    TStreamDescription stream = Video("mpeg4");
    stream.Pattern = TPicturePattern::Grain;
    stream.BitRate = 4000000;
    return stream;
}

// Two B-frames between reference pictures: a decoder gives each picture later than it reads it and
// its last one only when drained at the end of the file.
TStreamDescription BFrames() {
    TStreamDescription stream = Video("mpeg4");
    stream.PrivateOptions = {{"bf", "2"}};
    return stream;
}

TStreamDescription X264() {
    TStreamDescription stream = Video("libx264");
    stream.PrivateOptions = {{"preset", "ultrafast"}};
    return stream;
}

} // namespace

std::vector<TMediaDescription> MediaFixtures() {
    return {
        {.FileName = L"mpeg4_mp3.avi", .Streams = {Video("mpeg4"), Audio("libmp3lame")}},
        {.FileName = L"h264_aac.mp4", .Streams = {X264(), Audio("aac")}},
        // MPEG-2 program stream: the format that shows stream ids
        {.FileName = L"mpeg2_mp2.mpg", .Muxer = "vob", .Streams = {Video("mpeg2video"), Audio("mp2", 48000)}},
        // a rate no television norm has
        // long enough to cut a part out of its middle
        {.FileName = L"six_seconds.mkv", .Seconds = 6.0, .Streams = {Video("mpeg4"), Audio("libmp3lame")}},
        {.FileName = L"fps15.mkv", .Seconds = 1.0, .Streams = {Video("mpeg4", {15, 1})}},
        {.FileName = L"ntsc.mp4", .Streams = {Video("mpeg4", {30000, 1001}), Audio("aac", 48000)}},
        {.FileName = L"v1a2.mkv",
         .Title = "Fixture title",
         .Streams = {Video("mpeg4"), WithLanguage(Audio("aac", 22050, 1, 440.0), "eng"),
                     WithLanguage(Audio("libmp3lame", 44100, 2, 880.0), "fra")}},
        {.FileName = L"audio.mp3", .Streams = {Audio("libmp3lame")}},
        {.FileName = L"audio.wav", .Streams = {Audio("pcm_s16le")}},
        {.FileName = L"video_only.mkv", .Streams = {Video("ffv1")}},
        {.FileName = L"start_time.mkv", .StartSeconds = 2.0, .Streams = {Video("mpeg4"), Audio("mp2")}},
        {.FileName = L"subtitle.mkv", .Streams = {Video("mpeg4"), Audio("aac"), Subtitles()}},
        {.FileName = L"odd_size.mkv", .Streams = {Video("mpeg4", {25, 1}, 322, 242)}},
        {.FileName = L"vidéo ñ 测试.mkv", .Streams = {Video("mpeg4"), Audio("aac")}},
        {.FileName = L"still.png", .Muxer = "image2", .Streams = {Picture(1)}},
        {.FileName = L"seq%03d.png", .Muxer = "image2", .Streams = {Picture(3)}},
        // short: ten uncompressed pictures are already 2 MB
        {.FileName = L"bgr24.nut", .Seconds = 0.4, .Streams = {RawBGR24()}},
        // six channels, more than many audio encoders take
        {.FileName = L"surround51.ac3", .Streams = {Audio("ac3", 48000, 6)}},
        // sizes whose halves are odd (718) or that are odd themselves (405): a 16:9 picture from
        // 720 columns rounds to either
        {.FileName = L"size718x404.mpg",
         .Muxer = "vob",
         .Seconds = 1.0,
         .Streams = {StandardDefinition(718, 404)}},
        {.FileName = L"size720x405.mpg",
         .Muxer = "vob",
         .Seconds = 1.0,
         .Streams = {StandardDefinition(720, 405)}},
        // a transport stream names its program's provider and service
        {.FileName = L"program.ts",
         .Seconds = 1.0,
         .Streams = {Video("mpeg2video")},
         .Metadata = {{"service_provider", "Velmora Fixtures"}, {"service_name", "Test Service"}}},
        // shown turned 90 degrees clockwise, as a phone's portrait recording is
        {.FileName = L"rotated90.mp4", .Streams = {TurnedCornerMark(90)}},
        {.FileName = L"letterboxed.mkv", .Seconds = 1.0, .Streams = {Letterboxed()}},
        {.FileName = L"grain.mkv", .Seconds = 1.0, .Streams = {Grain(), Audio("libmp3lame")}},
        {.FileName = L"wide720x400.mkv", .Seconds = 1.0, .Streams = {Video("mpeg4", {25, 1}, 720, 400)}},
        {.FileName = L"bframes.mp4", .Streams = {BFrames(), Audio("aac")}},
        // picture and sound in the remaining containers the player reads
        {.FileName = L"sync.ts", .Streams = {Video("mpeg2video"), Audio("mp2", 48000)}},
        {.FileName = L"sync.webm", .Streams = {Video("libvpx"), Audio("libvorbis", 48000)}},
        {.FileName = L"sync.wmv", .Streams = {Video("wmv2"), Audio("wmav2")}},
        {.FileName = L"sync.flv", .Streams = {Video("flv"), Audio("libmp3lame")}},
        // small and short enough that a batch of hundreds of copies converts in seconds
        {.FileName = L"tiny.mkv",
         .Seconds = 0.2,
         .Streams = {Video("mpeg4", {25, 1}, 64, 48), Audio("mp2", 22050, 1)}},
    };
}

std::vector<TSplicedDescription> SplicedFixtures() {
    const auto part = [](AVPixelFormat format, int width, int height) {
        return TMediaDescription{
            .FileName = L"",
            .Seconds = 0.6,
            .Streams = {WithPixelFormat(Video("mpeg2video", {25, 1}, width, height), format)}};
    };
    return {
        // an elementary stream whose pictures change size, then chroma format, midway
        {L"size_change.m2v",
         {part(AV_PIX_FMT_YUV420P, 320, 240), part(AV_PIX_FMT_YUV420P, 176, 144),
          part(AV_PIX_FMT_YUV422P, 320, 240)}},
    };
}
