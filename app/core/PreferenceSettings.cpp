/*
 * Reads and writes the preferences in section "settings" of the ini file. ReadSnapshotSettings
 * gives the snapshot keys as stored. ReadPreferences builds on it, forces at least one size and
 * one format on, and adds the priority and simultaneous count through StoredPriority and
 * StoredSimultaneous. WritePreferences stores every field back, and ProcessorThreads gives the
 * bound that StoredSimultaneous is called with.
 */
#include "PreferenceSettings.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr const char* Section = "settings";

} // namespace

TSnapshotSettings ReadSnapshotSettings(const TIniFile& settings, const std::string& defaultFolder) {
    TSnapshotSettings s;
    s.Folder = settings.ReadString(Section, "SnapOutPutDir", defaultFolder);
    s.FullSize = settings.ReadInteger(Section, "snapFullSize", 1) == 1;
    s.SmallSize = settings.ReadInteger(Section, "snapSmallSize", 1) == 1;
    s.Bmp = settings.ReadInteger(Section, "snapBmp", 1) == 1;
    s.Jpg = settings.ReadInteger(Section, "snapJpg", 1) == 1;
    // A stored 0 reads as 1 and a stored 250 as 100; 30 is the value ReadInteger is given for a
    // missing key.
    s.JpgQuality = std::clamp(settings.ReadInteger(Section, "jpgCmp", 30), 1, 100);
    return s;
}

TPreferences ReadPreferences(const TIniFile& settings, const std::string& defaultFolder, int cores) {
    // Only "1" ticks a box: the window shows what Ok would write back.
    const TSnapshotSettings snap = ReadSnapshotSettings(settings, defaultFolder);
    TPreferences p{.SnapFolder = snap.Folder,
                   .FullSize = snap.FullSize,
                   .SmallSize = snap.SmallSize,
                   .Bmp = snap.Bmp,
                   .Jpg = snap.Jpg,
                   .JpgQuality = snap.JpgQuality};
    // A file that asks for no size or no format at all gets the default one, as the window never
    // lets both go.
    if (!p.FullSize && !p.SmallSize) p.FullSize = true;
    if (!p.Bmp && !p.Jpg) p.Bmp = true;
    p.Priority = StoredPriority(settings);
    p.Simultaneous = StoredSimultaneous(settings, cores);
    return p;
}

TPreferences DefaultPreferences(const std::string& defaultFolder) {
    // Fields not named keep the struct defaults: FullSize and Bmp true, Priority 1, Simultaneous
    // 1.
    return {.SnapFolder = defaultFolder, .SmallSize = false, .Jpg = false, .JpgQuality = 20};
}

bool WritePreferences(TIniFile& settings, const TPreferences& p, const std::string& defaultFolder) {
    // Each write still runs after an earlier one failed, because the call comes before `&&
    // written`; the result is false if any write returned false.
    bool written =
        settings.WriteString(Section, "snapOutPutDir", p.SnapFolder.empty() ? defaultFolder : p.SnapFolder);
    written = settings.WriteInteger(Section, "snapFullSize", p.FullSize ? 1 : 0) && written;
    written = settings.WriteInteger(Section, "snapSmallSize", p.SmallSize ? 1 : 0) && written;
    written = settings.WriteInteger(Section, "snapBmp", p.Bmp ? 1 : 0) && written;
    written = settings.WriteInteger(Section, "snapJpg", p.Jpg ? 1 : 0) && written;
    if (p.JpgQuality > 0) written = settings.WriteInteger(Section, "jpgCmp", p.JpgQuality) && written;
    written = settings.WriteInteger(Section, "priority", p.Priority) && written;
    return settings.WriteInteger(Section, SimultaneousKey, p.Simultaneous) && written;
}

int StoredPriority(const TIniFile& settings) {
    const int priority = settings.ReadInteger(Section, "Priority", 1);
    return priority >= 0 && priority <= 3 ? priority : 1;
}

int StoredSimultaneous(const TIniFile& settings, int cores) {
    // With cores 8, a stored 12 reads 8 and a stored 0 reads 1; with cores 0 the bound is still 1.
    return std::clamp(settings.ReadInteger(Section, SimultaneousKey, 1), 1, std::max(cores, 1));
}

int ProcessorThreads() {
    // idealThreadCount may report 0 or -1 when the count is unknown, so at least 1 is returned.
    return std::max(QThread::idealThreadCount(), 1);
}
