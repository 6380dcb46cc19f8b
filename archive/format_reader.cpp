// FormatReader: the formatted reader the stage loader reads its maps with.
#include "archive/format_reader.h"

#include <cstdint>

namespace {

bool isWhitespace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r'; }
bool isFormatWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// The reader's byte source: one byte per read, a byte put back by a one-byte seek.
struct ByteSource {
    StreamHandle stream;
    bool ended = false;   // the end flag: a read delivered no byte

    bool next(uint8_t& byte) {
        const long long got = streamRead(&byte, 1, 1, stream);
        while (streamIdle(stream) == 0) {
        }
        if (got != 1) {
            ended = true;
            return false;
        }
        return true;
    }
    void putBack() { streamSeek(stream, -1, 1); }
    bool atEnd() const { return streamEof(stream) == -1; }
};

// Skips whitespace in the stream; false when the stream ends while skipping.
bool skipWhitespace(ByteSource& source) {
    uint8_t byte;
    for (;;) {
        if (!source.next(byte)) return false;
        if (!isWhitespace(byte)) {
            source.putBack();
            return true;
        }
    }
}

enum class Size { Int32, Int16, Int64 };

}  // namespace

int readFormattedStream(StreamHandle stream, const char* format, va_list destinations) {
    ByteSource source{stream};
    if (source.atEnd()) return -1;
    int count = 0;
    const char* f = format;
    for (;;) {
        if (*f == 0 || source.atEnd()) break;
        if (isFormatWhitespace(*f)) {
            while (isFormatWhitespace(*f)) ++f;
            if (!skipWhitespace(source)) break;
            continue;
        }
        if (*f == '%' && f[1] != '%') {
            ++f;
            bool store = true;
            if (*f == '*') {
                store = false;
                ++f;
            }
            long long width = -1;
            if (*f >= '0' && *f <= '9') {
                width = 0;
                while (*f >= '0' && *f <= '9') {
                    if (width < 1000000) width = width * 10 + (*f - '0');
                    ++f;
                }
                if (width == 0) break;
            }
            Size size = Size::Int32;
            if (*f == 'h' || *f == 'L') {
                size = Size::Int16;
                ++f;
            } else if (*f == 'l' || *f == 'H') {
                ++f;
            } else if (*f == 'I') {
                if (f[1] != '6') break;   // the end of the format or a mark we do not know
                if (f[2] != '4') break;
                size = Size::Int64;
                f += 3;
            }
            if (*f != 'd' && *f != 'D') break;   // the format ends inside the conversion, or it is not a %d
            ++f;

            if (!skipWhitespace(source)) break;
            uint8_t byte;
            if (!source.next(byte)) break;
            bool negative = false;
            if (byte == '-') {
                negative = true;
                if (width > 0 && --width == 0) break;
                if (!source.next(byte)) break;
            }
            uint64_t value = 0;
            int digits = 0;
            while ((width < 0 || width > 0) && digits < 127 && byte >= '0' && byte <= '9') {
                value = value * 10 + uint64_t(byte - '0');   // wraps in 64 bits
                ++digits;
                if (width > 0) --width;
                if (!source.next(byte)) break;
            }
            if (!source.ended) source.putBack();
            if (digits == 0) break;   // a failed conversion ends the reading
            if (negative) value = 0 - value;
            if (store) {
                if (size == Size::Int16) *va_arg(destinations, int16_t*) = int16_t(uint16_t(value));
                else if (size == Size::Int64) *va_arg(destinations, int64_t*) = int64_t(value);
                else *va_arg(destinations, int32_t*) = int32_t(uint32_t(value));
                ++count;
            }
            continue;
        }
        // A literal: up to the next whitespace or '%' ("%%" stands for one '%').
        const char* start = f;
        const char* end = f;
        if (*end == '%') end += 2;
        else
            while (*end && !isFormatWhitespace(*end) && *end != '%') ++end;
        f = end;
        for (const char* c = start; c < end; ++c) {
            if (*c == '%' && c + 1 < end && c[1] == '%') ++c;
            uint8_t byte;
            if (!source.next(byte)) break;       // the end: the next round finishes
            if (byte != uint8_t(*c)) break;      // the differing byte stays consumed
        }
    }
    if (source.atEnd() && count == 0) return -1;
    return count;
}

int readFormattedFrom(StreamHandle stream, const char* format, ...) {
    va_list destinations;
    va_start(destinations, format);
    const int result = readFormattedStream(stream, format, destinations);
    va_end(destinations);
    return result;
}
