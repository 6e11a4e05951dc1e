// The plate (modes 0 and 1, and any mode value not dispatched elsewhere): a figure-of-eight tank fed by a
// coloured, pre-delayed and diffused mono input, with seven output taps per side plus an early-reflection
// path per side. Runs on the streaming thread under the core's lock; allocation-free.
#include <array>

#include "engine/NetworkTables.h"
#include "engine/kernels/PlateNetwork.h"

namespace ulvetta {

bool NetworkReady(ReverbEngine& e, int lineCount, int tapCount, bool early) {
    if (e.readyRebuild_ == e.rebuildCount && e.readyMode_ == e.mode) return true;
    for (int i = 0; i < lineCount; ++i)
        if (!e.delayLines[i].configured()) return false;
    if (early)
        for (const DelayLine& l : e.earlyLines)
            if (!l.configured()) return false;
    for (int i = 0; i < tapCount; ++i) {
        const OutputTap& t = e.outputTaps[i];
        if (t.length != e.delayLines[network::kTapLine[i]].length || t.index < 0 || t.index >= t.length)
            return false;
    }
    e.readyRebuild_ = e.rebuildCount;
    e.readyMode_ = e.mode;
    return true;
}

int ReverbEngine::processPlate(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                               int frames, int stride, int accumulate, int flush) {
    if (!NetworkReady(*this, 12, 14, true))
        return processDry(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
    // The warm plate modulates the six tank lines it reads and nothing else, the classic plate nothing;
    // the loop is compiled for each, and for any other arrangement with a check at every read.
    const Reads diffusers = ReadsOf(delayLines, 0, 3), tank = ReadsOf(delayLines, 4, 6);
    if (diffusers == Reads::Plain && tank == ReadsOf(delayLines, 8, 10)) {
        if (tank == Reads::Plain)
            return runPlate<Reads::Plain, Reads::Plain>(outLeft, outRight, inLeft, inRight, frames, stride,
                                                        accumulate, flush);
        if (tank == Reads::Modulated)
            return runPlate<Reads::Plain, Reads::Modulated>(outLeft, outRight, inLeft, inRight, frames, stride,
                                                            accumulate, flush);
    }
    return runPlate<Reads::Checked, Reads::Checked>(outLeft, outRight, inLeft, inRight, frames, stride,
                                                    accumulate, flush);
}

namespace {
// The flush latch comes first; the pre-delay line holds the tail while "Pre Delay" is on.
constexpr BlockPolicy kPlateBlock = {false, EndOfStream::PreDelayWhenOn, InputStage::MonoColoured, true};
}  // namespace

template <Reads kDiffusers, Reads kTank>
int ReverbEngine::runPlate(float* outLeft, float* outRight, const float* inLeft, const float* inRight, int frames,
                           int stride, int accumulate, int flush) {
    constexpr KernelFrames kFrames = &ReverbEngine::plateFrames<kDiffusers, kTank>;
    return RunBlock<kPlateBlock, kFrames>(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
}

template <Reads kDiffusers, Reads kTank>
ULVETTA_ALWAYS_INLINE void ReverbEngine::plateFrames(float* outLeft, float* outRight, const float* inLeft,
                                                     const float* inRight, int frames, int stride, int accumulate) {
    NetworkViews v;
    v.Load(*this, 12, 14, true);
    RunLine* lines = v.runs.lines;
    PlateInput front(*this, preDelayLine, v.early);
    PlateChunk c;
    c.Plan(v.runs, 12);
    static constexpr bool kAllTaps[14] = {true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true};
    // The lines read through their modulators when they have one: all but the end lines 7 and 11.
    static constexpr bool kReadLines[12] = {true, true, true, true, true, true, true, false, true, true, true, false};
    double dampLeft = dampingStateLeft, dampRight = dampingStateRight;
    const float* mono = monoBuffer.get();
    for (int i = 0; i < frames;) {
        const int run = v.runs.Begin(frames - i);
        for (int j0 = 0; j0 < run;) {
            const int n = std::min(c.frames, run - j0);
            // A steadily read modulated tank steps its rotations itself.
            bool steadyTank = false;
            if constexpr (kDiffusers == Reads::Plain && kTank == Reads::Modulated) steadyTank = SteadyTank(lines);
            if constexpr (kDiffusers != Reads::Plain || kTank != Reads::Plain)
                if (!steadyTank) c.Modulations(v.runs, j0, n, kReadLines);
            front.Chunk<kDiffusers>(lines, j0, mono + i, n, c);
            c.TakeTaps(v.runs, j0, n, kAllTaps);
            c.CopyOldest7(lines, j0, n);
            // Left half, fed back from the right half's end line; the right half, fed from the left's.
            auto ends = [&](int j, Pair, Pair t) {
                WriteOnly(At<kTank>(lines[7], j0 + j), t[0]);
                WriteOnly(At<kTank>(lines[11], j0 + j), t[1]);
            };
            if (steadyTank)
                SteadyTankFrames(lines, j0, n, c, front.crossfade, diffusionCoef, decayCoef, dampingCoef, dampLeft,
                                 dampRight, ends);
            else
                TankFrames<kTank>(lines, j0, n, c, front.crossfade, diffusionCoef, decayCoef, dampingCoef, dampLeft,
                                  dampRight, ends);

            c.Wet(n, [&](int j, auto like) {
                using T = decltype(like);
                return std::array<T, 2>{c.TapsLeft<T>(j) + PlateChunk::Get<T>(c.earlyLeft.top(), j),
                                        c.TapsRight<T>(j) + PlateChunk::Get<T>(c.earlyRight.top(), j)};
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
