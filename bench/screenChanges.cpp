// Counts the pictures a program shows on an X display: three rows of the
// root window are read every 2 ms and a change of any of them counts as one
// new picture. Moving pictures change every row from frame to frame, so the
// count over a span is the frames shown in it. A picture may reach the screen
// in pieces: changes less than 20 ms after the last counted one belong to it.
// Usage: screen-changes SECONDS   (prints "<changes> <seconds>")
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::vector<char> readRow(Display* display, Window root, int width, int y) {
    XImage* image = XGetImage(display, root, 0, y, width, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<char> row(image->data, image->data + image->bytes_per_line);
    XDestroyImage(image);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: screen-changes SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screen-changes: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const int rows[] = {attributes.height / 3, attributes.height / 2, attributes.height * 3 / 4};

    std::vector<std::vector<char>> last;
    for (int y : rows) last.push_back(readRow(display, root, attributes.width, y));
    long changes = 0;
    auto lastCounted = std::chrono::steady_clock::time_point{};
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        bool changed = false;
        for (std::size_t i = 0; i < last.size(); ++i) {
            std::vector<char> row = readRow(display, root, attributes.width, rows[i]);
            if (row != last[i]) {
                changed = true;
                last[i] = std::move(row);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (changed && now - lastCounted >= std::chrono::milliseconds(20)) {
            ++changes;
            lastCounted = now;
        }
    }
    std::printf("%ld %.3f\n", changes, seconds);
    XCloseDisplay(display);
    return 0;
}
