#include "SourceProbe.h"

#include <algorithm>

TSourceVideo SourceVideoOf(TCustomAVProbe& probe) {
    TVideoStreamInfo video;
    for (int i = 0; i < probe.StreamCount(); ++i)
        if (probe.IsVideoStream(i) && probe.GetVideoStreamInfo(i, video))
            return {video.Width, video.Height, std::max(video.BitRate, 0)};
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
