// Decoding picture files without a window: PNG through libpng, GIF cut into one stand-alone GIF
// per frame (each decoded by QImageReader), every other format (BMP, JPEG, ...) as one still
// picture through QImageReader; and the stepping of a GIF animation over one drawing surface.
//
// Downloaded files come from anywhere: what a file would cost is measured from its structure
// before anything is decoded, and a file beyond kMaxPictureBytes, a picture beyond
// kMaxPicturePixels or a decode beyond the limits below is refused with a reason the viewer shows.
#pragma once

#include "web/PictureJobs.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

// The pixels one decode may pass over in all: for a GIF every frame's logical screen (each frame
// is decoded into one) and every pixel its compressed data encodes (decoded even where it falls
// outside the screen).
constexpr std::int64_t kMaxPictureWork = 4 * kMaxPicturePixels;
// Frames of one animation and scans of one JPEG; each costs a pass of its own.
constexpr int kMaxPictureFrames = 2000;
constexpr int kMaxJpegScans = 100;

struct PictureFrame {
    QImage image;  // the frame's own pixels (width x height)
    int width = 0, height = 0;
    int x = 0, y = 0;  // offset in the logical screen
    int delay = -1;    // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;  // 2 restore the background, 3 restore what was there before
};

struct DecodedPicture {
    bool isPng = false;
    bool isGif = false;
    QSize size;                        // the logical screen size of a GIF
    QImage still;                      // PNG, still pictures and one-frame GIFs
    std::vector<PictureFrame> frames;  // two or more: an animation
    std::string error;                 // why the load failed (empty on success)
    bool tooLarge = false;
    bool IsAnimated() const { return frames.size() > 1; }
};

bool LoadPictureFile(const std::string& path, DecodedPicture& out);
bool LoadPictureFromMemory(const QByteArray& data, DecodedPicture& out);
bool LoadPngFile(const std::string& path, DecodedPicture& out);

// The GIF walk, open for tests: the number of images from the first block.
int CountGifFrames(const QByteArray& data);
// Builds the stand-alone GIFs and decodes them, each frame clipped to the logical screen;
// frames that do not decode or lie outside the screen are dropped.
std::vector<PictureFrame> SplitGifFrames(const QByteArray& data);

// What a GIF costs before it is decoded (see kMaxPictureWork), the pixels its clipped frames
// keep, and its frames. Counting stops early once the work is beyond kMaxPictureWork, or at a
// frame whose LZW code size is beyond what the decoder's table holds (broken).
struct GifCost {
    std::int64_t work = 0;
    std::int64_t kept = 0;
    int frames = 0;
    bool broken = false;
};
GifCost MeasureGif(const QByteArray& data);
// The number of scans of a JPEG stream (0 for anything else).
int CountJpegScans(const QByteArray& data);

// Milliseconds a frame stays: its delay when at least 5 hundredths, else 100.
int FrameWaitMs(const PictureFrame& frame);

// Plays frames into one surface: Show renders the current frame (saving the area under a
// disposal-3 frame first) and returns its wait; Advance disposes it and moves on, clearing
// the surface when the animation starts over.
class GifAnimator {
public:
    GifAnimator(const std::vector<PictureFrame>* frames, QSize size, QColor background);
    int Show();
    void Advance();
    const QImage& Surface() const { return m_surface; }
    int CurrentFrame() const { return m_current; }

private:
    const std::vector<PictureFrame>* m_frames;
    QImage m_surface;
    QImage m_saved;
    QColor m_background;
    int m_current = 0;
};
