// Pieces of the figure-of-eight plate tank shared by the plate, extended-plate and diffused-echo kernels:
// frame by frame (the echo) the colour one-pole, the input diffusers, one tank half and the fourteen-tap
// output sums; over chunks of frames (the plates) the input stage and the tap sums stage by stage, both tank
// halves frame by frame; the per-block views of a kernel's lines and taps, advanced in runs; and the check that a
// mode's lines exist before a kernel touches them. Internal to the kernels; allocation-free.
#pragma once

#include "engine/NetworkTables.h"
#include "engine/ReverbEngine.h"
#include "engine/kernels/BlockFrame.h"
#include "processing/DelayElements.h"
#include "processing/DelayStages.h"

namespace ulvetta {

// The colour low-pass, a one-pole computed in single precision; the state is kept as a double.
ULVETTA_ALWAYS_INLINE double ColourStep(double& state, double x, double cutoff) {
    const float s = static_cast<float>(state);
    const float c = s + (static_cast<float>(x) - s) * static_cast<float>(cutoff);
    state = c;
    return c;
}

// The four input diffusers in series.
template <Reads kReads>
ULVETTA_ALWAYS_INLINE double Diffuse(RunLine* lines, int32_t j, double x) {
    const double a = AllpassA(At<kReads>(lines[0], j), x);
    const double b = AllpassA(At<kReads>(lines[1], j), a);
    const double c = AllpassA(At<kReads>(lines[2], j), b);
    return AllpassA(At<kReads>(lines[3], j), c);
}

// The seven-tap sums of the plate, summed in the order written, tap(i) giving tap i's value: taps 0..6 read
// lines 9, 9, 10, 11, 5, 6, 7 (left), taps 7..13 lines 5, 5, 6, 7, 9, 10, 11 (right).
template <class Tap>
ULVETTA_ALWAYS_INLINE auto PlateSumLeft(Tap tap) {
    return tap(1) + tap(0) - tap(2) + tap(3) - tap(4) - tap(5) - tap(6);
}

template <class Tap>
ULVETTA_ALWAYS_INLINE auto PlateSumRight(Tap tap) {
    return tap(8) + tap(7) - tap(9) + tap(10) - tap(11) - tap(12) - tap(13);
}

// Two lines' modulator rotations side by side, lane 0 line a's and lane 1 line b's, so that both advance in
// one operation. Each lane steps as Rotation::Step does.
struct RotationPair {
    Pair sine, cosine, stepSin, stepCos, depth;

    RotationPair() = default;
    RotationPair(const RunLine& a, const RunLine& b)
        : sine{a.rotation.sine, b.rotation.sine},
          cosine{a.rotation.cosine, b.rotation.cosine},
          stepSin{a.rotation.stepSin, b.rotation.stepSin},
          stepCos{a.rotation.stepCos, b.rotation.stepCos},
          depth{a.depth, b.depth} {}

    // Both lines' excursions in this frame; steps both rotations.
    ULVETTA_ALWAYS_INLINE Pair Step() {
        const Pair m = depth * sine;
        const Pair s = sine * stepCos + cosine * stepSin;
        cosine = cosine * stepCos - sine * stepSin;
        sine = s;
        return m;
    }

    void Store(RunLine& a, RunLine& b) const {
        a.rotation.sine = sine[0], a.rotation.cosine = cosine[0];
        b.rotation.sine = sine[1], b.rotation.cosine = cosine[1];
    }
};

// The plates run their network over a chunk of frames one part at a time (the input stage and the tap
// sums one stage at a time, DelayStages.h; the tank frame by frame) rather than one frame at a time through
// everything: every line sees the same operations in the same order, so the results are the same, while a
// stage's frames do not wait for each other (only the one-poles carry from frame to frame) and go two at a
// time where the line is plain. This holds for a chunk of at most half of the shortest network line (they
// have at least 220 entries), within a run:
// - an element reads its own line only, at entries written at least (length - depth - 1) frames before;
// - the left half reads the oldest entry of line 11 before the right half writes it; the right half reads
//   what the left half's next frame overwrites in line 7, so those entries are copied before the tank
//   runs;
// - an output tap reads an entry written `age` frames before its read, which its line overwrites
//   (length - age) frames after the read: a tap whose entries the chunk would overwrite before the read
//   (less than a chunk) is copied before the chunk's stages write anything (being aged more than a chunk,
//   it reads nothing the chunk writes); the others are read after them.
// The chunk's arrays are strips (frame j at top()[-j]).
struct PlateChunk {
    int frames = 0;  // per chunk in this block
    bool late[LineRuns::kMaxTaps];
    const double* reads[LineRuns::kMaxTaps];  // each used tap's strip for the chunk: a copy, or its line
    ChunkArray copies[LineRuns::kMaxTaps];
    ChunkArray preDelayed, diffused, earlyLeft, earlyRight;
    ChunkArray oldest7;
    ChunkArray wetLeft, wetRight;

    // The excursions of up to kMaxModulated lines read through their modulators (strips).
    static constexpr int kMaxModulated = 8;
    ChunkArray excursions[kMaxModulated];

    // Works out the excursions of frames j0..j0+n-1 of the run for the modulated lines that `read` marks
    // (all of them, or none when there are more than kMaxModulated), two lines at a time with their
    // rotations side by side in pairs, and all pairs in one loop, so that their recursions overlap instead
    // of waiting for each other in turn. Each lane steps as Rotation::Step does.
    void Modulations(LineRuns& r, int32_t j0, int n, const bool* read) {
        RunLine* lines[kMaxModulated];
        int count = 0;
        for (int k = 0; k < r.modulatedCount; ++k) {
            const int i = r.modulated[k];
            if (!read[i]) continue;
            if (count == kMaxModulated) return;
            lines[count++] = &r.lines[i];
        }
        switch ((count + 1) / 2) {
            case 1: return Rotate<1>(lines, count, j0, n);
            case 2: return Rotate<2>(lines, count, j0, n);
            case 3: return Rotate<3>(lines, count, j0, n);
            case 4: return Rotate<4>(lines, count, j0, n);
            default: return;
        }
    }

    // The rotations of kPairs pairs of lines (the last pair holds its line twice when count is odd). The
    // loops over the pairs are unrolled, so that every pair's state stays in registers.
    template <int kPairs>
    ULVETTA_ALWAYS_INLINE void Rotate(RunLine* const* lines, int count, int32_t j0, int n) {
        RunLine* a[kPairs];
        RunLine* b[kPairs];
        double* ma[kPairs];
        double* mb[kPairs];
        RotationPair rotations[kPairs];
#pragma GCC unroll 4
        for (int p = 0; p < kPairs; ++p) {
            const int k = 2 * p, k1 = k + 1 < count ? k + 1 : k;
            a[p] = lines[k];
            b[p] = lines[k1];
            ma[p] = excursions[k].top();
            mb[p] = excursions[k1].top();
            rotations[p] = RotationPair(*a[p], *b[p]);
        }
        for (int j = 0; j < n; ++j) {
#pragma GCC unroll 4
            for (int p = 0; p < kPairs; ++p) {
                const Pair m = rotations[p].Step();
                mb[p][-j] = m[1];
                ma[p][-j] = m[0];
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < kPairs; ++p) {
            rotations[p].Store(*a[p], *b[p]);
            a[p]->excursions = ma[p], a[p]->excursionsFrom = j0;
            b[p]->excursions = mb[p], b[p]->excursionsFrom = j0;
        }
    }

    // Sizes the chunks for the block's lines 0..lineCount-1 and sorts its taps.
    void Plan(const LineRuns& r, int lineCount) {
        int32_t shortest = kChunkFrames * 2;
        for (int i = 0; i < lineCount; ++i) shortest = std::min(shortest, r.lines[i].length);
        frames = std::max(1, shortest / 2);
        for (int i = 0; i < r.tapCount; ++i) late[i] = r.tapLength[i] - r.tapAge[i] >= frames;
    }

    // Points every used tap at its strip for frames j0..j0+n-1 of the run, copying those that are not late.
    void TakeTaps(const LineRuns& r, int32_t j0, int n, const bool* used) {
        for (int i = 0; i < r.tapCount; ++i) {
            if (!used[i]) continue;
            const double* from = r.tapAt[i] - j0;
            if (late[i]) {
                reads[i] = from;
                continue;
            }
            double* to = copies[i].top();
            ByPairs(
                n, [&](int j) { PutPair(to, j, GetPair(from, j)); }, [&](int j) { to[-j] = from[-j]; });
            reads[i] = to;
        }
    }

    // The entries of line 7 the right half reads (each the one the next frame of the left half overwrites;
    // only the last may lie past the run's end).
    void CopyOldest7(const RunLine* lines, int32_t j0, int n) {
        double* to = oldest7.top();
        const double* from = lines[7].at - j0 - 1;
        ByPairs(
            n - 1, [&](int j) { PutPair(to, j, GetPair(from, j)); }, [&](int j) { to[-j] = from[-j]; });
        to[1 - n] = OldestAfterWrite(lines[7], j0 + n - 1);
    }

    // Tap i in frame j of the chunk, or as T = Pair frames j and j + 1.
    template <class T>
    ULVETTA_ALWAYS_INLINE T Tap(int i, int j) const {
        return Get<T>(reads[i], j);
    }

    template <class T>
    static ULVETTA_ALWAYS_INLINE T Get(const double* strip, int j) {
        if constexpr (sizeof(T) == sizeof(Pair))
            return GetPair(strip, j);
        else
            return strip[-j];
    }

    // The plate's seven-tap sums (PlateSumLeft, PlateSumRight) of frame j, or of frames j and j + 1.
    template <class T>
    ULVETTA_ALWAYS_INLINE T TapsLeft(int j) const {
        return PlateSumLeft([&](int i) { return Tap<T>(i, j); });
    }
    template <class T>
    ULVETTA_ALWAYS_INLINE T TapsRight(int j) const {
        return PlateSumRight([&](int i) { return Tap<T>(i, j); });
    }

    // Fills wetLeft and wetRight for the chunk's n frames; sums(j, T()) gives {left, right} of frames j and
    // j + 1 as pairs (T = Pair) or of frame j alone (T = double).
    template <class Sums>
    ULVETTA_ALWAYS_INLINE void Wet(int n, Sums sums) {
        double* l = wetLeft.top();
        double* r = wetRight.top();
        ByPairs(
            n,
            [&](int j) {
                const auto w = sums(j, Pair{});
                PutPair(l, j, w[0]);
                PutPair(r, j, w[1]);
            },
            [&](int j) {
                const auto w = sums(j, 0.0);
                l[-j] = w[0];
                r[-j] = w[1];
            });
    }
};

// The plates' input stage over one block: for each frame (the mono sample already through the colour
// low-pass) the two early-reflection paths, the pre-delay and the four input diffusers with their crossfade.
// Holds the block's coefficients and the early lines' and the pre-delay's positions; Store puts the latter
// back.
struct PlateInput {
    LineView* early;
    PreDelayView pre;
    bool usePreDelay, crossfade;
    double diffusionCoef, earlyGain;

    PlateInput(const ReverbEngine& e, PreDelayLine& preDelay, LineView* earlyLines)
        : early(earlyLines),
          pre(ViewOf(preDelay)),
          usePreDelay(e.preDelayOn && pre.length > 0),
          crossfade(e.diffusion != 100),
          diffusionCoef(e.diffusionCoef),
          earlyGain(e.earlyGain) {}

    // The tank's input for the chunk's n coloured mono samples (frames j0.. of the run) into c.diffused, the early
    // paths' output into c.earlyLeft and c.earlyRight.
    template <Reads kDiffusers>
    ULVETTA_ALWAYS_INLINE void Chunk(RunLine* lines, int32_t j0, const float* coloured, int n, PlateChunk& c) {
        double* p = c.preDelayed.top();
        double* d = c.diffused.top();
        double* eL = c.earlyLeft.top();
        double* eR = c.earlyRight.top();
        for (int j = 0; j < n; ++j) d[-j] = coloured[j];
        // Early paths: allpass then delay (left), delay then allpass (right); the impulse arrives after the
        // delay's length.
        BySegments(early[0], n, [&](double* line, int f, int m) {
            AllpassAStrip(line, early[0].gain, m, d - f, eL - f);
        });
        BySegments(early[2], n, [&](double* line, int f, int m) { DelayStrip(line, m, eL - f, eL - f); });
        BySegments(early[3], n, [&](double* line, int f, int m) { DelayStrip(line, m, d - f, eR - f); });
        BySegments(early[5], n, [&](double* line, int f, int m) {
            AllpassBStrip(line, early[5].gain, m, eR - f, eR - f);
        });
        const double g = earlyGain;
        ByPairs(
            n,
            [&](int j) {
                PutPair(eL, j, GetPair(eL, j) * g);
                PutPair(eR, j, GetPair(eR, j) * g);
            },
            [&](int j) {
                eL[-j] *= g;
                eR[-j] *= g;
            });
        for (int j = 0; j < n; ++j) p[-j] = usePreDelay ? PreDelayStep(pre, d[-j]) : d[-j];
        if constexpr (kDiffusers == Reads::Plain) {
            // Plain diffusers: all four and the crossfade in one pass, each pair of frames in registers.
            if (crossfade)
                DiffusePlain<true>(lines, j0, n, p, d);
            else
                DiffusePlain<false>(lines, j0, n, p, d);
            return;
        }
        AllpassAStage<kDiffusers>(lines[0], j0, n, p, d);
        for (int line = 1; line < 4; ++line) AllpassAStage<kDiffusers>(lines[line], j0, n, d, d);
        if (!crossfade) return;
        const double dc = diffusionCoef, rest = 1.0 - diffusionCoef;
        ByPairs(
            n, [&](int j) { PutPair(d, j, dc * GetPair(d, j) + rest * GetPair(p, j)); },
            [&](int j) { d[-j] = dc * d[-j] + rest * p[-j]; });
    }

    // The four plain diffusers and the crossfade over the chunk, frame pair by frame pair.
    template <bool kCrossfade>
    ULVETTA_ALWAYS_INLINE void DiffusePlain(RunLine* lines, int32_t j0, int n, const double* p, double* d) const {
        double* const s0 = lines[0].at - j0;
        double* const s1 = lines[1].at - j0;
        double* const s2 = lines[2].at - j0;
        double* const s3 = lines[3].at - j0;
        const double g0 = lines[0].gain, g1 = lines[1].gain, g2 = lines[2].gain, g3 = lines[3].gain;
        const double dc = diffusionCoef, rest = 1.0 - diffusionCoef;
        auto allpass = [](double* line, double g, int j, Pair x) {
            const Pair z = GetPair(line, j);
            const Pair v = x - g * z;
            PutLinePair(line, j, v);
            return g * v + z;
        };
        ByPairs(
            n,
            [&](int j) {
                const Pair x = GetPair(p, j);
                Pair y = allpass(s3, g3, j, allpass(s2, g2, j, allpass(s1, g1, j, allpass(s0, g0, j, x))));
                if (kCrossfade) y = dc * y + rest * x;
                PutPair(d, j, y);
            },
            [&](int j) {
                double y = p[-j];
                y = AllpassA(StripFrame{s0 - j, g0}, y);
                y = AllpassA(StripFrame{s1 - j, g1}, y);
                y = AllpassA(StripFrame{s2 - j, g2}, y);
                y = AllpassA(StripFrame{s3 - j, g3}, y);
                if (kCrossfade) y = dc * y + rest * p[-j];
                d[-j] = y;
            });
    }

    void Store(PreDelayLine& preDelay) const { StoreIndex(preDelay, pre); }
};

// One tank half from its input u: allpass (second form), an optional crossfade with its input, the
// (possibly modulated) delay, the damping one-pole and the second allpass, through the given frames of its
// three lines. Returns the half's output, which the caller writes into the half's end line.
// T is double for one half, or Pair for both halves side by side (the left in lane 0, the only lane that
// the crossfade touches).
template <class First, class Middle, class Last, class T>
ULVETTA_ALWAYS_INLINE T TankHalfThrough(First&& allpass1, Middle&& delay, Last&& allpass2, T u, bool crossfade,
                                        double diffusionCoef, double decayCoef, double dampingCoef, T& dampingState) {
    T v = AllpassB(allpass1, u);
    if (crossfade) {
        const T mixed = diffusionCoef * v + (1.0 - diffusionCoef) * u;
        if constexpr (std::is_same_v<T, Pair>)
            v = Pair{mixed[0], v[1]};
        else
            v = mixed;
    }
    const T w = Delay(delay, v);
    dampingState = w + (dampingState - w) * dampingCoef;
    return AllpassA(allpass2, decayCoef * dampingState);
}

// TankHalf on frame j of a run; first is the index of the half's first allpass (4 or 8).
template <Reads kReads>
ULVETTA_ALWAYS_INLINE double TankHalf(RunLine* lines, int32_t j, int first, double u, bool crossfade,
                                      double diffusionCoef, double decayCoef, double dampingCoef,
                                      double& dampingState) {
    return TankHalfThrough(At<kReads>(lines[first], j), At<kReads>(lines[first + 1], j),
                           At<kReads>(lines[first + 2], j), u, crossfade, diffusionCoef, decayCoef, dampingCoef,
                           dampingState);
}

// Stores a pair's lanes into two lines' cells as RunFrame::store stores each value.
ULVETTA_ALWAYS_INLINE void StoreLanes(double* a, double* b, Pair v) {
    v = AsStored(v);
    *a = v[0];
    *b = v[1];
}

// One frame of two lines side by side, the left half's in lane 0 and the right half's in lane 1, for the
// elements (DelayElements.h) through TankHalfThrough: each lane is read and stored as its line alone would be.
// Plain lines: the outputs are the oldest entries.
struct PlainLanes {
    static constexpr Reads kReads = Reads::Plain;
    double* a;
    double* b;
    Pair gain;

    Pair cell() const { return Pair{*a, *b}; }
    void store(Pair v) const { StoreLanes(a, b, v); }
    void step() const {}
};

// Steadily read modulated lines (SteadyLine), read as ModulatedRead(SteadyFrame) reads each.
struct SteadyLanes {
    static constexpr Reads kReads = Reads::Modulated;
    double* a;
    double* b;
    Pair gain;
    const double* olderA;
    const double* olderB;
    Pair g;  // the excursions less their whole parts

    void store(Pair v) const { StoreLanes(a, b, v); }
    void step() const {}
};

ULVETTA_ALWAYS_INLINE Pair ModulatedRead(const SteadyLanes& l) {
    return (1.0 - l.g) * Pair{l.olderA[0], l.olderB[0]} + l.g * Pair{l.olderA[-1], l.olderB[-1]};
}

// Both tank halves over a chunk, from the fed-back oldest entries of lines 11 and 7 and the diffused input:
// the halves' inputs u (left, right) and outputs t. Frame by frame through all their elements rather than
// stage by stage, so that the damping one-poles' recursions run beside the rest of the tank's work instead
// of holding up a stage of their own. With plain lines both halves go side by side in one pair, lane 0 the
// left; otherwise each through TankHalf. hang(j, u, t) writes frame j's outputs into the halves' end lines
// and whatever else hangs off them.
template <Reads kReads, class Hang>
ULVETTA_ALWAYS_INLINE void TankFrames(RunLine* lines, int32_t j0, int n, const PlateChunk& c, bool crossfade,
                                      double diffusionCoef, double decayCoef, double dampingCoef, double& dampLeft,
                                      double& dampRight, Hang hang) {
    const double decayK = decayCoef;
    const double* d = c.diffused.top();
    const double* fromRight = lines[11].at - j0;
    const double* fromLeft = c.oldest7.top();
    if constexpr (kReads == Reads::Plain) {
        auto lanes = [&](int left, int right) {
            return PlainLanes{lines[left].at - j0, lines[right].at - j0, Pair{lines[left].gain, lines[right].gain}};
        };
        const PlainLanes a1 = lanes(4, 8), dl = lanes(5, 9), a2 = lanes(6, 10);
        auto at = [](const PlainLanes& l, int j) { return PlainLanes{l.a - j, l.b - j, l.gain}; };
        Pair state{dampLeft, dampRight};
        for (int j = 0; j < n; ++j) {
            const Pair u = decayK * Pair{fromRight[-j], fromLeft[-j]} + d[-j];
            const Pair t = TankHalfThrough(at(a1, j), at(dl, j), at(a2, j), u, crossfade, diffusionCoef, decayK,
                                           dampingCoef, state);
            hang(j, u, t);
        }
        dampLeft = state[0];
        dampRight = state[1];
    } else {
        double sl = dampLeft, sr = dampRight;
        for (int j = 0; j < n; ++j) {
            const double uL = decayK * fromRight[-j] + d[-j];
            const double uR = decayK * fromLeft[-j] + d[-j];
            const double t = TankHalf<kReads>(lines, j0 + j, 4, uL, crossfade, diffusionCoef, decayK, dampingCoef, sl);
            const double tr = TankHalf<kReads>(lines, j0 + j, 8, uR, false, diffusionCoef, decayK, dampingCoef, sr);
            hang(j, Pair{uL, uR}, Pair{t, tr});
        }
        dampLeft = sl;
        dampRight = sr;
    }
}

// Whether the tank's six read lines (4, 5, 6, 8, 9, 10) are all modulated and read steadily through the run.
ULVETTA_ALWAYS_INLINE bool SteadyTank(const RunLine* lines) {
    for (int k : {4, 5, 6, 8, 9, 10})
        if (!lines[k].mod || !lines[k].steady) return false;
    return true;
}

// TankFrames for a run in which SteadyTank holds, both halves side by side, with the six modulators'
// rotations stepped in the same loop (in pairs, as PlateChunk::Modulations steps them, the left line of each
// pair in lane 0) instead of worked out ahead: their recursions then run beside the damping one-poles', and
// the excursions go straight from register to read. The lines' values are held in locals (SteadyLine).
template <class Hang>
ULVETTA_ALWAYS_INLINE void SteadyTankFrames(RunLine* lines, int32_t j0, int n, const PlateChunk& c, bool crossfade,
                                            double diffusionCoef, double decayCoef, double dampingCoef,
                                            double& dampLeft, double& dampRight, Hang hang) {
    const double decayK = decayCoef;
    const double* d = c.diffused.top();
    const double* fromRight = lines[11].at - j0;
    const double* fromLeft = c.oldest7.top();
    const SteadyLine a4(lines[4], j0), a5(lines[5], j0), a6(lines[6], j0);
    const SteadyLine a8(lines[8], j0), a9(lines[9], j0), a10(lines[10], j0);
    const Pair whole1{a4.whole, a8.whole}, whole2{a5.whole, a9.whole}, whole3{a6.whole, a10.whole};
    const Pair gain1{a4.gain, a8.gain}, gain2{a5.gain, a9.gain}, gain3{a6.gain, a10.gain};
    RotationPair r48(lines[4], lines[8]), r59(lines[5], lines[9]), r610(lines[6], lines[10]);
    Pair state{dampLeft, dampRight};
    for (int j = 0; j < n; ++j) {
        const Pair m1 = r48.Step(), m2 = r59.Step(), m3 = r610.Step();
        const Pair u = decayK * Pair{fromRight[-j], fromLeft[-j]} + d[-j];
        auto lanes = [&](const SteadyLine& l, const SteadyLine& r, Pair gain, Pair m, Pair whole) {
            return SteadyLanes{l.at - j, r.at - j, gain, l.readAt - j, r.readAt - j, m - whole};
        };
        const Pair t = TankHalfThrough(lanes(a4, a8, gain1, m1, whole1), lanes(a5, a9, gain2, m2, whole2),
                                       lanes(a6, a10, gain3, m3, whole3), u, crossfade, diffusionCoef, decayK,
                                       dampingCoef, state);
        hang(j, u, t);
    }
    r48.Store(lines[4], lines[8]);
    r59.Store(lines[5], lines[9]);
    r610.Store(lines[6], lines[10]);
    dampLeft = state[0];
    dampRight = state[1];
}

// The plate's seven-tap sums of frame j of a run (the echo's, tap by tap).
ULVETTA_ALWAYS_INLINE double PlateTapsLeft(const LineRuns& r, int32_t j) {
    return PlateSumLeft([&](int i) { return r.Tap(i, j); });
}

ULVETTA_ALWAYS_INLINE double PlateTapsRight(const LineRuns& r, int32_t j) {
    return PlateSumRight([&](int i) { return r.Tap(i, j); });
}

// Lines 0..lineCount-1 (and the early lines when early is set) have storage, and taps 0..tapCount-1 point
// inside the lines they read. False before the first rebuild (mode or room size unset) or after a rebuild
// that configured fewer lines than the kernel needs. Storage and tap lengths change only in a rebuild, and
// the kernels keep every tap inside its line, so once the lines pass for a rebuild and mode they are not
// examined again until the next.
bool NetworkReady(ReverbEngine& e, int lineCount, int tapCount, bool early);

// A kernel's network lines and taps, run by run, and its early lines as stepping views, for the length of
// one block, during which the processor flushes denormals.
struct NetworkViews {
    FlushDenormals flushDenormals;
    LineRuns runs;
    LineView early[ReverbEngine::kEarlyLines];
    bool hasEarly = false;

    ULVETTA_ALWAYS_INLINE void Load(ReverbEngine& e, int lines, int tapsUsed, bool withEarly) {
        runs.Load(e.delayLines, lines, e.outputTaps, network::kTapLine, tapsUsed);
        hasEarly = withEarly;
        if (hasEarly)
            for (int i = 0; i < ReverbEngine::kEarlyLines; ++i) early[i] = ViewOf(e.earlyLines[i]);
    }

    ULVETTA_ALWAYS_INLINE void Store(ReverbEngine& e) const {
        runs.Store(e.delayLines, e.outputTaps);
        if (hasEarly)
            for (int i = 0; i < ReverbEngine::kEarlyLines; ++i) StoreIndex(e.earlyLines[i], early[i]);
    }
};

}  // namespace ulvetta
