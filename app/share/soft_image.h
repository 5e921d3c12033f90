// Blurred drawings (the background's blobs, drop shadows) made on a small
// image: a blur spread over many points needs few pixels, and the small
// image is scaled up when it is drawn. Made images are kept, so the frames
// of a video blur once.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace zephlow {

// Gaussian-like blur of a premultiplied image by sigma pixels (three box
// passes each way); what lies outside the image counts as transparent.
void blurImage(QImage &image, qreal sigma);

struct SoftImage {
    QImage image;
    QRectF rect; // where the image goes, in points

    void paint(QPainter &p) const;
};

struct SoftImages {
    // A blur radius spans about two standard deviations.
    static constexpr qreal sigmaPerRadius = 0.5;
    // Pixels per point at which a blur of sigma points is made: few enough
    // for the blur to be cheap, never more than the painter draws at.
    [[nodiscard]] static qreal resolution(qreal sigma, qreal scale);
    // What draw() paints inside bounds (points), blurred by sigma points and
    // grown by the blur's reach, at resolution(sigma, scale).
    [[nodiscard]] static SoftImage blurred(
        const QRectF &bounds, qreal sigma, qreal scale, const std::function<void(QPainter &)> &draw);
    // make() once per key, kept for later calls; the key must name
    // everything the image depends on, the scale included.
    [[nodiscard]] static SoftImage cached(const QString &key, const std::function<SoftImage()> &make);
    // A number as a key names it: every digit, so that two sizes a hair
    // apart never share an image.
    [[nodiscard]] static QString keyNumber(qreal value);
    // How many pixels per point a painter's device draws at.
    [[nodiscard]] static qreal scaleOf(const QPainter &p);
    static void clear();
};

} // namespace zephlow
