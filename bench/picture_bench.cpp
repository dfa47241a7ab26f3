// What hostile pictures cost: measuring a GIF whose data expands to far more than its caps allow
// (refused unread), decoding the 51 KB GIF whose frames claim 65535x65535 (clipped to its
// 100x100 screen), and decoding the costliest GIF the caps still accept, with the bytes its
// frames keep as a counter.
#include "tests/web/GifWriter.h"
#include "web/PictureDecode.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray OneFrameGif(const QByteArray& lzw) { return WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, lzw}}); }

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
void BM_DecodeCostliestAcceptedGif(benchmark::State& state) { Decode(state, OneFrameGif(BombLzw(37000))); }
BENCHMARK(BM_DecodeCostliestAcceptedGif)->Unit(benchmark::kMillisecond);

}  // namespace
