// The image table: PNG pictures read through the file layer, decoded to 0xAARRGGBB (by the
// backend's decoder), cut into sheet cells.
#include "kit/kit_internal.h"

#include "archive/file_layer.h"


namespace {

// Handle h is images[h - 1]; an entry is never removed before kitShutdown.
std::vector<KitImage> images;

void markOpaque(KitImage& image) {
    image.opaque = true;
    for (uint32_t p : image.pixels)
        if ((p >> 24) != 0xFF) {
            image.opaque = false;
            return;
        }
}

// Reads and decodes a picture through the file layer.
bool decodeImage(const char* path, KitImage& out) {
    if (!path) return false;
    std::vector<uint8_t> bytes;
    if (!readWholeStream(path, bytes) || bytes.empty()) return false;
    return kitDecodePng(bytes.data(), bytes.size(), out) && out.width > 0 && out.height > 0;
}

}  // namespace

const KitImage* kitImageOf(int handle) {
    if (handle < 1 || size_t(handle) > images.size()) return nullptr;
    const KitImage& image = images[size_t(handle) - 1];
    return image.width > 0 ? &image : nullptr;
}

int kitAddImage(KitImage&& image) {
    markOpaque(image);
    images.push_back(std::move(image));
    return int(images.size());
}

void kitForgetImages() { images.clear(); }

int kitLoadImage(const char* path) {
    KitImage image;
    if (!decodeImage(path, image)) {
        kitLog("kit: cannot load image %s\n", path ? path : "(null)");
        return -1;
    }
    return kitAddImage(std::move(image));
}

int kitLoadImageSheet(const char* path, int total, int columns, int rows, int cellWidth, int cellHeight,
                      int* handles) {
    if (!handles || total <= 0) return -1;
    for (int i = 0; i < total; ++i) handles[i] = -1;
    KitImage sheet;
    if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0 || !decodeImage(path, sheet)) {
        kitLog("kit: cannot load image sheet %s\n", path ? path : "(null)");
        return -1;
    }
    bool allCut = true;
    for (int i = 0; i < total; ++i) {
        const int column = i % columns, row = i / columns;
        const long long left = (long long)column * cellWidth, top = (long long)row * cellHeight;
        // A cell beyond the sheet's rows or the picture's edge stays invalid.
        if (row >= rows || left + cellWidth > sheet.width || top + cellHeight > sheet.height) {
            allCut = false;
            continue;
        }
        KitImage cell;
        cell.width = cellWidth;
        cell.height = cellHeight;
        cell.pixels.resize(size_t(cellWidth) * cellHeight);
        for (int y = 0; y < cellHeight; ++y) {
            const auto from = sheet.pixels.begin() + size_t(top + y) * sheet.width + size_t(left);
            std::copy(from, from + cellWidth, cell.pixels.begin() + size_t(y) * cellWidth);
        }
        handles[i] = kitAddImage(std::move(cell));
    }
    return allCut ? 0 : -1;
}

void kitSetWindowIcon(const char* path) {
    // Only a window has an icon; headless runs read nothing, so they stay as they were.
    if (!kit.started || kit.backend != KitBackend::Window) return;
    KitImage icon;
    if (!decodeImage(path, icon)) {
        kitLog("kit: cannot load the window icon %s\n", path ? path : "(null)");
        return;
    }
    kitWindowSetIcon(icon);
}

int kitImageWidth(int handle) {
    const KitImage* image = kitImageOf(handle);
    return image ? image->width : 0;
}

int kitImageHeight(int handle) {
    const KitImage* image = kitImageOf(handle);
    return image ? image->height : 0;
}
