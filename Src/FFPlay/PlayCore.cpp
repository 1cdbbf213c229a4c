/*
 * Runs the read side of playback. The read thread opens the input, picks and opens at most one
 * audio and one video stream, then reads packets into the two queues, carrying out seeks and pause
 * changes between reads and resting when the queues are full or the file has ended. Opening a
 * stream opens the audio device or starts the video decode thread; closing it aborts its queue,
 * stops its consumer and frees its decoder. The public functions are called from other threads:
 * they set the context's atomic flags, wake the read thread through ReadWakeLock and ReadWakeCond,
 * and read the clocks the audio callback and the display keep.
 */
#include "FFPlay/PlayContext.h"

#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/MainThread.h"
#include "Common/MediaTexts.h"
#include "Pictures/PictureRotation.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <SDL.h>

#include <chrono>
#include <cstring>

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Size counts payload plus node overhead, so the limits are in those units.
bool QueuesFull(const TPlayContext* ctx) {
    return ctx->AudioQueue.Size() > MaxAudioQueueSize || ctx->VideoQueue.Size() > MaxVideoQueueSize;
}

// Room for a few packets more: the read thread, woken for every packet taken, would read them
// one at a time.
bool QueuesHaveRoom(const TPlayContext* ctx) {
    // The 1/16 margin is 76800 bytes for audio and 1228800 for video, below the 81920 and 1310720
    // limits.
    return ctx->AudioQueue.Size() <= MaxAudioQueueSize - MaxAudioQueueSize / 16 &&
           ctx->VideoQueue.Size() <= MaxVideoQueueSize - MaxVideoQueueSize / 16;
}

// Waits for a wake, for room in the queues when forRoom, or ReadRestMs at most.
void RestReadThread(TPlayContext* ctx, bool forRoom) {
    // ReadWaitsForRoom is set under the lock, so PacketTaken wakes the thread only while it rests
    // for room. The predicate also catches room or a wake that came before the wait began, and
    // clearing ReadWakePending afterwards uses up the wake.
    std::unique_lock<std::mutex> lock(ctx->ReadWakeLock);
    ctx->ReadWaitsForRoom = forRoom;
    ctx->ReadWakeCond.wait_for(lock, std::chrono::milliseconds(ReadRestMs), [ctx, forRoom] {
        return ctx->ReadWakePending || (forRoom && QueuesHaveRoom(ctx));
    });
    ctx->ReadWaitsForRoom = false;
    ctx->ReadWakePending = false;
}

// FFmpeg polls this during blocking I/O; a nonzero result makes the call give up, so setting Abort
// frees a read stuck on the input.
int InterruptCallback(void* opaque) {
    return static_cast<TPlayContext*>(opaque)->Abort ? 1 : 0;
}

Uint32 RefreshTimer(Uint32, void* param) {
    PushPlayEvent(static_cast<TPlayContext*>(param), peRefresh);
    // Returning 0 makes the SDL timer fire once; each refresh has to be scheduled again.
    return 0;
}

void Log(TPlayContext* ctx, const std::string& text) {
    ctx->Events->PlayError(text);
}

void LogForFile(TPlayContext* ctx, const char* suffix) {
    Log(ctx, ctx->FileNameText + suffix);
}

bool OpenAudioDevice(TPlayContext* ctx, AVCodecContext* codec) {
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = DeviceSampleRate(codec->sample_rate);
    wanted.format = AUDIO_S16SYS;
    // AudioChannels must already be set to 1 or 2 by the caller.
    wanted.channels = static_cast<Uint8>(ctx->AudioChannels);
    wanted.silence = 0;
    wanted.samples = 1024;
    wanted.callback = AudioDeviceCallback;
    wanted.userdata = ctx;
    ctx->AudioDevice = ff::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (ctx->AudioDevice == 0) return false;
    ctx->AudioSampleRate = wanted.freq;
    // what the device took at one request is heard after the buffer it still plays
    ctx->DeviceLatency = obtained.freq > 0 ? static_cast<double>(obtained.samples) / obtained.freq : 0;
    return true;
}

void FreeCodec(AVCodecContext** codec) {
    // This is the same lock that guards avcodec_open2 and avformat_find_stream_info.
    std::lock_guard<std::mutex> lock(CodecLock);
    ff::avcodec_free_context(codec);
}

bool OpenStreamComponent(TPlayContext* ctx, int index) {
    AVStream* st = ctx->FormatContext->streams[index];
    const AVCodecParameters* par = st->codecpar;
    const bool audio = par->codec_type == AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = ff::avcodec_find_decoder(par->codec_id);
    AVCodecContext* codec = decoder ? ff::avcodec_alloc_context3(decoder) : nullptr;
    int result = -1;
    if (codec && ff::avcodec_parameters_to_context(codec, par) >= 0) {
        // Tells the decoder the stream's time base, so that packet time stamps are read in it.
        codec->pkt_timebase = st->time_base;
        codec->workaround_bugs = 1;
        codec->error_concealment = 3;
        std::lock_guard<std::mutex> lock(CodecLock);
        result = ff::avcodec_open2(codec, decoder, nullptr);
    }
    if (result < 0) {
        if (codec) FreeCodec(&codec);
        Log(ctx, "avcodec_open() failed.");
        return false;
    }
    if (audio) {
        // more than two channels are mixed down: the device gets mono or stereo
        const int channels = codec->ch_layout.nb_channels;
        // Example: a 6-channel stream gets 2 channels, and a mono one keeps 1.
        ctx->AudioChannels = channels == 1 || channels == 2 ? channels : 2;
        if (!OpenAudioDevice(ctx, codec)) {
            Log(ctx, "SDL_OpenAudio() failed: " + TrimmedSDLError());
            FreeCodec(&codec);
            return false;
        }
        ctx->SourceSampleFormat = AV_SAMPLE_FMT_S16;
        ctx->SourceSampleRate = ctx->AudioSampleRate;
    }
    // ChooseStreams set every stream to be discarded; only an opened stream is read again.
    st->discard = AVDISCARD_DEFAULT;
    if (audio) {
        ctx->AudioStreamIndex = index;
        ctx->AudioStream = st;
        ctx->AudioCodec = codec;
        // Example: a duration of 441000 in a 1/44100 time base becomes 10000000 µs.
        ctx->AudioDuration = st->duration != AV_NOPTS_VALUE
                                 ? ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q)
                                 : -1;
        ctx->BlockSize = 0;
        ctx->BlockIndex = 0;
        ctx->AudioBuffer.resize(AudioBufferSize);
        ctx->AudioPacket = ff::av_packet_alloc();
        ctx->AudioFrame = ff::av_frame_alloc();
        // the device starts once both streams are open: the callback asks whether a picture
        // leads the sound
    } else {
        ctx->VideoStreamIndex = index;
        ctx->VideoStream = st;
        ctx->VideoRotation = StreamRotation(st);
        ctx->VideoCodec = codec;
        {
            std::lock_guard<std::mutex> lock(ctx->TimingLock);
            // The frame timer and the pts time are reset under TimingLock before the decode thread
            // exists, so it starts from a fresh pace.
            ctx->Timer = TFrameTimer{};
            ctx->CurrentPtsTime = ff::av_gettime();
        }
        // The thread starts last, once the codec and stream fields it reads are set.
        ctx->VideoThread = std::thread(VideoDecodeThread, ctx);
    }
    return true;
}

void CloseStreamComponent(TPlayContext* ctx, bool audio) {
    AVStream* st = audio ? ctx->AudioStream : ctx->VideoStream;
    if (!st) return;
    if (audio) {
        // Aborting first wakes any Get blocked on this queue, so the callback can return while the
        // device is being closed.
        ctx->AudioQueue.Abort();
        ff::SDL_CloseAudioDevice(ctx->AudioDevice);
        ctx->AudioDevice = 0;
        ctx->AudioQueue.Flush();
        ff::swr_free(&ctx->Converter);
        ff::av_packet_free(&ctx->AudioPacket);
        ff::av_frame_free(&ctx->AudioFrame);
        FreeCodec(&ctx->AudioCodec);
        ctx->AudioStreamIndex = -1;
        ctx->AudioDuration = -1;
        ctx->AudioStream = nullptr;
    } else {
        // The abort wakes a decode thread blocked in Get, and the notify wakes one waiting on the
        // picture condition; the join must come before the scaler and codec it uses are freed.
        ctx->VideoQueue.Abort();
        {
            std::lock_guard<std::mutex> lock(ctx->PictureMutex);
            ctx->PictureCond.notify_all();
        }
        if (ctx->VideoThread.joinable()) ctx->VideoThread.join();
        ctx->VideoQueue.Flush();
        ff::sws_freeContext(ctx->Scaler);
        ctx->Scaler = nullptr;
        FreeCodec(&ctx->VideoCodec);
        ctx->VideoStreamIndex = -1;
        ctx->VideoStream = nullptr;
        ctx->VideoRotation = 0;
    }
    st->discard = AVDISCARD_ALL;
}

// Audio is closed first, then video, and the input last, after every consumer of its streams has
// stopped.
void CloseInput(TPlayContext* ctx) {
    CloseStreamComponent(ctx, true);
    CloseStreamComponent(ctx, false);
    CloseMediaInput(&ctx->FormatContext);
}

// Every stream of the other kinds keeps being discarded: only the first audio and the first video
// stream the counters allow are played.
void ChooseStreams(TPlayContext* ctx, int& audioIndex, int& videoIndex) {
    const TPlayOpenOptions& options = ctx->Options;
    AVFormatContext* fc = ctx->FormatContext;
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        fc->streams[i]->discard = AVDISCARD_ALL;
    // A counter picks a stream while it is still >= 0 and drops by one at each stream of its kind.
    // Example: WantedAudio 1 with three audio streams takes the first (1), then the second (0) in
    // its place, and not the third (-1). A negative start picks none.
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        switch (fc->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            if (ctx->WantedAudio >= 0 && !options.DisableAudio) audioIndex = static_cast<int>(i);
            --ctx->WantedAudio;
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (ctx->WantedVideo >= 0 && !options.DisableVideo) videoIndex = static_cast<int>(i);
            --ctx->WantedVideo;
            break;
        default:
            break;
        }
    }
}

bool OpenInput(TPlayContext* ctx) {
    TPlayEvents* events = ctx->Events;
    const TPlayOpenOptions& choices = ctx->Options;
    ctx->FormatContext = ff::avformat_alloc_context();
    if (!ctx->FormatContext) {
        events->OpenFailed(OpenErrorText(ctx->FileName, AVERROR(ENOMEM)));
        return false;
    }
    ctx->FormatContext->interrupt_callback.callback = InterruptCallback;
    ctx->FormatContext->interrupt_callback.opaque = ctx;
    AVDictionary* options = nullptr;
    // The frame size is passed to the demuxer only when both sides are given.
    if (choices.FrameWidth > 0 && choices.FrameHeight > 0) {
        const std::string size =
            std::to_string(choices.FrameWidth) + "x" + std::to_string(choices.FrameHeight);
        ff::av_dict_set(&options, "video_size", size.c_str(), 0);
    }
    const int result = OpenMediaInput(&ctx->FormatContext, FileNameToURL(ctx->FileName), nullptr, &options);
    // The dictionary is freed whatever the open did.
    ff::av_dict_free(&options);
    if (result < 0) {
        events->OpenFailed(OpenErrorText(ctx->FileName, result));
        return false;
    }
    int infoResult;
    {
        std::lock_guard<std::mutex> lock(CodecLock);
        infoResult = ff::avformat_find_stream_info(ctx->FormatContext, nullptr);
    }
    if (infoResult < 0) {
        events->OpenFailed(ctx->FileNameText + ": could not find codec parameters");
        return false;
    }
    // before the decoders start: the frame hook measures its time stamps from the start time
    ctx->StartTime = ctx->FormatContext->start_time != AV_NOPTS_VALUE ? ctx->FormatContext->start_time : 0;
    // -1 marks an unknown duration, which SeekTarget and NextPosition test for.
    ctx->Duration = ctx->FormatContext->duration != AV_NOPTS_VALUE ? ctx->FormatContext->duration : -1;
    const char* demuxer = ctx->FormatContext->iformat->name;
    // For an image sequence, ReadLoop does not log the end of reading.
    ctx->IsImageSequence = std::strcmp(demuxer, "image2") == 0;
    ctx->IsCapture = false;

    int audioIndex = -1;
    int videoIndex = -1;
    ChooseStreams(ctx, audioIndex, videoIndex);
    if (audioIndex >= 0) OpenStreamComponent(ctx, audioIndex);
    if (videoIndex >= 0) OpenStreamComponent(ctx, videoIndex);
    // The device is unpaused only after both streams are open.
    if (ctx->AudioDevice != 0) ff::SDL_PauseAudioDevice(ctx->AudioDevice, 0);
    // Without a video stream and with display allowed, the waveform is drawn instead of pictures.
    if (ctx->VideoStreamIndex < 0 && !choices.DisableDisplay) ctx->WaveformMode = true;
    // Opening fails only when neither stream opened; a failed stream alone leaves playback with
    // the other one.
    if (ctx->AudioStreamIndex < 0 && ctx->VideoStreamIndex < 0) {
        events->OpenFailed(ctx->FileNameText + ": could not open codecs, no stream to play.");
        return false;
    }
    return true;
}

void PutFlush(TPacketQueue& queue) {
    AVPacket* flush = ff::av_packet_alloc();
    if (!flush) return;
    MakeFlushPacket(flush);
    // The queue is emptied before the marker goes in, so the marker is the first thing the decoder
    // takes.
    queue.Flush();
    queue.Put(flush);
    ff::av_packet_free(&flush);
}

void DoSeek(TPlayContext* ctx) {
    AVFormatContext* fc = ctx->FormatContext;
    // The seek uses the video stream when there is one, else the audio stream. With index -1 the
    // target stays in µs. Example: 5000000 µs in a 1/90000 time base becomes 450000.
    const int index = ctx->VideoStreamIndex >= 0 ? ctx->VideoStreamIndex : ctx->AudioStreamIndex;
    int64_t target = ctx->SeekTarget;
    if (index >= 0) target = ff::av_rescale_q(target, AV_TIME_BASE_Q, fc->streams[index]->time_base);
    if (ff::av_seek_frame(fc, index, target, ctx->SeekFlags) < 0) {
        LogForFile(ctx, ": error while seeking");
    } else {
        // before the flushes: a picture of the old place still waiting is shown at once
        ++ctx->SeekGeneration;
        if (ctx->AudioStreamIndex >= 0) PutFlush(ctx->AudioQueue);
        if (ctx->VideoStreamIndex >= 0) PutFlush(ctx->VideoQueue);
        // While paused the new place's first picture is still shown: the decoder resting in the
        // pause decodes it, and a display resting with a picture of the old place in the slot
        // shows that one at once to make room for it.
        std::lock_guard<std::mutex> lock(ctx->PictureMutex);
        ctx->PictureCond.notify_all();
        WakeRestingRefresh(ctx);
    }
    // The end and error state is cleared even after a failed seek, so reading resumes either way.
    ctx->EndOfFile = false;
    ctx->ReadErrorLogged = false;
    // Cleared last, after the flushes, so TogglePause, which waits on this flag, sees the seek
    // finished.
    ctx->SeekRequest = false;
}

// Returns when abort is set or reading met an I/O error.
void ReadLoop(TPlayContext* ctx) {
    AVFormatContext* fc = ctx->FormatContext;
    AVPacket* packet = ff::av_packet_alloc();
    AVPacket* empty = ff::av_packet_alloc();
    if (!packet || !empty) {
        ff::av_packet_free(&packet);
        ff::av_packet_free(&empty);
        return;
    }
    while (!ctx->Abort) {
        // The input's own pause follows Paused only here, on the read thread.
        if (ctx->Paused != ctx->LastPaused) {
            ctx->LastPaused = ctx->Paused;
            if (ctx->LastPaused)
                ff::av_read_pause(fc);
            else
                ff::av_read_play(fc);
        }
        if (ctx->SeekRequest) DoSeek(ctx);
        // full queues make room as the decoders take packets; after the end only a seek or the
        // close gives the thread more to do
        if (QueuesFull(ctx)) {
            RestReadThread(ctx, true);
            continue;
        }
        if (ctx->EndOfFile) {
            RestReadThread(ctx, false);
            continue;
        }
        const int result = ff::av_read_frame(fc, packet);
        if (result < 0) {
            // The message is logged once until the next seek clears ReadErrorLogged.
            if (!ctx->IsImageSequence && !ctx->ReadErrorLogged) {
                LogForFile(ctx, ": error or end of file");
                ctx->ReadErrorLogged = true;
            }
            // Only the end of the file queues empty packets; any other error is retried after 100
            // ms unless it was an I/O error.
            if (result == AVERROR_EOF) {
                ctx->EndOfFile = true;
                // an empty packet makes each decoder give up what it still holds
                if (ctx->VideoStreamIndex >= 0) {
                    // The same empty packet is reused for both queues, with its stream index
                    // changed before each Put.
                    empty->stream_index = ctx->VideoStreamIndex;
                    ctx->VideoQueue.Put(empty);
                }
                if (ctx->AudioStreamIndex >= 0) {
                    empty->stream_index = ctx->AudioStreamIndex;
                    ctx->AudioQueue.Put(empty);
                }
            }
            // An I/O error on the byte stream ends the loop.
            if (fc->pb && fc->pb->error) break;
            if (!ctx->EndOfFile) SleepMs(100);
            continue;
        }
        if (packet->stream_index == ctx->AudioStreamIndex)
            ctx->AudioQueue.Put(packet);
        else if (packet->stream_index == ctx->VideoStreamIndex)
            ctx->VideoQueue.Put(packet);
        // A packet of any stream that is not played is dropped here, and a queued one has already
        // been referenced by Put.
        ff::av_packet_unref(packet);
    }
    ff::av_packet_free(&packet);
    ff::av_packet_free(&empty);
}

int ReadThreadBody(void* data) {
    auto* ctx = static_cast<TPlayContext*>(data);
    if (!OpenInput(ctx)) {
        // -1 is set before the cleanup and -2 after it, with the quit event pushed in between.
        ctx->OpenState = -1;
        CloseInput(ctx);
        PushPlayEvent(ctx, peQuit);
        ctx->OpenState = -2;
        return 0;
    }
    ctx->OpenState = 1;
    ReadLoop(ctx);
    // after an I/O error playback runs dry; the context ends only when asked to
    while (!ctx->Abort)
        SleepMs(100);
    // The input is closed only after Abort, on this thread.
    CloseInput(ctx);
    return 0;
}

} // namespace

std::string TrimmedSDLError() {
    std::string text = ff::SDL_GetError();
    const size_t first = text.find_first_not_of(" \t\r\n");
    // An error text made only of blanks gives an empty string.
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void ScheduleRefresh(TPlayContext* ctx, int ms) {
    // TimerInterval turns 0 ms into 1 ms.
    ff::SDL_AddTimer(static_cast<Uint32>(TimerInterval(ms)), RefreshTimer, ctx);
}

TPlayContext* StartPlayContext(TPlayEvents* events, const TPlaySettings* settings,
                               const TPlayOpenOptions& options, const std::wstring& fileName) {
    auto* ctx = new TPlayContext;
    ctx->Events = events;
    ctx->Settings = settings;
    ctx->Options = options;
    ctx->FileName = fileName;
    ctx->FileNameText = WideText::ToUtf8(fileName);
    ctx->SyncSource = 0;
    // The first refresh is scheduled 40 ms ahead, before the read thread starts.
    ScheduleRefresh(ctx, 40);
    ctx->ReadThread = ff::SDL_CreateThread(ReadThreadBody, "read", ctx);
    if (!ctx->ReadThread) {
        delete ctx;
        return nullptr;
    }
    return ctx;
}

void EndPlayContext(TPlayContext* ctx) {
    // Abort is set before the wake, so the interrupt callback stops any blocking read and the rest
    // ends at once.
    ctx->Abort = true;
    WakeReadThread(ctx);
    ff::SDL_WaitThread(ctx->ReadThread, nullptr);
    ctx->ReadThread = nullptr;
}

void FreePlayContext(TPlayContext* ctx) {
    // A failed open leaves the read thread finishing by itself, so it is waited for before the
    // context is deleted.
    if (ctx->ReadThread) ff::SDL_WaitThread(ctx->ReadThread, nullptr);
    delete ctx;
}

void TogglePause(TPlayContext* ctx) {
    // a seek carried out across the flip would mix old and new pictures into the pause
    while (ctx->SeekRequest && !ctx->Abort) {
        // On the main thread, synchronize requests keep being handled while it waits.
        if (MainThread::IsMainThread()) MainThread::CheckSynchronize();
        SleepMs(10);
    }
    {
        std::lock_guard<std::mutex> lock(ctx->TimingLock);
        // On resume, the frame timer moves forward by the time spent paused. Example: a 3 s pause
        // adds 3.0, so pictures keep their spacing instead of hurrying. CurrentPtsTime is moved to
        // now so the video clock goes on from CurrentPts.
        if (ctx->Paused) {
            const int64_t now = ff::av_gettime();
            ctx->Timer.FrameTimer += (now - ctx->CurrentPtsTime) / 1000000.0;
            ctx->CurrentPtsTime = now;
        }
        ctx->Paused = !ctx->Paused;
    }
    // the read thread pauses and resumes the input (a network stream's)
    WakeReadThread(ctx);
    // the video thread waits out a pause on the picture condition
    std::lock_guard<std::mutex> lock(ctx->PictureMutex);
    ctx->PictureCond.notify_all();
    WakeRestingRefresh(ctx);
}

void PacketTaken(TPlayContext* ctx) {
    {
        std::lock_guard<std::mutex> lock(ctx->ReadWakeLock);
        // Only a read thread resting for room is woken, and only once there is room; clearing
        // ReadWaitsForRoom stops later packets from notifying again.
        if (!ctx->ReadWaitsForRoom || !QueuesHaveRoom(ctx)) return;
        ctx->ReadWaitsForRoom = false;
        ctx->ReadWakePending = true;
    }
    ctx->ReadWakeCond.notify_one();
}

void WakeReadThread(TPlayContext* ctx) {
    {
        std::lock_guard<std::mutex> lock(ctx->ReadWakeLock);
        ctx->ReadWakePending = true;
    }
    ctx->ReadWakeCond.notify_one();
}

bool RequestSeek(TPlayContext* ctx, int64_t target) {
    // A request made while one is pending is dropped, not queued.
    if (ctx->SeekRequest) return false;
    ctx->SeekTarget = target;
    ctx->SeekFlags = 0;
    ctx->SeekRequest = true;
    WakeReadThread(ctx);
    return true;
}

THeardClock HeardClockNow(TPlayContext* ctx) {
    std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
    return ctx->Heard;
}

double AudioClockNow(TPlayContext* ctx) {
    // The clock the callback last left is carried forward to the present wall-clock time.
    return HeardPosition(HeardClockNow(ctx), ff::av_gettime());
}

int PendingAudioBytes(TPlayContext* ctx) {
    std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
    return ctx->BlockSize - ctx->BlockIndex;
}

double VideoClockNow(TPlayContext* ctx) {
    std::lock_guard<std::mutex> lock(ctx->TimingLock);
    return VideoClockAt(ctx->CurrentPts, ctx->CurrentPtsTime, ff::av_gettime(), ctx->Paused);
}

double MasterClock(TPlayContext* ctx) {
    // With an audio stream the sound heard leads; otherwise the picture clock leads.
    return ctx->AudioStream ? AudioClockNow(ctx) : VideoClockNow(ctx);
}
