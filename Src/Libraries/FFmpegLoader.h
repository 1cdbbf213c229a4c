// Run-time binding of the media libraries: which libraries exist, their file names, their load
// state, and the process-wide loader FFLoader that loads a set of them and binds every function
// of the function table (FFmpegFunctions.h) by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// In load order; the value is the bit number in a library set.
enum TLibraryType {
    LibAVCodec,
    LibAVDevice,
    LibAVFilter,
    LibAVFormat,
    LibAVUtil,
    LibSwScale,
    LibMyUtil,
    LibSDL,
    LibSwResample,
};
inline constexpr int LibraryTypeCount = LibSwResample + 1;

class TLibrarySet {
  public:
    constexpr TLibrarySet() = default;
    constexpr TLibrarySet(std::initializer_list<TLibraryType> libs) {
        for (TLibraryType lib : libs)
            Bits |= 1u << lib;
    }
    constexpr bool Contains(TLibraryType lib) const { return (Bits >> lib) & 1u; }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool operator==(const TLibrarySet&) const = default;

  private:
    uint32_t Bits = 0;
};

inline constexpr TLibrarySet ConverterLibraries{LibAVCodec, LibAVFilter, LibAVFormat,  LibAVUtil,
                                                LibSwScale, LibMyUtil,   LibSwResample};
// What the probe and its frame access call: no filters, so that a command that only looks at a
// file does not load the filter library and the many libraries behind it.
inline constexpr TLibrarySet ProbeLibraries{LibAVCodec, LibAVFormat, LibAVUtil, LibSwScale, LibSwResample};
inline constexpr TLibrarySet PlayerLibraries{LibAVCodec, LibAVFormat, LibAVUtil,
                                             LibSwScale, LibSDL,      LibSwResample};

using TPathFileName = std::wstring;

// Constant description of one library.
struct TLibraryItem {
    TLibraryType LibType;
    const wchar_t* BaseName;
    int Version; // negative: no version suffix
    void (*BindProc)(const std::string& libFileName, void* handle);
    void (*UnbindProc)();
};

// Run-time state of one library.
struct TLibraryStatus {
    TLibraryType LibType;
    TPathFileName FileName; // empty: use the built name; otherwise the complete file name
    void* Handle = nullptr;
    bool Bound = false;
    // The library sets whose LoadLibs holds this library: it is released only when none is left,
    // so a failed load of one set never pulls a library from under another set's user.
    std::vector<TLibrarySet> Holders;
    // Libraries of the same folder loaded ahead of this one so that it links against them.
    std::vector<void*> SiblingHandles;
};

class TFFmpegLoader {
  public:
    TFFmpegLoader();
    TFFmpegLoader(const TFFmpegLoader&) = delete;
    TFFmpegLoader& operator=(const TFFmpegLoader&) = delete;

    const std::string& LastErrMsg() const { return FLastErrMsg; }
    const TPathFileName& LibraryPath() const { return FLibraryPath; }
    void SetLibraryPath(const TPathFileName& folder) { FLibraryPath = folder; }
    // Overrides the built file name of one library; a name with a folder part is used as it is.
    void SetLibraryFile(TLibraryType lib, const TPathFileName& fileName);

    bool LoadLibs(TLibrarySet libs);
    bool Loaded(TLibrarySet libs) const;
    bool IsLoaded(TLibraryType lib) const;
    void UnloadLibs(TLibrarySet libs);
    TPathFileName LibraryFileName(TLibraryType lib) const;

  private:
    bool LoadLib(TLibraryType lib);
    void UnloadLib(TLibraryType lib);
    void* LoadLibraryFrom(TLibraryStatus& status, const TPathFileName& folder, const TPathFileName& file,
                          std::string& errorText);

    std::string FLastErrMsg;
    TPathFileName FLibraryPath;
    TLibraryStatus FStatus[LibraryTypeCount];
};

// The process-wide loader.
extern TFFmpegLoader FFLoader;

// Held around every codec open and close and every stream-information read, by every engine,
// probe and player, so that no two of these run at once.
extern std::mutex CodecLock;

// Checks a library's run-time version against the major version its headers declare; returns an
// empty text when they match, otherwise the reason. Exposed for the loader's tests.
std::string CheckLibraryVersion(TLibraryType lib, unsigned runtimeVersion);
