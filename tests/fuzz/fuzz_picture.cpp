// Picture files from any bytes through the program's own decode path (the file loader: PNG by
// libpng, GIF cut into its frames, the rest by the image reader), and an animation played over
// its frames. A picture decodes within its caps or is refused with a reason.
#include "tests/fuzz/FuzzKit.h"
#include "web/PictureDecode.h"
#include "tests/lib/TestApp.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    App<QGuiApplication>();

    const std::string path = fuzzkit::ScratchDir() + "/picture";
    fuzzkit::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    DecodedPicture picture;
    if (!LoadPictureFile(path, picture)) {
        FUZZ_CHECK(!picture.error.empty());
        return 0;
    }
    FUZZ_CHECK(picture.IsAnimated() || !picture.still.isNull());
    if (picture.IsAnimated()) {
        GifAnimator animator(&picture.frames, picture.size, Qt::black);
        const std::size_t steps = std::min<std::size_t>(picture.frames.size() + 1, 64);
        for (std::size_t i = 0; i < steps; ++i) {
            animator.Show();
            animator.Advance();
        }
    }
    return 0;
}
