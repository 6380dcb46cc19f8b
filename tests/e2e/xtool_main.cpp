// pebblor-xtool: the end-to-end test's helper. Takes screenshots of a window (PNG), checks their
// pixels against expected colours or a reference frame of the headless runner, closes a window as
// a window manager would, and reads what the window tells the desktop (class, icon).
#include "kit/kit.h"
#include "tests/e2e/rgb_image.h"
#include "tests/e2e/x_capture.h"
#include "tests/e2e/x_close.h"
#include "tests/e2e/x_properties.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one command per call: main picks a handler by name, the handler parses its numbers, does
// its work through the PNG and X helpers, and its result becomes the exit code. 0 means done or
// matched, 1 means that a check or an X request failed, and 2 means wrong usage or an input that
// could not be read. Screenshots are loaded through SDL_image, while reference pictures go through
// the kit's loader, so a comparison sees them as the kit draws them.
const char* usage =
    "usage: pebblor-xtool close WINDOW\n"
    "       pebblor-xtool wm-class WINDOW\n"
    "       pebblor-xtool icon WINDOW PICTURE.png\n"
    "       pebblor-xtool pretend-fullscreen-manager\n"
    "       pebblor-xtool shot WINDOW SHOT.png\n"
    "       pebblor-xtool pixel SHOT.png X Y\n"
    "       pebblor-xtool expect SHOT.png TOLERANCE X Y R G B [X Y R G B ...]\n"
    "       pebblor-xtool expect-any SHOT.png TOLERANCE R G B X Y [X Y ...]\n"
    "       pebblor-xtool match SHOT.png REFERENCE.png TOLERANCE PERCENT X1 Y1 X2 Y2\n";

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so window ids can be given in
// hexadecimal while "010" means 8. Empty text and trailing characters, as in "12px", are refused.
bool parseInt(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 0);
    return end != text && *end == 0;
}

bool parseInts(char** args, int count, std::vector<long>& values) {
    values.clear();
    for (int i = 0; i < count; ++i) {
        long v = 0;
        if (!parseInt(args[i], v)) {
            std::fprintf(stderr, "pebblor-xtool: not a number: %s\n", args[i]);
            return false;
        }
        values.push_back(v);
    }
    return true;
}

bool load(const char* path, RgbImage& image) {
    std::string error;
    if (readPngFile(path, image, error)) return true;
    std::fprintf(stderr, "pebblor-xtool: %s: %s\n", path, error.c_str());
    return false;
}

// The tolerance applies to each channel separately and includes its limit: for an expected 100 and
// a tolerance of 2, the levels 98 to 102 pass and 97 fails.
bool near(const uint8_t* p, long r, long g, long b, long tolerance) {
    return std::labs(p[0] - r) <= tolerance && std::labs(p[1] - g) <= tolerance && std::labs(p[2] - b) <= tolerance;
}

// Decodes a PNG with the kit's own loader (headless), by drawing it onto the black canvas.
bool loadPngWithKit(const char* path, RgbImage& image, bool overBlack = false) {
    kitSelectBackend(KitBackend::Headless);
    kitSetLogFile(false);
    if (kitStart() != 0) return false;
    const int handle = kitLoadImage(path);
    if (handle < 0) {
        std::fprintf(stderr, "pebblor-xtool: cannot load %s\n", path);
        return false;
    }
    // When the alpha is honoured, the cleared canvas is what shows through transparent pixels, so
    // it has to be cleared before the draw.
    kitClear();
    kitSetBlendMode(KitBlendNone, 0);
    kitDrawImage(0, 0, handle, overBlack);   // over black: the alpha honoured, else opaque
    // A picture larger than the canvas is cut to its top left part, since only what was drawn can
    // be read back.
    image.width = std::min(kitImageWidth(handle), KitScreenWidth);
    image.height = std::min(kitImageHeight(handle), KitScreenHeight);
    image.rgb.resize(size_t(image.width) * image.height * 3);
    // Canvas rows lie KitScreenWidth pixels apart even when the picture is narrower. The pixels
    // are copied out before kitShutdown, while the kit still runs.
    const uint32_t* canvas = kitCanvasPixels();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t argb = canvas[y * KitScreenWidth + x];
            uint8_t* out = &image.rgb[(size_t(y) * image.width + x) * 3];
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
        }
    kitShutdown();
    return true;
}

// Prints the colour for the caller to judge and compares nothing. A point outside the picture
// gives 1, an unreadable file or number gives 2.
int pixel(char** args) {
    RgbImage image;
    std::vector<long> v;
    if (!load(args[0], image) || !parseInts(args + 1, 2, v)) return 2;
    if (!image.contains(int(v[0]), int(v[1]))) {
        std::fprintf(stderr, "pebblor-xtool: (%ld, %ld) lies outside the %dx%d dump\n", v[0], v[1],
                     image.width, image.height);
        return 1;
    }
    const uint8_t* p = image.at(int(v[0]), int(v[1]));
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
    return 0;
}

// Every listed point must show its colour.
int expect(char** args, int count) {
    RgbImage image;
    std::vector<long> v;
    // The path and the tolerance come first, then five numbers a point: a count of 7 is one point,
    // 12 is two.
    if (count < 7 || (count - 2) % 5 != 0) return std::fputs(usage, stderr), 2;
    if (!load(args[0], image) || !parseInts(args + 1, count - 1, v)) return 2;
    const long tolerance = v[0];
    int wrong = 0;
    // `v` starts after the path, so v[0] is the tolerance and the first point begins at v[1]. A
    // bad point does not end the loop, so one run reports all of them.
    for (size_t i = 1; i + 4 < v.size(); i += 5) {
        const int x = int(v[i]), y = int(v[i + 1]);
        if (!image.contains(x, y)) {
            std::printf("(%d, %d): outside the %dx%d dump\n", x, y, image.width, image.height);
            ++wrong;
            continue;
        }
        const uint8_t* p = image.at(x, y);
        if (!near(p, v[i + 2], v[i + 3], v[i + 4], tolerance)) {
            std::printf("(%d, %d): RGB (%d, %d, %d), expected (%ld, %ld, %ld)\n", x, y, p[0], p[1], p[2],
                        v[i + 2], v[i + 3], v[i + 4]);
            ++wrong;
        }
    }
    return wrong == 0 ? 0 : 1;
}

// At least one of the listed points must show the colour (for a background crossed by moving lines).
int expectAny(char** args, int count) {
    RgbImage image;
    std::vector<long> v;
    // The path, the tolerance and three colour levels come first, then pairs: a count of 7 is one
    // point, 9 is two.
    if (count < 7 || (count - 5) % 2 != 0) return std::fputs(usage, stderr), 2;
    if (!load(args[0], image) || !parseInts(args + 1, count - 1, v)) return 2;
    const long tolerance = v[0];
    std::string seen;
    for (size_t i = 4; i + 1 < v.size(); i += 2) {
        const int x = int(v[i]), y = int(v[i + 1]);
        // Unlike in `expect`, a point outside the picture is passed over; if every point lies
        // outside, the result is 1 with an empty list.
        if (!image.contains(x, y)) continue;
        const uint8_t* p = image.at(x, y);
        if (near(p, v[1], v[2], v[3], tolerance)) return 0;
        seen += " (" + std::to_string(x) + ", " + std::to_string(y) + "): RGB (" + std::to_string(p[0]) + ", " +
                std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
    }
    std::printf("none shows RGB (%ld, %ld, %ld):%s\n", v[1], v[2], v[3], seen.c_str());
    return 1;
}

// A share of the area's pixels must equal the reference frame's within the tolerance.
int match(char** args) {
    RgbImage image, reference;
    std::vector<long> v;
    // args[1] is the reference's path, so the numbers start at args + 2: tolerance, percent, then
    // the two corners.
    if (!load(args[0], image) || !parseInts(args + 2, 6, v)) return 2;
    if (!loadPngWithKit(args[1], reference)) return 2;
    const long tolerance = v[0], percent = v[1];
    long total = 0, same = 0;
    // The second corner is exclusive: 0 0 10 10 covers 100 pixels. Pixels missing from either
    // picture are left out of the total, so the share refers to the common area.
    for (long y = v[3]; y < v[5]; ++y)
        for (long x = v[2]; x < v[4]; ++x) {
            if (!image.contains(int(x), int(y)) || !reference.contains(int(x), int(y))) continue;
            const uint8_t* r = reference.at(int(x), int(y));
            ++total;
            if (near(image.at(int(x), int(y)), r[0], r[1], r[2], tolerance)) ++same;
        }
    // Without a common pixel the share below would divide by zero, so this case ends as a
    // mismatch.
    if (total == 0) {
        std::printf("the area lies outside both pictures\n");
        return 1;
    }
    const double share = 100.0 * double(same) / double(total);
    std::printf("%.2f%% of %ld pixels match\n", share, total);
    // The unrounded share is compared: 995 of 1000 pixels give 99.5, which passes a limit of 99
    // but not one of 100.
    return share >= double(percent) ? 0 : 1;
}

// The window's pixels as the X server holds them, into a PNG.
int shot(char** args) {
    long window = 0;
    if (!parseInt(args[0], window)) return std::fputs(usage, stderr), 2;
    RgbImage image;
    std::string error;
    // The file is written only after a successful capture; both steps report through the same
    // `error`.
    if (!captureWindow((unsigned long)window, image, error) || !writePngFile(args[1], image, error)) {
        std::fprintf(stderr, "pebblor-xtool: %s: %s\n", args[1], error.c_str());
        return 1;
    }
    return 0;
}

// A result of 0 means that the message was sent, not that the window has closed.
int close(char** args) {
    long window = 0;
    if (!parseInt(args[0], window)) return std::fputs(usage, stderr), 2;
    std::string error;
    if (sendDeleteWindow((unsigned long)window, error)) return 0;
    std::fprintf(stderr, "pebblor-xtool: %s\n", error.c_str());
    return 1;
}

// Prints the window's WM_CLASS as "instance class".
int wmClass(char** args) {
    long window = 0;
    if (!parseInt(args[0], window)) return std::fputs(usage, stderr), 2;
    std::string instance, className, error;
    if (!readWmClass((unsigned long)window, instance, className, error)) {
        std::fprintf(stderr, "pebblor-xtool: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s %s\n", instance.c_str(), className.c_str());
    return 0;
}

// The window's _NET_WM_ICON must hold the picture: same size, and the same pixels over black
// (what is fully transparent may hold any colour). Prints the sizes the property holds.
int icon(char** args) {
    long window = 0;
    if (!parseInt(args[0], window)) return std::fputs(usage, stderr), 2;
    std::vector<WindowIcon> icons;
    std::string error;
    if (!readNetWmIcons((unsigned long)window, icons, error)) {
        std::fprintf(stderr, "pebblor-xtool: %s\n", error.c_str());
        return 1;
    }
    RgbImage picture;   // the PNG drawn over black by the kit
    if (!loadPngWithKit(args[1], picture, true)) return 2;
    for (const WindowIcon& one : icons) std::printf("%dx%d\n", one.width, one.height);
    // The first picture of matching size decides the result; other sizes are skipped.
    for (const WindowIcon& one : icons) {
        if (one.width != picture.width || one.height != picture.height) continue;
        int wrong = 0;
        for (int y = 0; y < one.height; ++y)
            for (int x = 0; x < one.width; ++x) {
                const uint32_t argb = one.pixels[size_t(y) * one.width + x];
                const long alpha = argb >> 24;
                // Blends one channel over black with rounding: level 200 at alpha 128 gives (25600
                // + 127) / 255 = 100, alpha 255 keeps 200 and alpha 0 gives 0. The comparison
                // below allows one level of difference for rounding.
                const auto over = [&](int shift) { return ((long(argb >> shift) & 255) * alpha + 127) / 255; };
                if (!near(picture.at(x, y), over(16), over(8), over(0), 1)) ++wrong;
            }
        if (wrong == 0) return 0;
        std::printf("%d of %d pixels differ from %s\n", wrong, one.width * one.height, args[1]);
        return 1;
    }
    std::printf("no %dx%d picture in _NET_WM_ICON\n", picture.width, picture.height);
    return 1;
}

}  // namespace

// Commands with a fixed number of arguments have it checked here, so their handlers index `args`
// directly; `expect` and `expect-any` take the count and check it themselves. A known command with
// the wrong count falls through to the usage text.
int main(int argc, char** argv) {
    if (argc < 2) return std::fputs(usage, stderr), 2;
    const std::string command = argv[1];
    char** args = argv + 2;
    const int count = argc - 2;
    if (command == "close" && count == 1) return close(args);
    if (command == "wm-class" && count == 1) return wmClass(args);
    if (command == "icon" && count == 2) return icon(args);
    if (command == "pretend-fullscreen-manager" && count == 0) {
        std::string error;
        if (pretendFullscreenManager(error)) return 0;
        std::fprintf(stderr, "pebblor-xtool: %s\n", error.c_str());
        return 1;
    }
    if (command == "pixel" && count == 3) return pixel(args);
    if (command == "expect") return expect(args, count);
    if (command == "expect-any") return expectAny(args, count);
    if (command == "match" && count == 8) return match(args);
    if (command == "shot" && count == 2) return shot(args);
    std::fputs(usage, stderr);
    return 2;
}
