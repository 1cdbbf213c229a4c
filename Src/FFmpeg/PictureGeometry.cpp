/*
 * Crops a picture by moving its plane pointers, copies pictures with the library's image copy, and
 * paints the pad bands around a picture. FillPadBands splits the frame into four rectangles, and
 * FillRect paints each one. FillRect first crops a copy of the picture to the rectangle's corner
 * with CropPicture. For planar 8-bit YUV it then sets each plane row by row. Every other
 * addressable format is filled with black by the library instead. Chroma planes shift each
 * coordinate by the format's log2 subsampling.
 */
#include "FFmpeg/PictureGeometry.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"

#include <cstring>

namespace {

// Only formats whose pixels can be reached by a pointer offset qualify; hardware, bitstream and
// palette formats are excluded.
bool Addressable(const AVPixFmtDescriptor* desc) {
    return desc &&
           !(desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL));
}

// Bytes from one pixel to the next on a plane.
int PixelStep(const AVPixFmtDescriptor* desc, int plane) {
    // The widest step among the components stored on the plane: 3 for packed 24-bit RGB, 1 for
    // each plane of 8-bit planar YUV, and 0 for a plane that holds no component.
    int step = 0;
    for (int c = 0; c < desc->nb_components; ++c)
        if (desc->comp[c].plane == plane && desc->comp[c].step > step) step = desc->comp[c].step;
    return step;
}

bool IsChromaPlane(const AVPixFmtDescriptor* desc, int plane) {
    // Planes 1 and 2 are subsampled only in non-RGB formats; plane 0 and the alpha plane 3 keep
    // full resolution.
    return !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (plane == 1 || plane == 2);
}

bool PlanarYuv8(const AVPixFmtDescriptor* desc) {
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) ||
        !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->nb_components < 3)
        return false;
    for (int c = 0; c < desc->nb_components; ++c)
        if (desc->comp[c].depth != 8 || desc->comp[c].step != 1) return false;
    return true;
}

void FillRect(TPicture& picture, AVPixelFormat format, int x, int y, int w, int h,
              const std::array<uint8_t, 3>& yuv) {
    if (w <= 0 || h <= 0) return;
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    // Crops a copy, so the caller's pointers stay where they were.
    TPicture rect = picture;
    if (!CropPicture(rect, format, y, x)) return;
    if (!PlanarYuv8(desc)) {
        ptrdiff_t linesizes[4];
        for (int p = 0; p < 4; ++p)
            linesizes[p] = rect.Linesize[p];
        // This path ignores the requested colour and always writes black at limited range.
        ff::av_image_fill_black(rect.Data, linesizes, format, AVCOL_RANGE_MPEG, w, h);
        return;
    }
    for (int p = 0; p < 4 && rect.Data[p]; ++p) {
        const bool chroma = IsChromaPlane(desc, p);
        const int sx = chroma ? desc->log2_chroma_w : 0;
        const int sy = chroma ? desc->log2_chroma_h : 0;
        // Bands at odd positions round outwards so no unfilled chroma sample is left between.
        const int x0 = x >> sx;
        const int y0 = y >> sy;
        // Rounds the end up while the start rounds down. With x=1, w=2 and sx=1: x0=0 and
        // x1=-((-3)>>1)=2, so chroma columns 0 and 1 are both painted.
        const int x1 = -((-(x + w)) >> sx);
        const int y1 = -((-(y + h)) >> sy);
        // Plane 3, the alpha plane, is set to 255 (fully opaque).
        const uint8_t value = p < 3 ? yuv[static_cast<size_t>(p)] : 255;
        // The byte count equals the sample count here, because PlanarYuv8 requires step 1 and
        // depth 8.
        for (int row = 0; row < y1 - y0; ++row)
            std::memset(rect.Data[p] + static_cast<ptrdiff_t>(row) * rect.Linesize[p], value,
                        static_cast<size_t>(x1 - x0));
    }
}

} // namespace

bool CropPicture(TPicture& picture, AVPixelFormat format, int top, int left) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    if (!Addressable(desc)) return false;
    for (int p = 0; p < 4 && picture.Data[p]; ++p) {
        const bool chroma = IsChromaPlane(desc, p);
        const int sx = chroma ? desc->log2_chroma_w : 0;
        const int sy = chroma ? desc->log2_chroma_h : 0;
        // With 4:2:0, top=10 and left=6, the luma plane moves by 10 lines and 6 bytes, and each
        // chroma plane moves by 5 lines and 3 bytes.
        picture.Data[p] += static_cast<ptrdiff_t>(top >> sy) * picture.Linesize[p] +
                           static_cast<ptrdiff_t>(left >> sx) * PixelStep(desc, p);
    }
    return true;
}

void CopyPicture(TPicture& target, const TPicture& source, AVPixelFormat format, int width, int height) {
    const uint8_t* planes[4] = {source.Data[0], source.Data[1], source.Data[2], source.Data[3]};
    ff::av_image_copy(target.Data, target.Linesize, planes, source.Linesize, format, width, height);
}

void FillPadBands(TPicture& picture, AVPixelFormat format, int width, int height, const TPadBands& bands,
                  const std::array<uint8_t, 3>& yuv) {
    // The top and bottom bands span the full width. The side bands cover only the height between
    // them, so the corners are painted once. A band of zero size is skipped inside FillRect.
    FillRect(picture, format, 0, 0, width, bands.Top, yuv);
    FillRect(picture, format, 0, height - bands.Bottom, width, bands.Bottom, yuv);
    const int middle = height - bands.Top - bands.Bottom;
    FillRect(picture, format, 0, bands.Top, bands.Left, middle, yuv);
    FillRect(picture, format, width - bands.Right, bands.Top, bands.Right, middle, yuv);
}
