// The function table: one entry per bound function, named like the function and typed from
// its header declaration. Each library has one X-macro list; the loader binds and unbinds a
// library's entries from its list. Add a name to the list of its library when new code calls it.
#pragma once

#include "Libraries/MediaHeaders.h"

// Every X(name) below becomes, through the declaring macro at the end of this file, a pointer
// ff::name typed from the global declaration of name, so each name must be declared by
// MediaHeaders.h or this header does not compile. The pointers start null and stay null until the
// loader binds them; code calls them as ff::avcodec_open2(...) and so on. This list holds the
// codec library: codec lookup, encoding and decoding through the send/receive calls, packets,
// parsers, bitstream filters and codec parameters.
#define VELMORA_AVCODEC_FUNCTIONS(X)                                                                         \
    X(avcodec_version)                                                                                       \
    X(avsubtitle_free)                                                                                       \
    X(av_codec_iterate)                                                                                      \
    X(av_codec_is_decoder)                                                                                   \
    X(av_codec_is_encoder)                                                                                   \
    X(av_get_bits_per_sample)                                                                                \
    X(av_get_exact_bits_per_sample)                                                                          \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_clone)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_get_side_data)                                                                               \
    X(av_packet_move_ref)                                                                                    \
    X(av_packet_ref)                                                                                         \
    X(av_packet_rescale_ts)                                                                                  \
    X(av_packet_unref)                                                                                       \
    X(av_new_packet)                                                                                         \
    X(av_parser_close)                                                                                       \
    X(av_parser_init)                                                                                        \
    X(av_parser_parse2)                                                                                      \
    X(av_bsf_alloc)                                                                                          \
    X(av_bsf_free)                                                                                           \
    X(av_bsf_get_by_name)                                                                                    \
    X(av_bsf_init)                                                                                           \
    X(av_bsf_receive_packet)                                                                                 \
    X(av_bsf_send_packet)                                                                                    \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_close)                                                                                         \
    X(avcodec_encode_subtitle)                                                                               \
    X(avcodec_descriptor_get)                                                                                \
    X(avcodec_decode_subtitle2)                                                                              \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_find_decoder_by_name)                                                                          \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_find_encoder_by_name)                                                                          \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_get_class)                                                                                     \
    X(avcodec_get_name)                                                                                      \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_alloc)                                                                              \
    X(avcodec_parameters_copy)                                                                               \
    X(avcodec_parameters_free)                                                                               \
    X(avcodec_parameters_from_context)                                                                       \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(avcodec_string)

// Device library: its version and the call that registers its input and output devices with the
// format library.
#define VELMORA_AVDEVICE_FUNCTIONS(X)                                                                        \
    X(avdevice_version)                                                                                      \
    X(avdevice_register_all)

// Filter library: building a filter graph from a text description or filter by filter, configuring
// and freeing it, and feeding frames in through a buffer source and taking them out through a
// buffer sink, whose size, aspect ratio and time base can be read back.
#define VELMORA_AVFILTER_FUNCTIONS(X)                                                                        \
    X(avfilter_version)                                                                                      \
    X(av_buffersink_get_frame)                                                                               \
    X(av_buffersink_get_h)                                                                                   \
    X(av_buffersink_get_sample_aspect_ratio)                                                                 \
    X(av_buffersink_get_time_base)                                                                           \
    X(av_buffersink_get_w)                                                                                   \
    X(av_buffersrc_add_frame_flags)                                                                          \
    X(avfilter_get_by_name)                                                                                  \
    X(avfilter_graph_alloc)                                                                                  \
    X(avfilter_graph_config)                                                                                 \
    X(avfilter_graph_create_filter)                                                                          \
    X(avfilter_graph_free)                                                                                   \
    X(avfilter_graph_parse_ptr)                                                                              \
    X(avfilter_inout_alloc)                                                                                  \
    X(avfilter_inout_free)                                                                                   \
    X(avfilter_link)

// Format library: finding, opening and probing inputs, reading and seeking, choosing and
// allocating output formats, writing headers, packets and trailers, and the byte-stream (avio)
// calls, including avio_alloc_context, which builds a byte stream on top of caller-supplied read,
// write and seek functions.
#define VELMORA_AVFORMAT_FUNCTIONS(X)                                                                        \
    X(avformat_version)                                                                                      \
    X(av_codec_get_id)                                                                                       \
    X(av_codec_get_tag)                                                                                      \
    X(av_dump_format)                                                                                        \
    X(av_filename_number_test)                                                                               \
    X(av_find_input_format)                                                                                  \
    X(av_get_frame_filename)                                                                                 \
    X(av_guess_codec)                                                                                        \
    X(av_guess_format)                                                                                       \
    X(av_guess_frame_rate)                                                                                   \
    X(av_interleaved_write_frame)                                                                            \
    X(av_muxer_iterate)                                                                                      \
    X(av_pkt_dump_log2)                                                                                      \
    X(av_read_frame)                                                                                         \
    X(av_read_pause)                                                                                         \
    X(av_read_play)                                                                                          \
    X(av_sdp_create)                                                                                         \
    X(av_seek_frame)                                                                                         \
    X(av_stream_get_side_data)                                                                               \
    X(av_stream_new_side_data)                                                                               \
    X(av_write_frame)                                                                                        \
    X(av_write_trailer)                                                                                      \
    X(avformat_alloc_context)                                                                                \
    X(avformat_alloc_output_context2)                                                                        \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_get_class)                                                                                    \
    X(avformat_new_stream)                                                                                   \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(avformat_write_header)                                                                                 \
    X(avio_alloc_context)                                                                                    \
    X(avio_close)                                                                                            \
    X(avio_closep)                                                                                           \
    X(avio_context_free)                                                                                     \
    X(avio_flush)                                                                                            \
    X(avio_open2)                                                                                            \
    X(avio_size)                                                                                             \
    X(avio_seek)

// Utility library, used by every other part: memory (av_malloc, av_mallocz, av_free), logging,
// dictionaries, options, frames and their side data, images and sample buffers, audio FIFOs,
// channel layouts, rational and time-stamp arithmetic, and parsing of times, sizes and rates.
// FrameHooks.cpp calls ff::av_log, ff::av_mallocz and ff::av_free, so these entries must be bound
// before any hook is added.
#define VELMORA_AVUTIL_FUNCTIONS(X)                                                                          \
    X(avutil_version)                                                                                        \
    X(av_audio_fifo_alloc)                                                                                   \
    X(av_audio_fifo_free)                                                                                    \
    X(av_audio_fifo_read)                                                                                    \
    X(av_audio_fifo_size)                                                                                    \
    X(av_audio_fifo_write)                                                                                   \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_describe)                                                                            \
    X(av_channel_layout_from_mask)                                                                           \
    X(av_channel_layout_uninit)                                                                              \
    X(av_compare_ts)                                                                                         \
    X(av_d2q)                                                                                                \
    X(av_display_rotation_get)                                                                               \
    X(av_display_rotation_set)                                                                               \
    X(av_dict_copy)                                                                                          \
    X(av_dict_free)                                                                                          \
    X(av_dict_get)                                                                                           \
    X(av_dict_set)                                                                                           \
    X(av_dict_set_int)                                                                                       \
    X(av_find_nearest_q_idx)                                                                                 \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_copy)                                                                                         \
    X(av_frame_copy_props)                                                                                   \
    X(av_frame_ref)                                                                                          \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_get_side_data)                                                                                \
    X(av_frame_make_writable)                                                                                \
    X(av_frame_new_side_data)                                                                                \
    X(av_frame_remove_side_data)                                                                             \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_gcd)                                                                                                \
    X(av_get_bytes_per_sample)                                                                               \
    X(av_get_packed_sample_fmt)                                                                              \
    X(av_get_media_type_string)                                                                              \
    X(av_get_picture_type_char)                                                                              \
    X(av_get_pix_fmt)                                                                                        \
    X(av_get_pix_fmt_name)                                                                                   \
    X(av_get_pix_fmt_string)                                                                                 \
    X(av_get_sample_fmt)                                                                                     \
    X(av_get_sample_fmt_name)                                                                                \
    X(av_get_sample_fmt_string)                                                                              \
    X(av_gettime)                                                                                            \
    X(av_gettime_relative)                                                                                   \
    X(av_image_alloc)                                                                                        \
    X(av_image_copy)                                                                                         \
    X(av_image_fill_black)                                                                                   \
    X(av_image_fill_arrays)                                                                                  \
    X(av_image_get_buffer_size)                                                                              \
    X(av_log)                                                                                                \
    X(av_log_default_callback)                                                                               \
    X(av_log_format_line2)                                                                                   \
    X(av_log_get_level)                                                                                      \
    X(av_log_set_callback)                                                                                   \
    X(av_log_set_level)                                                                                      \
    X(av_malloc)                                                                                             \
    X(av_mallocz)                                                                                            \
    X(av_opt_find)                                                                                           \
    X(av_opt_find2)                                                                                          \
    X(av_opt_get)                                                                                            \
    X(av_opt_get_int)                                                                                        \
    X(av_opt_set)                                                                                            \
    X(av_opt_set_from_string)                                                                                \
    X(av_opt_set_int)                                                                                        \
    X(av_parse_time)                                                                                         \
    X(av_parse_video_rate)                                                                                   \
    X(av_parse_video_size)                                                                                   \
    X(av_pix_fmt_desc_get)                                                                                   \
    X(av_pix_fmt_count_planes)                                                                               \
    X(av_realloc)                                                                                            \
    X(av_reduce)                                                                                             \
    X(av_rescale)                                                                                            \
    X(av_rescale_q)                                                                                          \
    X(av_rescale_rnd)                                                                                        \
    X(av_samples_get_buffer_size)                                                                            \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_samples_alloc_array_and_samples)                                                                    \
    X(av_samples_set_silence)                                                                                \
    X(av_strdup)                                                                                             \
    X(av_strerror)                                                                                           \
    X(av_strlcpy)

// Scaling library: creating, caching and freeing scaling contexts and converting pictures between
// sizes and pixel formats with sws_scale.
#define VELMORA_SWSCALE_FUNCTIONS(X)                                                                         \
    X(swscale_version)                                                                                       \
    X(sws_alloc_context)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_get_class)                                                                                         \
    X(sws_getCachedContext)                                                                                  \
    X(sws_getContext)                                                                                        \
    X(sws_init_context)                                                                                      \
    X(sws_scale)

// Resampling library: setting up a converter from channel layouts, sample formats and rates,
// converting audio, reading its delay and expected output size, and adjusting timing through
// silence injection and compensation.
#define VELMORA_SWRESAMPLE_FUNCTIONS(X)                                                                      \
    X(swresample_version)                                                                                    \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_delay)                                                                                         \
    X(swr_get_out_samples)                                                                                   \
    X(swr_inject_silence)                                                                                    \
    X(swr_init)                                                                                              \
    X(swr_set_compensation)

// The C library stands in for the support library: entries keep their "my_" names and are
// bound to the standard function of the same name without the prefix.
#define VELMORA_MYUTIL_FUNCTIONS(X)                                                                          \
    X(my_fclose, fclose)                                                                                     \
    X(my_fopen, fopen)                                                                                       \
    X(my_fprintf, fprintf)                                                                                   \
    X(my_fread, fread)                                                                                       \
    X(my_fseek, fseek)                                                                                       \
    X(my_ftell, ftell)                                                                                       \
    X(my_fwrite, fwrite)                                                                                     \
    X(my_snprintf, snprintf)                                                                                 \
    X(my_strtod, strtod)                                                                                     \
    X(my_strtok, strtok)                                                                                     \
    X(my_strtol, strtol)                                                                                     \
    X(my_vsprintf, vsprintf)

// SDL entries, typed from SDL's own declarations like the media library's: initialisation and
// shutdown, threads, mutexes and condition variables, timers, the audio device and mixing, and the
// event queue.
#define VELMORA_SDL_FUNCTIONS(X)                                                                             \
    X(SDL_GetVersion)                                                                                        \
    X(SDL_AddTimer)                                                                                          \
    X(SDL_CloseAudioDevice)                                                                                  \
    X(SDL_CondSignal)                                                                                        \
    X(SDL_CondWait)                                                                                          \
    X(SDL_CondWaitTimeout)                                                                                   \
    X(SDL_CreateCond)                                                                                        \
    X(SDL_CreateMutex)                                                                                       \
    X(SDL_CreateThread)                                                                                      \
    X(SDL_DestroyCond)                                                                                       \
    X(SDL_DestroyMutex)                                                                                      \
    X(SDL_GetError)                                                                                          \
    X(SDL_Init)                                                                                              \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_LockMutex)                                                                                         \
    X(SDL_MixAudioFormat)                                                                                    \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_PeepEvents)                                                                                        \
    X(SDL_PumpEvents)                                                                                        \
    X(SDL_PushEvent)                                                                                         \
    X(SDL_Quit)                                                                                              \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_RegisterEvents)                                                                                    \
    X(SDL_RemoveTimer)                                                                                       \
    X(SDL_UnlockMutex)                                                                                       \
    X(SDL_WaitThread)

namespace ff {

// One inline variable per name, so every translation unit that includes this header shares a
// single pointer per entry; the leading :: picks the global function instead of the ff entry of
// the same name, and the entry gets that function's exact pointer type.
#define VELMORA_DECLARE_ENTRY(name) inline decltype(&::name) name = nullptr;
// The entry takes its name from the first argument and its type from the second: X(my_fopen,
// fopen) declares ff::my_fopen with the type of &::fopen.
#define VELMORA_DECLARE_RENAMED_ENTRY(entry, symbol) inline decltype(&::symbol) entry = nullptr;
// Expands every list once; the helper macros are removed right afterwards, so only the lists stay
// defined for other code that includes this header.
VELMORA_AVCODEC_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_AVDEVICE_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_AVFILTER_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_AVFORMAT_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_AVUTIL_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_SWSCALE_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_SWRESAMPLE_FUNCTIONS(VELMORA_DECLARE_ENTRY)
VELMORA_MYUTIL_FUNCTIONS(VELMORA_DECLARE_RENAMED_ENTRY)
VELMORA_SDL_FUNCTIONS(VELMORA_DECLARE_ENTRY)
#undef VELMORA_DECLARE_ENTRY
#undef VELMORA_DECLARE_RENAMED_ENTRY

} // namespace ff
