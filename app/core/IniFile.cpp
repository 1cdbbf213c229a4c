/*
 * Implements TIniFile as a line editor. Each call loads the whole file into a TIniText, which
 * keeps every line's exact text beside its parsed kind, name and value. The call then looks a key
 * up, or changes only the lines concerned and writes the text back. Reads treat an unreadable file
 * as empty. Writes go through Modify, which leaves alone a file it could not read and saves
 * through QSaveFile, so the old file is only ever replaced by a complete new one.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace {

enum class TLineKind { Other, Section, Key };

// One line of the file: its exact text (kept for every line a call does not change) and what it
// means.
struct TLine {
    // The raw line without its "\n", still holding any "\r" and byte-order mark, so unchanged
    // lines are written back byte for byte.
    std::string Text;
    TLineKind Kind = TLineKind::Other;
    // Trimmed section name for a header, trimmed key name for an entry; empty for other lines.
    std::string Name;
    std::string Value;
};

constexpr const char* Blanks = " \t";
constexpr const char* Utf8Bom = "\xEF\xBB\xBF";

// An all-blank text gives an empty string; otherwise only spaces and tabs at both ends go, inner
// blanks stay.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// ASCII-only folding, independent of the locale, so names differ only in A–Z versus a–z case.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The text is taken by value so it can be moved into the line once the parse copy is made.
TLine Classify(std::string text) {
    TLine line;
    std::string body = text;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    // A UTF-8 byte-order mark is skipped so that a first line carrying one still parses as a
    // header or entry.
    if (body.starts_with(Utf8Bom)) body.erase(0, 3);
    line.Text = std::move(text);
    body = Trim(body);
    // Comment and blank lines stay of kind Other and are never matched by any lookup.
    if (body.empty() || body[0] == ';' || body[0] == '#') return line;
    if (body[0] == '[') {
        const size_t close = body.find(']');
        // "[name" without a closing bracket is kept as an unparsed line, not a header; text after
        // "]" is ignored.
        if (close == std::string::npos) return line;
        line.Kind = TLineKind::Section;
        line.Name = Trim(body.substr(1, close - 1));
        return line;
    }
    const size_t equals = body.find('=');
    // A line without "=" is kept untouched as Other. So is one like "=5" with an empty name.
    if (equals == std::string::npos) return line;
    line.Name = Trim(body.substr(0, equals));
    if (line.Name.empty()) return line;
    line.Kind = TLineKind::Key;
    // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c"; blanks around the
    // value are dropped.
    line.Value = Trim(body.substr(equals + 1));
    return line;
}

// The file as lines. Sections that appear more than once read as one: the first entry of a key
// wins, and erasing removes every copy.
class TIniText {
  public:
    // Splits at "\n"; a final newline adds no empty line, because the loop stops once the content
    // is used up.
    explicit TIniText(std::string_view content) {
        while (!content.empty()) {
            const size_t end = std::min(content.find('\n'), content.size());
            FLines.push_back(Classify(std::string(content.substr(0, end))));
            content.remove_prefix(std::min(end + 1, content.size()));
        }
        // new lines end like the file's first line
        FCarriageReturn = !FLines.empty() && FLines.front().Text.ends_with('\r');
    }

    // Every line gets a "\n", so a file that lacked a final newline gains one on the first write;
    // "\r" comes from each line's own text.
    std::string Content() const {
        std::string content;
        for (const TLine& line : FLines)
            content += line.Text + "\n";
        return content;
    }

    // Index of each line in the named section (its header excluded), in file order.
    std::vector<size_t> SectionLines(const std::string& section) const {
        // Lines before the first header belong to no section. A later header of the same name
        // switches inside on again, which makes duplicate sections read as one.
        std::vector<size_t> lines;
        bool inside = false;
        for (size_t i = 0; i < FLines.size(); ++i) {
            if (FLines[i].Kind == TLineKind::Section)
                inside = SameName(FLines[i].Name, section);
            else if (inside)
                lines.push_back(i);
        }
        return lines;
    }

    // The first match in file order wins, so a key repeated in a later copy of the section is
    // shadowed.
    std::optional<size_t> KeyLine(const std::string& section, const std::string& key) const {
        for (size_t i : SectionLines(section))
            if (FLines[i].Kind == TLineKind::Key && SameName(FLines[i].Name, key)) return i;
        return std::nullopt;
    }

    const TLine* FindKey(const std::string& section, const std::string& key) const {
        const std::optional<size_t> line = KeyLine(section, key);
        return line ? &FLines[*line] : nullptr;
    }

    // Each name appears once, in the spelling of its first occurrence; later case variants are
    // skipped.
    std::vector<std::string> KeyNames(const std::string& section) const {
        std::vector<std::string> names;
        for (size_t i : SectionLines(section)) {
            if (FLines[i].Kind != TLineKind::Key) continue;
            bool known = false;
            for (const std::string& name : names)
                known = known || SameName(name, FLines[i].Name);
            if (!known) names.push_back(FLines[i].Name);
        }
        return names;
    }

    void Write(const std::string& section, const std::string& key, const std::string& value) {
        if (const std::optional<size_t> existing = KeyLine(section, key)) {
            // the file's own spelling of the name stays, so a write in another case changes no name
            TLine& line = FLines[*existing];
            // The line is rebuilt from the trimmed name. Its old spacing around "=" is lost, but
            // the name's spelling stays, and the "\r" follows the file's first line.
            line = Classify(line.Name + "=" + value + LineEnd());
            return;
        }
        const TLine entry = Classify(key + "=" + value + LineEnd());
        std::optional<size_t> header;
        for (size_t i = 0; i < FLines.size() && !header; ++i)
            if (FLines[i].Kind == TLineKind::Section && SameName(FLines[i].Name, section)) header = i;
        // No header of that name anywhere: a new header and the entry are appended at the end of
        // the file.
        if (!header) {
            FLines.push_back(Classify("[" + section + "]" + LineEnd()));
            FLines.push_back(entry);
            return;
        }
        // after the section's last entry, so that blank lines and the comments of the next
        // section stay where they are
        size_t insertAt = *header + 1;
        // Only the first header of the name is used. Example: "[a]", "x=1", "", "[b]" with a new
        // key y puts "y=..." after "x=1", before the blank line; a section without keys gets it
        // right after its header.
        for (size_t i = *header + 1; i < FLines.size() && FLines[i].Kind != TLineKind::Section; ++i)
            if (FLines[i].Kind == TLineKind::Key) insertAt = i + 1;
        FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }

    bool EraseSection(const std::string& section) {
        return RemoveIf(
            [&](const TLine& line, bool inside) {
                // Drops each matching header and all lines up to the next header, including
                // comments and blank lines that sit inside it.
                return inside || (line.Kind == TLineKind::Section && SameName(line.Name, section));
            },
            section);
    }

    bool DeleteKey(const std::string& section, const std::string& key) {
        return RemoveIf(
            [&](const TLine& line, bool inside) {
                // Only entry lines inside the section are dropped, so comments and other lines
                // between them stay.
                return inside && line.Kind == TLineKind::Key && SameName(line.Name, key);
            },
            section);
    }

  private:
    // Removes the lines for which drop(line, line lies in the section) holds; true when any went.
    template <class Predicate> bool RemoveIf(Predicate drop, const std::string& section) {
        // Rebuilds the line list rather than erasing in place, moving each kept line once.
        std::vector<TLine> kept;
        bool inside = false;
        for (TLine& line : FLines) {
            const bool header = line.Kind == TLineKind::Section;
            if (header) inside = SameName(line.Name, section);
            // The header itself is passed as not inside, so only the EraseSection predicate, which
            // tests the header explicitly, removes headers.
            if (!drop(line, inside && !header)) kept.push_back(std::move(line));
        }
        // Nothing is removed exactly when the count is unchanged; Modify then skips the save.
        const bool removed = kept.size() != FLines.size();
        FLines = std::move(kept);
        return removed;
    }

    const char* LineEnd() const { return FCarriageReturn ? "\r" : ""; }

    std::vector<TLine> FLines;
    bool FCarriageReturn = false;
};

QString QtName(const std::wstring& fileName) {
    return QString::fromStdWString(fileName);
}

// The file's content; nullopt when it exists but cannot be read (a write must not replace it
// then). A missing file reads as empty.
std::optional<std::string> Load(const std::wstring& fileName) {
    QFile file(QtName(fileName));
    // Missing reads as empty so that the first write creates the file from an empty text.
    if (!file.exists()) return std::string();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return data.toStdString();
}

TIniText LoadForReading(const std::wstring& fileName) {
    // For reads, an unreadable file behaves like a missing one and every lookup gives the caller's
    // default.
    return TIniText(Load(fileName).value_or(std::string()));
}

bool Save(const std::wstring& fileName, const TIniText& text) {
    // QSaveFile writes a temporary file beside the target and renames it only on commit, so a
    // failed save leaves the old file in place.
    QSaveFile file(QtName(fileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string content = text.Content();
    if (file.write(content.data(), static_cast<qint64>(content.size())) !=
        static_cast<qint64>(content.size())) {
        // A short write is discarded before commit, so the partial temporary file never replaces
        // the settings.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// "]" would end the header early and a line break would split the line, so either would not read
// back as the same section.
bool StorableSection(const std::string& section) {
    return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string::npos;
}

// An "=" would move the split point, and a leading ";", "#" or "[" would make the line read as a
// comment or header.
bool StorableKey(const std::string& key) {
    return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string::npos && key[0] != ';' &&
           key[0] != '#' && key[0] != '[';
}

// The edit returns whether it changed anything. Unreadable gives false; no change gives true
// without saving; otherwise the result is whether the save succeeded.
template <class Edit> bool Modify(const std::wstring& fileName, Edit edit) {
    const std::optional<std::string> content = Load(fileName);
    if (!content) return false;
    TIniText text(*content);
    if (!edit(text)) return true;
    return Save(fileName, text);
}

} // namespace

TIniFile::TIniFile(std::wstring fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const TIniText text = LoadForReading(FFileName);
    // Section and key are trimmed to match how Classify stored the names.
    const TLine* line = text.FindKey(Trim(section), Trim(key));
    return line ? line->Value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    const TIniText text = LoadForReading(FFileName);
    const TLine* line = text.FindKey(Trim(section), Trim(key));
    if (!line) return defaultValue;
    std::string_view digits = line->Value;
    // from_chars takes no leading "+", so one is stripped here; "+-5" is refused so a sign is
    // never doubled. "+42" gives 42.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return defaultValue;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An empty value, trailing text ("42abc"), or a number outside int gives the default rather
    // than a partial value.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // The default is passed as 1 or 0, so an unparsable value yields the caller's default; "2" or
    // "-1" read true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    // Names are checked after trimming. The value keeps any blanks at its ends, although a later
    // read gives it back trimmed.
    if (!StorableSection(sectionName) || !StorableKey(keyName) || HasLineBreak(value)) return false;
    return Modify(FFileName, [&](TIniText& text) {
        text.Write(sectionName, keyName, value);
        return true;
    });
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
    // Built on the key names, so a section with only a header or comments counts as absent.
    return !ReadSection(section).empty();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return LoadForReading(FFileName).FindKey(Trim(section), Trim(key)) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    return LoadForReading(FFileName).KeyNames(Trim(section));
}

bool TIniFile::EraseSection(const std::string& section) {
    const std::string name = Trim(section);
    // Every header of the name goes, and so does each line under it.
    return Modify(FFileName, [&](TIniText& text) { return text.EraseSection(name); });
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    return Modify(FFileName, [&](TIniText& text) { return text.DeleteKey(sectionName, keyName); });
}
