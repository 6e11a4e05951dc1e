// The delay elements run as stages: one element of one line over a stretch of consecutive frames, its input
// and output held in arrays. A stage does exactly what the element does frame after frame (DelayElements.h),
// so its results are the same to the bit; where the line is never modulated it does two frames at a time,
// one double-precision operation on both (an SSE2 register on x86-64, the compiler's plain code elsewhere).
//
// Strips: a stage's line entries and arrays are addressed downwards, like a line's write position: frame j
// of a strip s is s[-j], so that frames j + 1 and j lie side by side in memory (the later frame first) in a
// line and in an array alike, and load as one pair from s - j - 1. A stage over a line's strip must not
// read an entry that the stage itself wrote: the line is longer than 2 (always so), and the stretch does not
// reach its wrap-around (the run's or the segment's end, see LineRuns and BySegments).
#pragma once

#include <cstdint>
#include <cstring>

#include "processing/DelayElements.h"

namespace ulvetta {

// Frames per stretch, at most, and the arrays that hold them, frame j at top()[-j].
constexpr int kChunkFrames = 64;

struct ChunkArray {
    double frames[kChunkFrames];
    double* top() { return frames + kChunkFrames - 1; }
    const double* top() const { return frames + kChunkFrames - 1; }
};

// Two doubles operated on together, lane 0 the later frame: each lane's arithmetic is the scalar
// arithmetic (no contraction, no reassociation).
typedef double Pair __attribute__((vector_size(16)));

ULVETTA_ALWAYS_INLINE Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

ULVETTA_ALWAYS_INLINE void StorePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// Frames j and j + 1 of a strip as one pair.
ULVETTA_ALWAYS_INLINE Pair GetPair(const double* strip, int j) { return LoadPair(strip - j - 1); }
ULVETTA_ALWAYS_INLINE void PutPair(double* strip, int j, Pair v) { StorePair(strip - j - 1, v); }

// A pair as a line stores each value (RunFrame::store): denormals flushed here where the processor does not.
ULVETTA_ALWAYS_INLINE Pair AsStored(Pair v) {
    return FlushDenormals::kByProcessor ? v : Pair{NoDenormal(v[0]), NoDenormal(v[1])};
}

// Stores a pair into a line as RunFrame::store stores each value.
ULVETTA_ALWAYS_INLINE void PutLinePair(double* strip, int j, Pair v) { PutPair(strip, j, AsStored(v)); }

// A plain line's entry at one frame of a strip, for the elements of DelayElements.h.
struct StripFrame {
    static constexpr Reads kReads = Reads::Plain;
    double* at;
    double gain;
    double& cell() const { return *at; }
    void store(double v) const { *at = FlushDenormals::kByProcessor ? v : NoDenormal(v); }
    void step() const {}
    void advanceModulator() const {}
};

// Runs pair(j) for j = 0, 2, 4 ... and single(j) for a last odd frame.
template <class PairStep, class SingleStep>
ULVETTA_ALWAYS_INLINE void ByPairs(int n, PairStep pair, SingleStep single) {
    int j = 0;
    for (; j + 2 <= n; j += 2) pair(j);
    if (j < n) single(j);
}

// Stages of a line: `line` is the strip of the entries the stretch's frames write, x and y strips of the
// input and output (y may be x).
//
// The first allpass form on any line: read(j) gives the line's output for frames j and j + 1, single(j)
// runs the element for a last odd frame.
template <class Read, class Single>
ULVETTA_ALWAYS_INLINE void AllpassAPairs(double* line, double g, int n, const double* x, double* y, Read read,
                                         Single single) {
    ByPairs(
        n,
        [&](int j) {
            const Pair z = read(j);
            const Pair v = GetPair(x, j) - g * z;
            PutLinePair(line, j, v);
            PutPair(y, j, g * v + z);
        },
        single);
}

// The elements on a plain line, whose output is the oldest entry.
ULVETTA_ALWAYS_INLINE void AllpassAStrip(double* line, double g, int n, const double* x, double* y) {
    AllpassAPairs(
        line, g, n, x, y, [&](int j) { return GetPair(line, j); },
        [&](int j) { y[-j] = AllpassA(StripFrame{line - j, g}, x[-j]); });
}

ULVETTA_ALWAYS_INLINE void AllpassBStrip(double* line, double g, int n, const double* x, double* y) {
    ByPairs(
        n,
        [&](int j) {
            const Pair z = GetPair(line, j);
            const Pair v = GetPair(x, j) + g * z;
            PutLinePair(line, j, v);
            PutPair(y, j, z - g * v);
        },
        [&](int j) { y[-j] = AllpassB(StripFrame{line - j, g}, x[-j]); });
}

ULVETTA_ALWAYS_INLINE void DelayStrip(double* line, int n, const double* x, double* y) {
    ByPairs(
        n,
        [&](int j) {
            const Pair z = GetPair(line, j);
            PutLinePair(line, j, GetPair(x, j));
            PutPair(y, j, z);
        },
        [&](int j) { y[-j] = Delay(StripFrame{line - j, 0.0}, x[-j]); });
}

// The same stages on a network line over frames j0..j0+n-1 of its run: by strips when the line is plain
// (known to the kernel, or found so); two frames at a time also when the line's read is steady through
// the run and its excursions have been worked out ahead (SteadyRead); otherwise frame by frame through the
// modulated or checked reads, with the line (and its modulator's rotation) copied into a local for the
// loop: stored samples cannot alias a local, so the rotation stays in registers.
template <Reads kReads, class Element>
ULVETTA_ALWAYS_INLINE void FrameByFrame(RunLine& l, int32_t j0, int n, Element element) {
    RunLine local = l;
    for (int j = 0; j < n; ++j) element(At<kReads>(local, j0 + j), j);
    l.rotation = local.rotation;
}

// Whether a modulated line's read stays steady through the run and its excursions were worked out ahead.
ULVETTA_ALWAYS_INLINE bool ReadsSteadily(const RunLine& l) { return l.mod && l.steady && l.excursions; }

// A steadily read line's output for frames j and j + 1 of the stretch from frame j0 of the run: the
// modulated read on both lanes, the excursions taken from those worked out ahead. Holds copies of the
// RunLine's values, so that the loop keeps them in registers (a store into a line might alias them).
struct SteadyRead {
    const double* excursions;  // frame j's excursion at excursions[-j]
    const double* readAt;      // frame j's older neighbour at readAt[-j]
    double whole;

    SteadyRead(const RunLine& l, int32_t j0)
        : excursions(l.excursions + (l.excursionsFrom - j0)), readAt(l.readAt - j0), whole(l.whole) {}

    ULVETTA_ALWAYS_INLINE Pair operator()(int j) const {
        const Pair g = LoadPair(excursions - j - 1) - whole;
        return (1.0 - g) * LoadPair(readAt - j - 1) + g * LoadPair(readAt - j - 2);
    }
};

// The same steady read for one frame at a time: a line whose read stays steady through the run, from frame
// j0 on, with its values copied out of the RunLine (as SteadyRead) so that a frame-by-frame loop keeps
// them in registers. At(j, m) is its frame j, read at excursion m, for the elements (DelayElements.h).
struct SteadyFrame {
    static constexpr Reads kReads = Reads::Modulated;
    double* at;
    double gain;
    double excursion;
    const double* older;  // the older neighbour of the read
    double whole;

    void store(double v) const { *at = FlushDenormals::kByProcessor ? v : NoDenormal(v); }
    void step() const {}
    void advanceModulator() const {}
};

ULVETTA_ALWAYS_INLINE double ModulatedRead(const SteadyFrame& l) {
    const double g = l.excursion - l.whole;
    return (1.0 - g) * l.older[0] + g * l.older[-1];
}

struct SteadyLine {
    double* at;
    double gain;
    const double* readAt;
    double whole;

    SteadyLine(const RunLine& l, int32_t j0) : at(l.at - j0), gain(l.gain), readAt(l.readAt - j0), whole(l.whole) {}

    // Frame j, its read at the given excursion.
    ULVETTA_ALWAYS_INLINE SteadyFrame At(int j, double excursion) const {
        return {at - j, gain, excursion, readAt - j, whole};
    }
};

// Runs a stage on line l the fastest way that reads it exactly: plain() on its strip, pairs(read, single)
// with the steady modulated read, or single(frame, j) frame by frame.
template <Reads kReads, class Plain, class Pairs, class Single>
ULVETTA_ALWAYS_INLINE void NetworkStage(RunLine& l, int32_t j0, int n, Plain plain, Pairs pairs, Single single) {
    if (kReads == Reads::Plain || (kReads == Reads::Checked && !l.mod))
        plain();
    else if (ReadsSteadily(l))
        pairs(SteadyRead(l, j0), [&](int j) { single(At<kReads>(l, j0 + j), j); });
    else
        FrameByFrame<kReads>(l, j0, n, single);
}

template <Reads kReads>
ULVETTA_ALWAYS_INLINE void AllpassAStage(RunLine& l, int32_t j0, int n, const double* x, double* y) {
    double* line = l.at - j0;
    NetworkStage<kReads>(
        l, j0, n, [&] { AllpassAStrip(line, l.gain, n, x, y); },
        [&](auto read, auto tail) { AllpassAPairs(line, l.gain, n, x, y, read, tail); },
        [&](const auto& f, int j) { y[-j] = AllpassA(f, x[-j]); });
}

// Runs stage(strip, first, count) over n frames of a line that steps with wrap-around (an early line:
// never modulated, at least 3 entries), one segment between wraps at a time, and moves its position.
template <class Stage>
ULVETTA_ALWAYS_INLINE void BySegments(LineView& l, int n, Stage stage) {
    for (int first = 0; first < n;) {
        const int count = std::min(n - first, l.writeIndex + 1);
        stage(l.samples + l.writeIndex, first, count);
        first += count;
        l.writeIndex -= count;
        if (l.writeIndex < 0) l.writeIndex += l.length;
    }
}

}  // namespace ulvetta
