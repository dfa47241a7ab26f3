// What hostile pictures cost: measuring a GIF whose data expands to far more than its caps allow
// (refused unread), decoding the 51 KB GIF whose frames claim 65535x65535 (clipped to its
// 100x100 screen), decoding the costliest GIF the caps still accept and four small frames on
// the largest screen they accept, with the bytes the frames keep as a counter.
#include "tests/web/GifWriter.h"
#include "web/PictureDecode.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray OneFrameGif(const QByteArray& lzw) {
    return WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, lzw}});
}

void BM_MeasureExpandingGif(benchmark::State& state) {
    const QByteArray gif = OneFrameGif(BombLzw(50000));
    for (auto _ : state) benchmark::DoNotOptimize(MeasureGif(gif));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * gif.size());
}
BENCHMARK(BM_MeasureExpandingGif);

void Decode(benchmark::State& state, const QByteArray& gif) {
    std::int64_t kept = 0;
    for (auto _ : state) {
        DecodedPicture picture;
        if (!LoadPictureFromMemory(gif, picture)) state.SkipWithError(picture.error.c_str());
        kept = picture.still.sizeInBytes();
        for (const PictureFrame& frame : picture.frames) kept += frame.image.sizeInBytes();
    }
    state.counters["kept_bytes"] = static_cast<double>(kept);
}

void BM_DecodeHugeDescriptorGif(benchmark::State& state) { Decode(state, HugeDescriptorGif()); }
BENCHMARK(BM_DecodeHugeDescriptorGif)->Unit(benchmark::kMillisecond);

// About 37000 longest codes bring the decode just under kMaxPictureWork.
void BM_DecodeCostliestAcceptedGif(benchmark::State& state) {
    Decode(state, OneFrameGif(BombLzw(37000)));
}
BENCHMARK(BM_DecodeCostliestAcceptedGif)->Unit(benchmark::kMillisecond);

// Four 8x8 frames on a 6324x6324 screen (kMaxPicturePixels): each frame is decoded over its own
// rectangle, not over the screen.
void BM_DecodeSmallFramesOnTheLargestScreen(benchmark::State& state) {
    const QRect small(100, 100, 8, 8);
    Decode(state,
           WriteGif({6324, 6324},
                    {{small, 1, 10, 0}, {small, 2, 10, 0}, {small, 3, 10, 0}, {small, 4, 10, 0}}));
}
BENCHMARK(BM_DecodeSmallFramesOnTheLargestScreen)->Unit(benchmark::kMillisecond);

}  // namespace
