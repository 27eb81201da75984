#pragma once

#include <QImage>

#include <string>

// Pixel comparisons shared by the drawing tests.

// Empty when the images agree, else their sizes or the first differing pixels.
inline std::string Differences(const QImage& expected, const QImage& actual) {
    if (expected.size() != actual.size()) {
        return "sizes differ";
    }
    std::string out;
    int shown = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
            if (e != a && shown++ < 8) {
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                       std::to_string(e & 0xffffff) + " got " + std::to_string(a & 0xffffff) + "; ";
            }
        }
    }
    return out;
}

// How many pixels differ from `colour`.
inline int CountNot(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) != colour;
        }
    }
    return n;
}
