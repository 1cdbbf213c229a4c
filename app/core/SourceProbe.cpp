/*
 * Reads the size and bit rate of a source's first video stream whose info the media probe can
 * read.
 */
#include "SourceProbe.h"

#include <algorithm>

TSourceVideo SourceVideoOf(TCustomAVProbe& probe) {
    TVideoStreamInfo video;
    for (int i = 0; i < probe.StreamCount(); ++i)
        if (probe.IsVideoStream(i) && probe.GetVideoStreamInfo(i, video)) {
            // the pictures a conversion takes from the source stand upright
            const bool turned = SwapsSides(video.Rotation);
            // When SwapsSides reports the rotation, a 1920x1080 stream comes back as 1080x1920; a
            // negative bit rate becomes 0.
            return {turned ? video.Height : video.Width, turned ? video.Width : video.Height,
                    std::max(video.BitRate, 0)};
        }
    return {};
}

bool ProbeSourceVideo(TCustomAVProbe& probe, const std::wstring& file, TSourceVideo& source,
                      std::string& error) {
    if (!probe.LoadFile(file)) {
        error = probe.LastErrMsg();
        return false;
    }
    source = SourceVideoOf(probe);
    return true;
}
