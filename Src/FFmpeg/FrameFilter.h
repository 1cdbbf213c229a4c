// A video filter graph with one input and one output: a "buffer" source, a chain of library
// filters given as text, and a buffersink, optionally held to one pixel format. The engine uses
// it for the user's filter chain and for deinterlacing.
#pragma once

#include "MediaHeaders.h"

#include <string>

struct TFrameFilterInput {
    int Width = 0;
    int Height = 0;
    int PixFmt = AV_PIX_FMT_NONE;
    AVRational TimeBase = {1, 1000000};
    AVRational SampleAspect = {0, 1};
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
    // Pushes one frame (a reference is taken) or, with null, the end of the input.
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

    AVFilterGraph* FGraph = nullptr;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
    std::string FError;
};
