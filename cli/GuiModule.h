// The command line's Qt module: the picture writer and the conversion preview window, with Qt's
// GUI libraries behind them. It is loaded on first use, so that a command that writes no picture
// and shows no window starts with QtCore alone.
#pragma once

#include "PreviewDisplay.h"
#include "Pictures/Bitmap.h"

#include <memory>
#include <string>

// Where the module is looked for: the program's folder plus the relative path of the installed
// layout (bin/ and lib/velmora/ under one prefix), which the build tree copies.
std::string GuiModulePath();

// Writes the bitmap as the name's extension asks (BMP for an unknown one); jpegQuality runs from
// 1 (smallest) to 100 (best). False with the reason in *error when the file cannot be written or
// the module cannot be loaded.
bool WritePicture(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error);

// The preview windows' display; null with the reason in whyNot when the environment names no
// display (checked before anything is loaded: Qt ends a process that cannot reach one) or the
// module cannot be loaded.
std::unique_ptr<TPreviewDisplay> OpenPreviewDisplay(std::string& whyNot);
