// A video filter graph with one input and one output: a "buffer" source, a chain of library
// filters given as text, and a buffersink, optionally held to one pixel format. The engine uses
// it for the user's filter chain and for deinterlacing.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <string>

struct TFrameFilterInput {
    int Width = 0;
    int Height = 0;
    int PixFmt = AV_PIX_FMT_NONE;
    AVRational TimeBase = {1, 1000000};
    AVRational SampleAspect = {0, 1};

    // A picture's size, pixel format and sample aspect, in microseconds.
    static TFrameFilterInput Of(int width, int height, int pixFmt, AVRational sampleAspect) {
        TFrameFilterInput input;
        input.Width = width;
        input.Height = height;
        input.PixFmt = pixFmt;
        input.SampleAspect = sampleAspect;
        return input;
    }
    static TFrameFilterInput Of(const AVFrame& picture) {
        return Of(picture.width, picture.height, picture.format, picture.sample_aspect_ratio);
    }
};

class TFrameFilter {
  public:
    TFrameFilter() = default;
    ~TFrameFilter();
    TFrameFilter(const TFrameFilter&) = delete;
    TFrameFilter& operator=(const TFrameFilter&) = delete;

    // Builds the graph; chain may be empty (the source feeds the sink). outPixFmt NONE lets
    // the chain decide. False with the reason in Error().
    bool Configure(const TFrameFilterInput& input, const std::string& chain, int outPixFmt,
                   const std::string& scalerFlags);
    // Pushes one frame (a reference is taken) or, with null, the end of the input. A frame of
    // another size or pixel format than the graph was built for gets a graph of its own, built
    // anew from the same chain: filters keep the sizes they were configured with and would read
    // past the smaller pictures. The old graph ends and is drained first by Pull, so no picture
    // it holds is lost. False when the new graph cannot be built (the frame is dropped with a
    // warning in the library log) or the frame is refused.
    bool Push(const AVFrame* frame);
    // Takes the next filtered frame into out; false when the graph has none now.
    bool Pull(AVFrame* out);

    int OutputWidth() const;
    int OutputHeight() const;
    AVRational OutputSampleAspect() const;
    AVRational OutputTimeBase() const;
    const std::string& Error() const { return FError; }

  private:
    bool Failed(const std::string& what, int code);
    bool Build(const TFrameFilterInput& input);
    bool BuildGraph(const TFrameFilterInput& input, const std::string& chain, int outPixFmt,
                    const std::string& scalerFlags);
    bool FitsInput(const AVFrame* frame) const;
    bool Rebuild(const AVFrame* frame);

    AVFilterGraph* FGraph = nullptr;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
    // a graph that was built for earlier pictures, ended, and still gives its last frames
    AVFilterGraph* FDraining = nullptr;
    AVFilterContext* FDrainingSink = nullptr;
    // what the graph is built from, kept to build it again for pictures of another shape
    TFrameFilterInput FInput;
    std::string FChain;
    int FOutPixFmt = AV_PIX_FMT_NONE;
    std::string FScalerFlags;
    std::string FError;
};
