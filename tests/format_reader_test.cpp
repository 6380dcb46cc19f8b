// The formatted reader: whitespace, literals that mismatch without ending the reading, %d forms.
#include "archive/format_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the formatted reader over small temporary files and checks the returned count, the values
// stored and how much of the input was consumed. TempText owns a file on disk, a stream is opened
// on it, readFormattedFrom works through the format, and rest then drains what is left. Separate
// tests cover the size marks, repeated reads at the end of a stream, and the integer handles of
// openTextFile, which go through readFormatted.
struct TempText {
    fs::path path;
    explicit TempText(const std::string& content) {
        path = fs::temp_directory_path() /
               ("pebblor-format-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".txt");
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempText() { fs::remove(path); }
    // Shared by all instances, so that files made by one process get different names.
    static inline int counter = 0;
};

// Moves the stream to its end, so it has to come after the formatted read whose leftovers it
// shows.
std::string rest(StreamHandle stream) {
    std::string out;
    char c;
    while (streamRead(&c, 1, 1, stream) == 1) out += c;
    return out;
}

struct Case {
    const char* name;
    const char* format;
    std::string input;
    int result;
    std::vector<int32_t> stored;
    std::string left;
};

}  // namespace

TEST(FormatReader, EdgeCasesOfTheMapFormats) {
    // A literal takes one character even when it does not match: in "12;34," the comma of the
    // format swallows the semicolon and the next number reads 34. A conversion that finds no digit
    // ends the reading and leaves that character in place, though a minus sign before it stays
    // consumed. The wrapped value is 99999999999 - 23 * 4294967296 = 1215752191.
    const Case cases[] = {
        {"first number", "%d,", "12,34,", 1, {12}, "34,"},
        {"whitespace before numbers", "%d,%d,", "  -7,\r\n 8,", 2, {-7, 8}, ""},
        {"space before comma is eaten by the literal", "%d,", "12 ,34,", 1, {12}, ",34,"},
        {"mismatched literal does not end reading", "%d,%d,", "12;34,", 2, {12, 34}, ""},
        {"no digit stores nothing", "%d,", "x12,", 0, {}, "x12,"},
        {"plus is not a sign", "%d,", "+5,", 0, {}, "+5,"},
        {"tab is not whitespace", "%d,", "\t5,", 0, {}, "\t5,"},
        {"number at the end of the stream", "%d,", "123", 1, {123}, ""},
        {"empty stream", "%d,", "", -1, {}, ""},
        {"low 32 bits of a wrapped value", "%d,", "99999999999,", 1, {1215752191}, ""},
        {"width", "%3d", "12345,", 1, {123}, "45,"},
        {"assignment suppressed", "%*d,%d,", "1,2,", 1, {2}, ""},
        {"width counts the sign", "%2d", "-12", 1, {-1}, "2"},
        {"width one with a sign finishes", "%1d,", "-5,", 0, {}, "5,"},
        {"width zero finishes", "%0d", "5", 0, {}, "5"},
        {"lone minus stays consumed", "%d,", "-x,", 0, {}, "x,"},
        {"three values", "%d,%d,%d,", "1,\n2,\n3,", 3, {1, 2, 3}, ""},
        {"failed conversion ends the reading", "%d,%d,", "1,,2,", 1, {1}, ",2,"},
        {"format whitespace matches none", "%d ,", "4,", 1, {4}, ""},
        {"literal prefix", "n=%d", "n=9", 1, {9}, ""},
        {"percent literal", "%%%d", "%7", 1, {7}, ""},
        {"format ends inside a conversion", "%d,%", "3,4", 1, {3}, "4"},
        {"unknown conversion letter ends the reading", "%d,%x", "3,4", 1, {3}, "4"},
        {"whitespace to the end", "%d, ", "5,  \n", 1, {5}, ""},
        {"127 digits at most", "%d",
         std::string(127, '0') + "1", 1, {0}, "1"},
    };
    for (const Case& c : cases) {
        TempText file(c.input);
        const StreamHandle stream = streamOpen(file.path.c_str(), false, true, false);
        ASSERT_NE(stream, 0u) << c.name;
        int32_t values[3] = {-999, -999, -999};
        // Three addresses are passed whatever the format asks for; those without a conversion keep
        // their -999.
        const int result = readFormattedFrom(stream, c.format, &values[0], &values[1], &values[2]);
        EXPECT_EQ(result, c.result) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            const int32_t expected = i < c.stored.size() ? c.stored[i] : -999;   // -999: left untouched
            EXPECT_EQ(values[i], expected) << c.name << " value " << i;
        }
        // Checks the exact stopping point, which the count and the values alone would not show.
        EXPECT_EQ(rest(stream), c.left) << c.name;
        streamClose(stream);
    }
}

TEST(FormatReader, SizeMarksChooseTheStoredWidth) {
    TempText file("70000,70000,-99999999999,5,");
    const StreamHandle stream = streamOpen(file.path.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);
    int16_t small = 0;
    int16_t smallL = 0;
    int64_t wide = 0;
    int32_t plain = 0;
    // Here %hd and %Ld both store 16 bits, %I64d stores 64 and %ld stores 32. The variables must
    // have these widths, since the reader writes through untyped addresses.
    EXPECT_EQ(readFormattedFrom(stream, "%hd,%Ld,%I64d,%ld,", &small, &smallL, &wide, &plain), 4);
    // 70000 does not fit 16 bits; its low half is 70000 - 65536 = 4464.
    EXPECT_EQ(small, int16_t(70000 - 65536));
    EXPECT_EQ(smallL, int16_t(70000 - 65536));
    EXPECT_EQ(wide, -99999999999LL);
    EXPECT_EQ(plain, 5);
    streamClose(stream);
}

TEST(FormatReader, AtTheEndOfAStreamGivesMinusOne) {
    TempText file("8,");
    const StreamHandle stream = streamOpen(file.path.c_str(), false, true, false);
    ASSERT_NE(stream, 0u);
    int32_t value = 0;
    EXPECT_EQ(readFormattedFrom(stream, "%d,", &value), 1);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(readFormattedFrom(stream, "%d,", &value), -1);
    // Asked twice, because the end must stay reported and not just once.
    EXPECT_EQ(readFormattedFrom(stream, "%d,", &value), -1);
    streamClose(stream);
}

TEST(FormatReader, TextFileHandlesReadThroughTheReader) {
    TempText file("3,-4,\r\n5,");
    const int handle = openTextFile(file.path.c_str());
    ASSERT_GT(handle, 0);
    int32_t a = 0, b = 0, c = 0;
    // The line break before the 5 is skipped as whitespace in front of a number.
    EXPECT_EQ(readFormatted(handle, "%d,%d,%d,", &a, &b, &c), 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -4);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(readFormatted(handle, "%d,", &a), -1);
    EXPECT_EQ(closeTextFile(handle), 0);
    EXPECT_EQ(readFormatted(handle, "%d,", &a), -1) << "a closed handle is invalid";
    EXPECT_EQ(closeTextFile(handle), -1);
    EXPECT_EQ(readFormatted(0, "%d,", &a), -1);
    EXPECT_EQ(closeTextFile(-5), -1);
    // A failed open gives 0, which the calls above refuse as a handle too.
    EXPECT_EQ(openTextFile("/nonexistent/pebblor/none.map"), 0);
}
