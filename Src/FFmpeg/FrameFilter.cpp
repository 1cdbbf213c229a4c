#include "FFmpeg/FrameFilter.h"

#include "FFmpegFunctions.h"
#include "MediaUtils.h"

TFrameFilter::~TFrameFilter() {
    ff::avfilter_graph_free(&FGraph);
}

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
    ff::avfilter_graph_free(&FGraph);
    FError.clear();
    FGraph = ff::avfilter_graph_alloc();
    if (!FGraph) return Failed("Cannot allocate a filter graph", AVERROR(ENOMEM));
    // Filters run on the engine's worker; a graph of their own threads would only compete with it.
    FGraph->nb_threads = 1;
    if (!scalerFlags.empty()) FGraph->scale_sws_opts = ff::av_strdup(scalerFlags.c_str());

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
    if (outPixFmt != AV_PIX_FMT_NONE) {
        const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(outPixFmt));
        if (!name) return Failed("Unknown pixel format for the filter output", AVERROR(EINVAL));
        // The encoder takes one pixel format; the chain's end is held to it.
        description += (description.empty() ? "" : ",") + std::string("format=pix_fmts=") + name;
    }
    if (description.empty()) description = "null";

    AVFilterInOut* outputs = ff::avfilter_inout_alloc();
    AVFilterInOut* inputs = ff::avfilter_inout_alloc();
    if (!outputs || !inputs) {
        ff::avfilter_inout_free(&outputs);
        ff::avfilter_inout_free(&inputs);
        return Failed("Cannot allocate the filter ends", AVERROR(ENOMEM));
    }
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = FSource;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = FSink;
    result = ff::avfilter_graph_parse_ptr(FGraph, description.c_str(), &inputs, &outputs, nullptr);
    ff::avfilter_inout_free(&outputs);
    ff::avfilter_inout_free(&inputs);
    if (result < 0) return Failed("Cannot parse the filter chain \"" + chain + "\"", result);
    result = ff::avfilter_graph_config(FGraph, nullptr);
    if (result < 0) return Failed("Cannot configure the filter chain \"" + chain + "\"", result);
    return true;
}

bool TFrameFilter::Push(const AVFrame* frame) {
    return ff::av_buffersrc_add_frame_flags(FSource, const_cast<AVFrame*>(frame), AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool TFrameFilter::Pull(AVFrame* out) {
    return ff::av_buffersink_get_frame(FSink, out) >= 0;
}

int TFrameFilter::OutputWidth() const {
    return ff::av_buffersink_get_w(FSink);
}

int TFrameFilter::OutputHeight() const {
    return ff::av_buffersink_get_h(FSink);
}

AVRational TFrameFilter::OutputSampleAspect() const {
    return ff::av_buffersink_get_sample_aspect_ratio(FSink);
}

AVRational TFrameFilter::OutputTimeBase() const {
    return ff::av_buffersink_get_time_base(FSink);
}
