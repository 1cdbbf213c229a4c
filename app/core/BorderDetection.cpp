#include "BorderDetection.h"

#include <algorithm>
#include <cstdint>

namespace {

// BT.601 luma of a BGR pixel on the full 0-255 scale of the bitmap.
uint8_t LumaOf(const uint8_t* bgr) {
    return static_cast<uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
}

struct TLineLuma {
    int64_t Sum = 0;
    int Count = 0;
    int Peak = 0;
    void Add(uint8_t luma) {
        Sum += luma;
        ++Count;
        Peak = std::max<int>(Peak, luma);
    }
    bool Dark() const { return Sum < static_cast<int64_t>(BorderDarkMean) * Count && Peak < BorderDarkPeak; }
};

// How many lines from the front, and how many from the back, are dark; an all-dark run counts all
// of them from both ends.
void CountDarkEnds(const std::vector<TLineLuma>& lines, int& front, int& back) {
    const int count = static_cast<int>(lines.size());
    front = 0;
    while (front < count && lines[front].Dark())
        ++front;
    back = 0;
    while (back < count && lines[count - 1 - back].Dark())
        ++back;
}

// One crop value pair made even, or nothing when it would leave too little picture.
void KeepEvenWithPicture(int& first, int& second, int size) {
    first &= ~1;
    second &= ~1;
    if (size - first - second < MinPictureLeft) first = second = 0;
}

// The dark edges of frames of one size; a frame of another size than the first is left out.
class TEdgeCollector {
  public:
    void Add(const TBitmap& frame) {
        if (frame.Width() <= 0 || frame.Height() <= 0) return;
        if (FEdges.empty()) {
            FWidth = frame.Width();
            FHeight = frame.Height();
        } else if (frame.Width() != FWidth || frame.Height() != FHeight) {
            return;
        }
        FEdges.push_back(DarkEdges(frame));
    }
    int Count() const { return static_cast<int>(FEdges.size()); }
    TBorderCrop Proposal() const { return ProposeBorderCrop(FEdges, FWidth, FHeight); }

  private:
    std::vector<TBorderCrop> FEdges;
    int FWidth = 0;
    int FHeight = 0;
};

} // namespace

TBorderCrop DarkEdges(const TBitmap& frame) {
    const int width = frame.Width();
    const int height = frame.Height();
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    std::vector<TLineLuma> rows(height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel = frame.ScanLine(y);
        uint8_t* out = &luma[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x, pixel += 3) {
            out[x] = LumaOf(pixel);
            rows[y].Add(out[x]);
        }
    }
    TBorderCrop edges;
    CountDarkEnds(rows, edges.Top, edges.Bottom);

    std::vector<TLineLuma> columns(width);
    for (int y = edges.Top; y < height - edges.Bottom; ++y) {
        const uint8_t* line = &luma[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            columns[x].Add(line[x]);
    }
    // with no rows left between the bars every column is (vacuously) dark
    CountDarkEnds(columns, edges.Left, edges.Right);
    return edges;
}

TBorderCrop ProposeBorderCrop(const std::vector<TBorderCrop>& darkEdges, int width, int height) {
    if (darkEdges.empty()) return {};
    // a line is a bar only when it is dark on every frame: the shortest run from each edge
    TBorderCrop crop = darkEdges.front();
    for (const TBorderCrop& edges : darkEdges) {
        crop.Top = std::min(crop.Top, edges.Top);
        crop.Bottom = std::min(crop.Bottom, edges.Bottom);
        crop.Left = std::min(crop.Left, edges.Left);
        crop.Right = std::min(crop.Right, edges.Right);
    }
    KeepEvenWithPicture(crop.Top, crop.Bottom, height);
    KeepEvenWithPicture(crop.Left, crop.Right, width);
    return crop;
}

TBorderCrop DetectBorders(const std::vector<const TBitmap*>& frames) {
    TEdgeCollector edges;
    for (const TBitmap* frame : frames)
        if (frame) edges.Add(*frame);
    return edges.Proposal();
}

TBorderCrop DetectBordersOfFile(TAVProbe& probe, int sampleCount, int* framesUsed) {
    if (framesUsed) *framesUsed = 0;
    const int stream = probe.FirstVideoStream();
    if (stream < 0 || sampleCount <= 0) return {};
    TVideoStreamInfo video;
    int64_t duration = probe.GetVideoStreamInfo(stream, video) ? video.DurationUS : -1;
    if (duration <= 0) {
        TFileStreamInfo file;
        duration = probe.GetFileStreamInfo(file) ? file.Duration : -1;
    }

    TEdgeCollector edges;
    // a file of unknown length is judged by its first frame alone
    const int samples = duration > 0 ? sampleCount : 1;
    for (int i = 0; i < samples; ++i) {
        const double share = samples == 1 ? 0.5 : 0.05 + 0.9 * i / (samples - 1);
        const int64_t position = duration > 0 ? static_cast<int64_t>(duration * share) : 0;
        const TBitmap& frame = probe.GetFrameBitmap(stream, position);
        // the probe answers a failed decode with its old or a black bitmap: only a valid cache
        // is a decoded frame
        if (probe.CacheValid()) edges.Add(frame);
    }
    if (framesUsed) *framesUsed = edges.Count();
    return edges.Proposal();
}
