/*
 * Wraps a one-input, one-output libavfilter video graph. Configure stores the chain, output pixel
 * format and scaler flags, then builds the graph. Push feeds frames and rebuilds from those stored
 * settings when a frame's size or pixel format changes. Pull reads filtered frames, first from a
 * graph still draining after a rebuild and then from the current one. A failed build records its
 * reason in FError and leaves FSource and FSink null, so Push then refuses frames and the output
 * queries return defaults.
 */
#include "FFmpeg/FrameFilter.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"

TFrameFilter::~TFrameFilter() {
    ff::avfilter_graph_free(&FGraph);
    ff::avfilter_graph_free(&FDraining);
}

// Always returns false so callers can write "return Failed(...)"; a negative code appends the
// library's error text.
bool TFrameFilter::Failed(const std::string& what, int code) {
    FError = what;
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        ff::av_strerror(code, text, sizeof text);
        FError += std::string(": ") + text;
    }
    return false;
}

bool TFrameFilter::Configure(const TFrameFilterInput& input, const std::string& chain, int outPixFmt,
                             const std::string& scalerFlags) {
    // A new configuration frees any graph still draining, with whatever frames it holds.
    ff::avfilter_graph_free(&FDraining);
    FDrainingSink = nullptr;
    FChain = chain;
    FOutPixFmt = outPixFmt;
    FScalerFlags = scalerFlags;
    return Build(input);
}

bool TFrameFilter::Build(const TFrameFilterInput& input) {
    // FInput is stored even when the build fails, so a later frame of the same shape passes
    // FitsInput and is refused without a second build attempt.
    FInput = input;
    if (BuildGraph(input, FChain, FOutPixFmt, FScalerFlags)) return true;
    // no half-built graph takes frames
    ff::avfilter_graph_free(&FGraph);
    FSource = FSink = nullptr;
    return false;
}

bool TFrameFilter::BuildGraph(const TFrameFilterInput& input, const std::string& chain, int outPixFmt,
                              const std::string& scalerFlags) {
    // The source and sink contexts belong to the graph, so they are cleared along with it.
    ff::avfilter_graph_free(&FGraph);
    FSource = FSink = nullptr;
    FError.clear();
    FGraph = ff::avfilter_graph_alloc();
    if (!FGraph) return Failed("Cannot allocate a filter graph", AVERROR(ENOMEM));
    // Filters run on the engine's worker; a graph of their own threads would only compete with it.
    FGraph->nb_threads = 1;
    // The flags are duplicated because the graph frees this string with itself.
    if (!scalerFlags.empty()) FGraph->scale_sws_opts = ff::av_strdup(scalerFlags.c_str());

    // An unknown aspect (num <= 0) is passed as 0/1; a zero denominator is written as 1.
    const AVRational sar = input.SampleAspect.num > 0 ? input.SampleAspect : AVRational{0, 1};
    const std::string sourceArgs =
        Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", input.Width, input.Height,
               input.PixFmt, input.TimeBase.num, input.TimeBase.den, sar.num, sar.den ? sar.den : 1);
    int result = ff::avfilter_graph_create_filter(&FSource, ff::avfilter_get_by_name("buffer"), "src",
                                                  sourceArgs.c_str(), nullptr, FGraph);
    if (result < 0) return Failed("Cannot create the buffer source", result);
    result = ff::avfilter_graph_create_filter(&FSink, ff::avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, FGraph);
    if (result < 0) return Failed("Cannot create the buffer sink", result);

    std::string description = chain;
    // For example, chain "scale=640:360" with yuv420p gives
    // "scale=640:360,format=pix_fmts=yuv420p"; an empty chain gives just the format filter.
    if (outPixFmt != AV_PIX_FMT_NONE) {
        const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(outPixFmt));
        if (!name) return Failed("Unknown pixel format for the filter output", AVERROR(EINVAL));
        // The encoder takes one pixel format; the chain's end is held to it.
        description += (description.empty() ? "" : ",") + std::string("format=pix_fmts=") + name;
    }
    // The "null" filter passes frames unchanged, joining source to sink.
    if (description.empty()) description = "null";

    AVFilterInOut* outputs = ff::avfilter_inout_alloc();
    AVFilterInOut* inputs = ff::avfilter_inout_alloc();
    if (!outputs || !inputs) {
        ff::avfilter_inout_free(&outputs);
        ff::avfilter_inout_free(&inputs);
        return Failed("Cannot allocate the filter ends", AVERROR(ENOMEM));
    }
    // The "in" label binds the chain's open input to the source, and "out" binds its open output
    // to the sink.
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = FSource;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = FSink;
    result = ff::avfilter_graph_parse_ptr(FGraph, description.c_str(), &inputs, &outputs, nullptr);
    // Both lists are freed on success and on failure.
    ff::avfilter_inout_free(&outputs);
    ff::avfilter_inout_free(&inputs);
    if (result < 0) return Failed("Cannot parse the filter chain \"" + chain + "\"", result);
    result = ff::avfilter_graph_config(FGraph, nullptr);
    if (result < 0) return Failed("Cannot configure the filter chain \"" + chain + "\"", result);
    return true;
}

bool TFrameFilter::FitsInput(const AVFrame* frame) const {
    return frame->width == FInput.Width && frame->height == FInput.Height && frame->format == FInput.PixFmt;
}

bool TFrameFilter::Rebuild(const AVFrame* frame) {
    // The old graph ends here; Pull drains it before the new one. A graph still draining from an
    // earlier change was emptied by the Pull calls since, or holds nothing anyone waits for.
    ff::avfilter_graph_free(&FDraining);
    FDrainingSink = nullptr;
    // A null frame ends the old graph's input so it flushes what it holds. The graph is kept for
    // draining only if that end is accepted; otherwise BuildGraph frees it.
    if (FSource && ff::av_buffersrc_add_frame_flags(FSource, nullptr, 0) >= 0) {
        FDraining = FGraph;
        FDrainingSink = FSink;
        FGraph = nullptr;
    }
    TFrameFilterInput input = FInput;
    input.Width = frame->width;
    input.Height = frame->height;
    input.PixFmt = frame->format;
    // A frame without a known aspect keeps the previous one.
    if (frame->sample_aspect_ratio.num > 0) input.SampleAspect = frame->sample_aspect_ratio;
    if (Build(input)) return true;
    const char* format = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
    // Only a warning is logged; the caller sees false from Push and the frame is dropped.
    ff::av_log(nullptr, AV_LOG_WARNING, "%s",
               Format("The filters cannot take %dx%d %s pictures (%s); they are dropped\n", frame->width,
                      frame->height, format ? format : "?", FError.c_str())
                   .c_str());
    return false;
}

bool TFrameFilter::Push(const AVFrame* frame) {
    // A null frame (end of input) skips the shape check and goes to the current source.
    if (frame && !FitsInput(frame) && !Rebuild(frame)) return false;
    // a graph that could not be built for these pictures takes none of them
    if (!FSource) return false;
    // KEEP_REF makes the source take its own reference, so the caller's frame stays the caller's.
    return ff::av_buffersrc_add_frame_flags(FSource, const_cast<AVFrame*>(frame),
                                            AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool TFrameFilter::Pull(AVFrame* out) {
    if (FDraining) {
        // Frames of the old graph come out before the new graph's, keeping their order; the old
        // graph is freed once it gives no more.
        if (ff::av_buffersink_get_frame(FDrainingSink, out) >= 0) return true;
        ff::avfilter_graph_free(&FDraining);
        FDrainingSink = nullptr;
    }
    return FSink && ff::av_buffersink_get_frame(FSink, out) >= 0;
}

int TFrameFilter::OutputWidth() const {
    // With no built graph, these queries return 0, 0/1, or a microsecond time base.
    return FSink ? ff::av_buffersink_get_w(FSink) : 0;
}

int TFrameFilter::OutputHeight() const {
    return FSink ? ff::av_buffersink_get_h(FSink) : 0;
}

AVRational TFrameFilter::OutputSampleAspect() const {
    return FSink ? ff::av_buffersink_get_sample_aspect_ratio(FSink) : AVRational{0, 1};
}

AVRational TFrameFilter::OutputTimeBase() const {
    return FSink ? ff::av_buffersink_get_time_base(FSink) : AVRational{1, AV_TIME_BASE};
}
