/*
 * Writes one fixture file. An output context for the description's muxer gets one TStreamEncoder
 * per described stream. Then the file is opened, the header is written, and the stream whose next
 * input has the earliest time is encoded one step at a time until every stream is finished. Each
 * encoder is then drained and the trailer written. TOutput releases the context and any open file
 * on every exit, including when a check throws, and WriteMedia reports such errors again with the
 * path in front.
 */
#include "MediaWriter.h"

#include "Libraries/FFmpegFunctions.h"
#include "FixtureErrors.h"
#include "StreamEncoder.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <memory>
#include <vector>

namespace {

class TOutput {
  public:
    // An empty muxer name passes null, so the library picks the muxer from the URL's extension.
    TOutput(const std::string& url, const std::string& muxer) {
        Check(ff::avformat_alloc_output_context2(&FContext, nullptr, muxer.empty() ? nullptr : muxer.c_str(),
                                                 url.c_str()),
              "no muxer for this name");
        // no library version strings or random identifiers: every run writes the same bytes
        FContext->flags |= AVFMT_FLAG_BITEXACT;
    }
    ~TOutput() {
        if (FOpened) CloseMediaOutput(FContext);
        ff::avformat_free_context(FContext);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    AVFormatContext* Context() const { return FContext; }

    void Open(const std::string& url) {
        // muxers that write their own files (images) open them through the context's hooks
        if (FContext->oformat->flags & AVFMT_NOFILE) {
            InstallWideNameIO(FContext);
            return;
        }
        Check(OpenMediaOutput(FContext, url, AVIO_FLAG_WRITE, nullptr), "cannot create the file");
        FOpened = true;
    }

    void Close() {
        if (!FOpened) return;
        // The error is read before closing and checked after, so the file is closed and FOpened
        // cleared even when the check throws.
        const int error = FContext->pb ? FContext->pb->error : 0;
        CloseMediaOutput(FContext);
        FOpened = false;
        Check(error, "cannot write the file");
    }

  private:
    AVFormatContext* FContext = nullptr;
    bool FOpened = false;
};

// Streams count in different time bases, so av_compare_ts compares real times: video at 3 in 1/25
// (0.12 s) loses to audio at 4096 in 1/44100 (about 0.093 s). Finished encoders are skipped, ties
// go to the earlier stream, and null ends the writing loop.
TStreamEncoder* FurthestBehind(const std::vector<std::unique_ptr<TStreamEncoder>>& encoders) {
    TStreamEncoder* next = nullptr;
    for (const auto& encoder : encoders) {
        if (encoder->Finished()) continue;
        if (!next || ff::av_compare_ts(encoder->NextTime(), encoder->TimeBase(), next->NextTime(),
                                       next->TimeBase()) < 0)
            next = encoder.get();
    }
    return next;
}

void Write(const std::string& url, const TMediaDescription& media) {
    TOutput output(url, media.Muxer);
    AVFormatContext* oc = output.Context();
    if (!media.Title.empty()) ff::av_dict_set(&oc->metadata, "title", media.Title.c_str(), 0);
    for (const auto& [key, value] : media.Metadata)
        ff::av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
    std::vector<std::unique_ptr<TStreamEncoder>> encoders;
    for (const TStreamDescription& stream : media.Streams)
        encoders.push_back(std::make_unique<TStreamEncoder>(oc, stream, media.Seconds, media.StartSeconds));

    output.Open(url);
    Check(ff::avformat_write_header(oc, nullptr), "cannot write the header");
    while (TStreamEncoder* encoder = FurthestBehind(encoders))
        encoder->EncodeNext();
    // Draining starts only after every stream has sent all its input.
    for (const auto& encoder : encoders)
        encoder->Flush();
    Check(ff::av_write_trailer(oc), "cannot write the trailer");
    // Closing here, rather than in the destructor, lets a write error surface as an exception.
    output.Close();
}

} // namespace

void WriteMedia(const std::wstring& path, const TMediaDescription& media) {
    const std::string url = FileNameToURL(path);
    try {
        Write(url, media);
    } catch (const TFixtureError& error) {
        Fail(WideText::ToUtf8(path) + ": " + error.what());
    }
}
