#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>

// Icons over small drawn pictures that stay crisp at every device pixel ratio: their pixels are
// repeated or dropped, never interpolated, and only the drawn sizes are listed.

// An icon over pictures of one subject at different sizes (ARGB32 or converted to it).
QIcon PictureIcon(const QList<QImage>& pictures);

// The picture for `size` device pixels: the largest drawn picture that fits an integer number
// of times, each pixel repeated, and taken to the exact size by the nearest pixel where the
// size is no whole multiple (a ratio of 1.5); below the smallest picture, that one shrunk
// smoothly.
QImage PictureAt(const QList<QImage>& pictures, QSize size);

// The picture with every pixel repeated ratio x ratio times (nearest neighbour), as ARGB32.
QImage EnlargedPicture(const QImage& picture, int ratio);
