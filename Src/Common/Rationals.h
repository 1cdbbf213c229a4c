// Rational numbers of the media libraries: comparison and conversion from and to floating point,
// and an integer clamp.
#pragma once

#include "Libraries/MediaHeaders.h"

int CompareRational(AVRational a, AVRational b);
double RationalToDouble(AVRational r);
AVRational DoubleToRational(double value, int max);

int Clip(int value, int min, int max);
