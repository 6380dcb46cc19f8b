// FormatReader: scanf-style reading of decimal integers from a stream of the file layer.
#pragma once
#include <cstdarg>

#include "archive/file_layer.h"

// Walks `format` over the stream: whitespace runs (space, line feed, carriage return), literals
// (a mismatch skips the rest of the literal and reading goes on), and conversions
// '%' ['*'] [width] [size mark] 'd' or 'D'. Returns the count of stored values, or -1 when the
// stream is at its end and nothing was stored. Other conversion letters end the reading.
int readFormattedStream(StreamHandle stream, const char* format, va_list destinations);
// The same with the destinations as arguments (tests, tools).
int readFormattedFrom(StreamHandle stream, const char* format, ...);
