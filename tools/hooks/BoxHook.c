/* A frame hook module that paints a filled box into the luma plane of planar YUV pictures.
   Arguments: x y width height [luma], luma 0..255 (default 235). */
#include "Hooks/FrameHookModule.h"

#include <libavutil/pixfmt.h>
#include <stdlib.h>

/* Box position and size in pixels, and the luma value it is painted with. */
typedef struct TBox {
    int X, Y, Width, Height;
    int Luma;
} TBox;

/* Accepts only a whole decimal string in 0..65535; empty text, trailing characters or a negative
   number return -1 and leave value untouched. */
static int ReadNumber(const char* text, int* value) {
    char* end = NULL;
    long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 65535) return -1;
    *value = (int)number;
    return 0;
}

/* argv[0] is not read; arguments 1 to 4 give the box and an optional fifth gives the luma, where a
   value above 255 is rejected. On success the box is copied into a heap block handed back through
   context, which Release frees. */
__attribute__((visibility("default"))) int Configure(void** context, int argc, char* argv[]) {
    TBox box = {0, 0, 0, 0, 235};
    if (argc != 5 && argc != 6) return -1;
    if (ReadNumber(argv[1], &box.X) || ReadNumber(argv[2], &box.Y) || ReadNumber(argv[3], &box.Width) ||
        ReadNumber(argv[4], &box.Height))
        return -1;
    if (argc == 6 && (ReadNumber(argv[5], &box.Luma) || box.Luma > 255)) return -1;
    TBox* own = malloc(sizeof *own);
    if (!own) return -1;
    *own = box;
    *context = own;
    return 0;
}

static int HasLumaPlane(int pixFmt) {
    return pixFmt == AV_PIX_FMT_YUV420P || pixFmt == AV_PIX_FMT_YUV422P || pixFmt == AV_PIX_FMT_YUV444P ||
           pixFmt == AV_PIX_FMT_YUVJ420P || pixFmt == AV_PIX_FMT_GRAY8;
}

/* Paints only plane 0 and clips the box to the picture: a 40-wide box at x 300 in a 320-wide
   picture paints columns 300 to 319. */
__attribute__((visibility("default"))) void Process(void* context, THookPicture* picture, int pixFmt,
                                                    int width, int height, int64_t pts) {
    (void)pts;
    const TBox* box = context;
    if (!HasLumaPlane(pixFmt)) return;
    for (int y = box->Y; y < box->Y + box->Height && y < height; ++y)
        for (int x = box->X; x < box->X + box->Width && x < width; ++x)
            picture->data[0][y * picture->linesize[0] + x] = (uint8_t)box->Luma;
}

__attribute__((visibility("default"))) void Release(void* context) {
    free(context);
}
