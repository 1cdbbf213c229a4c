// The rows of the drop-down format list: four category headers, each followed by its formats when
// it is expanded, with the collapsed state kept in the settings file ("lstformat").
#pragma once

#include "IniFile.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// What a row of the list stands for.
struct TItemInfo {
    bool IsFormat = false;   // a format that can be chosen
    bool IsCategory = false; // a category header
    bool Collapsed = false;  // headers only
    int Code = 0;            // the format code, or the category number of a header
};

struct TFormatRow {
    std::string Caption;
    TItemInfo Info;
    // Set for a format whose encoders the installed libraries lack: the row is drawn greyed with
    // this text as its tooltip and cannot be chosen.
    std::string Unavailable;
};

// The captions by (category, position); an empty cell is no entry.
class TFormatTable {
  public:
    static constexpr int Size = 51;
    void Clear();
    // Fills the cells of the fixed formats for positions 0..lastPosition.
    void Fill(int lastPosition);
    const std::string& Caption(int category, int position) const;

  private:
    std::array<std::array<std::string, Size>, Size> FCells;
};

class TFormatListRows {
  public:
    static constexpr int CategoryCount = 4;
    static constexpr int RowHeight = 20;

    // Tells why a format cannot be chosen (empty: it can); not set means every format can.
    using TAvailability = std::function<std::string(int code)>;
    void SetAvailability(TAvailability availability) { FAvailability = std::move(availability); }

    // Rebuilds the rows: the headers in order, each collapsed or expanded as "lstformat" says
    // (collapsed when not stored).
    void Fill(const TIniFile& settings);

    const std::vector<TFormatRow>& Rows() const { return FRows; }
    int Count() const { return static_cast<int>(FRows.size()); }

    // Expands a collapsed header (its formats follow it in position order) or collapses an expanded
    // one (the format rows right after it go). False when the row is not a header.
    bool Toggle(int row);

    // The row whose caption equals the trimmed text, compared without case; -1 when none.
    int FindCaption(const std::string& text) const;

    // Writes every header's collapsed state to "lstformat".
    void SaveCollapsed(TIniFile& settings) const;

  private:
    void Expand(int row, int lastPosition);
    void Collapse(int row);
    TFormatRow FormatRow(int category, int position) const;

    TFormatTable FTable;
    std::vector<TFormatRow> FRows;
    TAvailability FAvailability;
};

// The main window's list height for a number of rows: one spare row, at most 397 pixels.
int FormatListHeight(int rowCount);
