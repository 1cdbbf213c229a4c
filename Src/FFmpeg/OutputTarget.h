// Where an output file's bytes go while it is written. A file on disk is written under a hidden
// temporary name in its own folder (".clip.mp4.part") and takes its final name only once its
// trailer is written, so a failed or killed run never leaves a half file where the user looks;
// pipes, devices, other protocols and image sequences are written under their own names. No
// output may be a file of the task's inputs: names are compared by device and inode.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file a name on disk leads to; none when nothing is there.
std::optional<TFileIdentity> FileIdentityOf(const std::string& diskName);

// The name on disk (the system's bytes) of a file the format library opens by URL: a wide-name
// URL's UTF-8 name, a "file:" URL without its prefix, anything else as it is.
std::string DiskNameOf(const std::string& url);

// Whether an output URL is a file on disk that can be written under a temporary name: a plain or
// wide name (not "-", not another protocol) that names nothing yet or a regular file.
bool WritesThroughTemporaryName(const std::string& url);

// The URL of the temporary file beside an output: the same folder, "." before the name and
// ".part" after it, in the same URL form.
std::string TemporaryURL(const std::string& url);

// Makes a muxer that opens its own URL again (moving the index to the front after the trailer)
// read and write the temporary file instead; call after the byte stream is open.
void RedirectOwnURLToTemporary(AVFormatContext* context);

// A text for an output that could not be finished: "Could not finish 'NAME': REASON".
std::string UnfinishedOutputText(const std::string& displayName, int code);

// The temporary files being written in this process, so that a hard stop can remove them.
// Register and unregister from any thread; RemoveTemporaryOutputs is async-signal-safe.
void RegisterTemporaryOutput(const std::string& diskName);
void UnregisterTemporaryOutput(const std::string& diskName);
void RemoveTemporaryOutputs();

// One output file of an engine: its names and how far it got.
struct TOutputTarget {
    AVFormatContext* Context = nullptr;
    std::string DisplayName;   // UTF-8, the final name as given; every message uses it
    std::string FinalName;     // on disk
    std::string TemporaryName; // on disk; empty when the file is written under its final name
    // What the final name held when the output was opened: the caller accepted replacing that
    // file, not one that appears while the conversion runs.
    std::optional<TFileIdentity> Existing;
    bool ReplaceAnything = false; // -y: whatever the final name holds at the end is replaced
    int64_t Packets = 0;          // packets the muxer accepted
    bool Complete = false;        // the trailer is written
};
