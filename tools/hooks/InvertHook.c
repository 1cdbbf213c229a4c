/* A frame hook module without Configure or Release: it takes no arguments and inverts the luma
   plane of planar YUV pictures. */
#include "Hooks/FrameHookModule.h"

#include <libavutil/pixfmt.h>

__attribute__((visibility("default"))) void Process(void* context, THookPicture* picture, int pixFmt,
                                                    int width, int height, int64_t pts) {
    (void)context;
    (void)pts;
    if (pixFmt != AV_PIX_FMT_YUV420P && pixFmt != AV_PIX_FMT_GRAY8) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->data[0][y * picture->linesize[0] + x] =
                (uint8_t)(255 - picture->data[0][y * picture->linesize[0] + x]);
}
