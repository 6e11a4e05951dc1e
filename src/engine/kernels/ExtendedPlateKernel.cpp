// The twenty-line plates (modes 2 and 6): the plate tank with combs and plain delays hung off both halves,
// read through six more taps per side for a denser echo. Mode 2 sums all taps with weight 1; mode 6 weights
// them for a swelling, "reversed" envelope. Runs on the streaming thread under the core's lock.
#include <array>

#include "engine/kernels/PlateNetwork.h"

namespace ulvetta {

int ReverbEngine::processExtendedPlate(float* outLeft, float* outRight, const float* inLeft,
                                       const float* inRight, int frames, int stride, int accumulate, int flush) {
    if (!NetworkReady(*this, 20, 20, true))
        return processDry(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
    // These plates modulate no line; the loop is compiled for that, and with a check at every read for
    // anything else.
    if (ReadsOf(delayLines, 0, 19) == Reads::Plain)
        return runExtendedPlate<Reads::Plain>(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
    return runExtendedPlate<Reads::Checked>(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
}

namespace {
// These plates meter before latching the flush flag; the pre-delay line holds the tail while it is on.
constexpr BlockPolicy kExtendedPlateBlock = {true, EndOfStream::PreDelayWhenOn, InputStage::MonoColoured, true};
}  // namespace

template <Reads kReads>
int ReverbEngine::runExtendedPlate(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                                   int frames, int stride, int accumulate, int flush) {
    constexpr KernelFrames kFrames = &ReverbEngine::extendedPlateFrames<kReads>;
    return RunBlock<kExtendedPlateBlock, kFrames>(outLeft, outRight, inLeft, inRight, frames, stride, accumulate,
                                                  flush);
}

template <Reads kReads>
ULVETTA_ALWAYS_INLINE void ReverbEngine::extendedPlateFrames(float* outLeft, float* outRight, const float* inLeft,
                                                             const float* inRight, int frames, int stride,
                                                             int accumulate) {
    NetworkViews v;
    v.Load(*this, 20, 20, true);
    RunLine* lines = v.runs.lines;
    PlateInput front(*this, preDelayLine, v.early);
    PlateChunk c;
    c.Plan(v.runs, 20);
    const bool weighted = (mode == 6);
    // The weighted sums leave out taps 0, 1, 4, 7, 8 and 11.
    bool used[20];
    for (int t = 0; t < 20; ++t) used[t] = !weighted || (t != 0 && t != 1 && t != 4 && t != 7 && t != 8 && t != 11);
    // The lines read through their modulators when they have one: not the write-only 7, 11, 13, 15 and 19.
    static constexpr bool kReadLines[20] = {true,  true, true,  true,  true,  true, true,  false, true,  true,
                                            true,  false, true, false, true, false, false, true, false, false};
    double dampLeft = dampingStateLeft, dampRight = dampingStateRight;
    const float* mono = monoBuffer.get();
    for (int i = 0; i < frames;) {
        const int run = v.runs.Begin(frames - i);
        for (int j0 = 0; j0 < run;) {
            const int n = std::min(c.frames, run - j0);
            if constexpr (kReads != Reads::Plain) c.Modulations(v.runs, j0, n, kReadLines);
            front.Chunk<kReads>(lines, j0, mono + i, n, c);
            c.TakeTaps(v.runs, j0, n, used);
            c.CopyOldest7(lines, j0, n);
            // The halves' inputs feed a comb (left) and a plain line (right); their outputs two more each.
            TankFrames<kReads>(lines, j0, n, c, front.crossfade, diffusionCoef, decayCoef, dampingCoef, dampLeft,
                               dampRight, [&](int j, Pair u, Pair t) {
                                   const int32_t k = j0 + j;
                                   CombWrite(At<kReads>(lines[17], k), u[0]);
                                   WriteOnly(At<kReads>(lines[19], k), u[1]);
                                   CombWrite(At<kReads>(lines[12], k), t[0]);
                                   WriteOnly(At<kReads>(lines[13], k), t[0]);
                                   WriteOnly(At<kReads>(lines[7], k), t[0]);
                                   CombWrite(At<kReads>(lines[14], k), t[1]);
                                   WriteOnly(At<kReads>(lines[15], k), t[1]);
                                   WriteOnly(At<kReads>(lines[11], k), t[1]);
                               });

            // Taps 14..19 read lines 12, 14, 13, 15, 19 and 17.
            c.Wet(n, [&](int j, auto like) {
                using T = decltype(like);
                const T eL = PlateChunk::Get<T>(c.earlyLeft.top(), j), eR = PlateChunk::Get<T>(c.earlyRight.top(), j);
                auto tap = [&](int t) { return c.Tap<T>(t, j); };
                if (!weighted)
                    return std::array<T, 2>{c.TapsLeft<T>(j) + tap(14) - tap(15) + tap(18) + eL,
                                            c.TapsRight<T>(j) + tap(16) - tap(17) + tap(19) + eR};
                return std::array<T, 2>{-0.3 * tap(2) + 2.0 * tap(3) - 0.3 * tap(5) - 2.0 * tap(6) + 2.0 * tap(14) -
                                            2.0 * tap(15) + 0.3 * tap(18) + eL,
                                        -0.3 * tap(9) + 2.0 * tap(10) - 0.3 * tap(12) - 2.0 * tap(13) +
                                            2.0 * tap(16) - 2.0 * tap(17) + 0.3 * tap(19) + eR};
            });
            mixFrames(outLeft, outRight, inLeft, inRight, i, n, stride, accumulate, c.wetLeft.top(), c.wetRight.top());
            i += n;
            j0 += n;
        }
        v.runs.End(run);
    }
    v.Store(*this);
    front.Store(preDelayLine);
    dampingStateLeft = dampLeft;
    dampingStateRight = dampRight;
}

}  // namespace ulvetta
