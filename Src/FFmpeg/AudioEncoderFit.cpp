/*
 * Chooses, from an encoder's supported channel layouts, sample rates and sample formats, the entry
 * nearest to a source's. Each list is walked up to its terminator; the helpers compare layouts by
 * their native channel masks, count the channels two layouts share and tell floating-point formats
 * from integer ones.
 */
#include "FFmpeg/AudioEncoderFit.h"

#include "Libraries/FFmpegFunctions.h"

#include <cstdlib>
#include <tuple>

namespace {

// Encoders list their layouts in the native order (a channel mask); a layout in another order
// is never among them.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return a.order == AV_CHANNEL_ORDER_NATIVE && b.order == AV_CHANNEL_ORDER_NATIVE &&
           a.nb_channels == b.nb_channels && a.u.mask == b.u.mask;
}

bool Listed(const AVChannelLayout* supported, const AVChannelLayout& layout) {
    for (const AVChannelLayout* l = supported; l->nb_channels != 0; ++l)
        if (SameLayout(*l, layout)) return true;
    return false;
}

// How many of the source's channels the layout also carries.
int SharedChannels(const AVChannelLayout& layout, const AVChannelLayout& source) {
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || source.order != AV_CHANNEL_ORDER_NATIVE) return 0;
    // Counts the common mask bits: stereo against 5.1 gives 2.
    return __builtin_popcountll(layout.u.mask & source.u.mask);
}

bool IsFloat(AVSampleFormat format) {
    // The packed form is compared, so planar float also counts as floating point.
    const AVSampleFormat packed = ff::av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

} // namespace

bool FitChannelLayout(const AVChannelLayout* supported, const AVChannelLayout& source,
                      AVChannelLayout& chosen) {
    // Returns false with chosen untouched on an empty list or when the source's layout is listed.
    if (!supported || supported->nb_channels == 0 || Listed(supported, source)) return false;
    const AVChannelLayout* best = nullptr;
    for (const AVChannelLayout* l = supported; l->nb_channels != 0; ++l) {
        if (!best) {
            best = l;
            continue;
        }
        // Example: for a 6-channel source and a list of mono, stereo and 7.1, stereo beats mono
        // (both fit, more channels), and 7.1 does not fit, so stereo stays.
        const bool fits = l->nb_channels <= source.nb_channels;
        const bool bestFits = best->nb_channels <= source.nb_channels;
        if (fits != bestFits) {
            if (fits) best = l;
        } else if (!fits) {
            if (l->nb_channels < best->nb_channels) best = l;
        } else if (l->nb_channels != best->nb_channels) {
            if (l->nb_channels > best->nb_channels) best = l;
        } else if (SharedChannels(*l, source) > SharedChannels(*best, source)) {
            best = l;
        }
    }
    // A failed copy also returns false.
    return ff::av_channel_layout_copy(&chosen, best) >= 0;
}

int FitSampleRate(const int* supported, int rate) {
    if (!supported || *supported == 0) return rate;
    int higher = 0;
    int lower = 0;
    for (const int* r = supported; *r != 0; ++r) {
        if (*r == rate) return rate;
        // Example: 22050 against 8000, 44100 and 48000 gives 44100; 96000 against 44100 and 48000
        // has no higher rate and falls back to 48000.
        if (*r > rate && (higher == 0 || *r < higher)) higher = *r;
        if (*r<rate&& * r> lower) lower = *r;
    }
    return higher != 0 ? higher : lower;
}

AVSampleFormat FitSampleFormat(const AVSampleFormat* supported, AVSampleFormat format) {
    if (!supported || *supported == AV_SAMPLE_FMT_NONE) return format;
    const int bytes = ff::av_get_bytes_per_sample(format);
    // Tuples compare element by element, and false sorts before true, so each element is a penalty
    // ranked by position. For S16P against FLTP, S16 and S32, S16 scores (0,0,0,0,1) and wins.
    const auto distance = [&](AVSampleFormat candidate) {
        const int candidateBytes = ff::av_get_bytes_per_sample(candidate);
        return std::make_tuple(
            ff::av_get_packed_sample_fmt(candidate) != ff::av_get_packed_sample_fmt(format),
            IsFloat(candidate) != IsFloat(format), candidateBytes < bytes, std::abs(candidateBytes - bytes),
            ff::av_sample_fmt_is_planar(candidate) != ff::av_sample_fmt_is_planar(format));
    };
    // The comparison below is strict, so on a tie the earlier listed format stays.
    AVSampleFormat best = *supported;
    for (const AVSampleFormat* f = supported; *f != AV_SAMPLE_FMT_NONE; ++f) {
        // An exact match returns at once, whatever was chosen before it.
        if (*f == format) return format;
        if (distance(*f) < distance(best)) best = *f;
    }
    return best;
}
