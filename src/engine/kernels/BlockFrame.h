// The block frame around every kernel: the driver that runs the steps common to all of them before and
// after the kernel's frames (RunBlock, shaped by the kernel's BlockPolicy), and the per-frame pieces the
// kernels call inside their loops (the wet/dry mix with its meter, guard against non-finite input), defined
// inline so that they compile into those loops.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ReverbEngine.h"

namespace ulvetta {

// An input sample as the networks take it: a non-finite one (from a faulty upstream source) as silence,
// and one beyond +/-2^20 (120 dB over full scale, as from a float file read with the wrong byte order)
// limited to that, so that no sum or gain of the input stage can overflow and poison the recirculating
// state. Audio within that range passes unchanged.
constexpr float kInputLimit = 1048576.0f;
ULVETTA_ALWAYS_INLINE float saneInput(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v > kInputLimit ? kInputLimit : (v < -kInputLimit ? -kInputLimit : v);
}

// saneInput on count consecutive samples, four at a time: each lane is tested and limited as saneInput
// does it (no arithmetic, so the results are the same to the bit).
ULVETTA_ALWAYS_INLINE void saneSamples(const float* in, float* out, int64_t count) {
    typedef float Quad __attribute__((vector_size(16)));
    typedef int32_t QuadBits __attribute__((vector_size(16)));
    const Quad largest = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    const Quad high = {kInputLimit, kInputLimit, kInputLimit, kInputLimit}, low = -high, zero = {};
    const QuadBits magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Quad v, a;
        QuadBits bits;
        std::memcpy(&v, in + i, sizeof v);
        std::memcpy(&bits, &v, sizeof v);
        bits &= magnitude;
        std::memcpy(&a, &bits, sizeof a);
        v = a <= largest ? v : zero;  // false for an infinity and a NaN
        v = v > high ? high : v;
        v = v < low ? low : v;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < count; ++i) out[i] = saneInput(in[i]);
}

// A mixed output sample as float. A result below the smallest normal float (-759 dB) becomes an exact
// zero instead of a denormal: a decaying tail otherwise sends denormal floats through the conversion, the
// output and the meters for minutes of silence, each many times slower than ordinary arithmetic.
constexpr double kSmallestOutput = 1.1754943508222875e-38;  // FLT_MIN
ULVETTA_ALWAYS_INLINE float toOutputFloat(double v) {
    return std::fabs(v) < kSmallestOutput ? 0.0f : static_cast<float>(v);
}

// The mix and its meter over a stretch of frames, with the gains, the meter's smoother and peak and the
// non-finite flag held here rather than in the engine, where every output store (a float that might alias
// them) would make the compiler store and reload them frame after frame. Store puts them back.
struct ReverbEngine::Mixer {
    double wet, dry;
    int32_t source;
    float c0, c1, c2, c3, c4;  // the smoother's b0, b1, b2, a1, a2
    float x1, x2, y1, y2;
    float peak;
    bool poisoned;
    bool saneDry;  // the input was made sane for the block (makeSaneInput)

    Mixer(const ReverbEngine& e, double wetGain, double dryGain)
        : wet(wetGain),
          dry(dryGain),
          source(e.meterSource),
          c0(e.smoothCoefs[0]),
          c1(e.smoothCoefs[1]),
          c2(e.smoothCoefs[2]),
          c3(e.smoothCoefs[3]),
          c4(e.smoothCoefs[4]),
          x1(e.smoothState[0]),
          x2(e.smoothState[1]),
          y1(e.smoothState[2]),
          y2(e.smoothState[3]),
          peak(e.meterPeak_),
          poisoned(e.poisoned_),
          saneDry(e.inputSane_) {}

    void Store(ReverbEngine& e) const {
        e.smoothState[0] = x1;
        e.smoothState[1] = x2;
        e.smoothState[2] = y1;
        e.smoothState[3] = y2;
        e.meterPeak_ = peak;
        e.poisoned_ = poisoned;
    }

    // One sample through the meter's 2.1 Hz low-pass (single precision); returns its output.
    ULVETTA_ALWAYS_INLINE float Smooth(float v) {
        const float y = c0 * v + c1 * x1 + c2 * x2 - c3 * y1 - c4 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Writes (or adds) one output frame at sample offset `at`: wet x wet gain + dry input (made sane) x dry
    // gain, rounded to float; runs the wet or the output meter when it is the meter's source.
    ULVETTA_ALWAYS_INLINE void Frame(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                                     int at, int accumulate, double wetLeft, double wetRight) {
        const float dryLeft = saneDry ? inLeft[at] : saneInput(inLeft[at]);
        const float dryRight = saneDry ? inRight[at] : saneInput(inRight[at]);
        float l = toOutputFloat(wetLeft * wet + dryLeft * dry);
        float r = toOutputFloat(wetRight * wet + dryRight * dry);
        if (!std::isfinite(l) || !std::isfinite(r)) {
            // The network's state is no longer finite: this frame gets the dry signal alone, and the block
            // driver silences the networks after the block.
            poisoned = true;
            wetLeft = wetRight = 0.0;
            l = toOutputFloat(dryLeft * dry);
            r = toOutputFloat(dryRight * dry);
        }
        if (accumulate) {
            outLeft[at] += l;
            outRight[at] += r;
        } else {
            outLeft[at] = l;
            outRight[at] = r;
        }
        if (source == 2) {
            const float v = toOutputFloat(std::max(std::fabs(wetLeft), std::fabs(wetRight)) * wet);
            peak = std::max(peak, Smooth(v));
        } else if (source == 1) {
            // The output as stored (a sum when accumulating; the later channel when both are one buffer).
            peak = std::max(peak, Smooth(std::max(std::fabs(outLeft[at]), std::fabs(outRight[at]))));
        }
    }

#if defined(__SSE2__)
    // Frame as it does it, for frames j and j + 1 of a stretch at sample offset `at` of channel buffers with
    // a stride of one sample that do not overlap, the dry input made sane, and the wet signal in strips
    // (frame j at [-j]). Both frames' samples go in one operation per channel; the meter takes them in
    // turn. Returns false, having changed nothing, when an output sample is not finite: Frame then deals
    // with each frame.
    ULVETTA_ALWAYS_INLINE bool TwoFrames(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                                         int at, int accumulate, const double* wetLeft, const double* wetRight,
                                         int j) {
        // Lane 0 frame j, lane 1 frame j + 1 (a strip holds frame j + 1 first).
        const __m128d wl = _mm_shuffle_pd(_mm_loadu_pd(wetLeft - j - 1), _mm_loadu_pd(wetLeft - j - 1), 1);
        const __m128d wr = _mm_shuffle_pd(_mm_loadu_pd(wetRight - j - 1), _mm_loadu_pd(wetRight - j - 1), 1);
        const __m128d dl = _mm_cvtps_pd(TwoFloats(inLeft + at));
        const __m128d dr = _mm_cvtps_pd(TwoFloats(inRight + at));
        const __m128d wetGain = _mm_set1_pd(wet), dryGain = _mm_set1_pd(dry);
        __m128 l = OutputFloats(_mm_add_pd(_mm_mul_pd(wl, wetGain), _mm_mul_pd(dl, dryGain)));
        __m128 r = OutputFloats(_mm_add_pd(_mm_mul_pd(wr, wetGain), _mm_mul_pd(dr, dryGain)));
        // Finite when the magnitude is at most FLT_MAX (an infinity is above it, a NaN compares false).
        const __m128 both = _mm_movelh_ps(l, r);
        if (_mm_movemask_ps(_mm_cmple_ps(AbsFloats(both), _mm_set1_ps(FLT_MAX))) != 0xF) return false;
        if (accumulate) {
            l = _mm_add_ps(TwoFloats(outLeft + at), l);
            r = _mm_add_ps(TwoFloats(outRight + at), r);
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(outLeft + at), l);
        _mm_storel_pi(reinterpret_cast<__m64*>(outRight + at), r);
        // The meter takes frame j (lane 0), then frame j + 1 (lane 1).
        __m128 v;
        if (source == 2)
            v = OutputFloats(_mm_mul_pd(_mm_max_pd(AbsDoubles(wl), AbsDoubles(wr)), wetGain));
        else if (source == 1)
            v = _mm_max_ps(AbsFloats(l), AbsFloats(r));  // as stored; finite, so as std::max picks
        else
            return true;
        peak = std::max(peak, Smooth(_mm_cvtss_f32(v)));
        peak = std::max(peak, Smooth(_mm_cvtss_f32(_mm_shuffle_ps(v, v, 1))));
        return true;
    }

    // Two floats from p in lanes 0 and 1 (2 and 3 zero).
    static ULVETTA_ALWAYS_INLINE __m128 TwoFloats(const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static ULVETTA_ALWAYS_INLINE __m128d AbsDoubles(__m128d v) {
        return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    }
    static ULVETTA_ALWAYS_INLINE __m128 AbsFloats(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
    // toOutputFloat on both lanes (into float lanes 0 and 1).
    static ULVETTA_ALWAYS_INLINE __m128 OutputFloats(__m128d v) {
        const __m128d tiny = _mm_cmplt_pd(AbsDoubles(v), _mm_set1_pd(kSmallestOutput));
        return _mm_cvtpd_ps(_mm_andnot_pd(tiny, v));
    }
#endif
};

ULVETTA_ALWAYS_INLINE void ReverbEngine::mixOutput(float* outLeft, float* outRight, const float* inLeft,
                                                   const float* inRight, int frame, int stride, int accumulate,
                                                   double wetLeft, double wetRight, double wet, double dry) {
    Mixer m(*this, wet, dry);
    m.Frame(outLeft, outRight, inLeft, inRight, frame * stride, accumulate, wetLeft, wetRight);
    m.Store(*this);
}

ULVETTA_ALWAYS_INLINE void ReverbEngine::mixFrames(float* outLeft, float* outRight, const float* inLeft,
                                                   const float* inRight, int first, int n, int stride,
                                                   int accumulate, const double* wetLeft, const double* wetRight) {
    Mixer m(*this, wetGain, dryGain);
    int j = 0;
#if defined(__SSE2__)
    // Separate channel buffers, one sample apart from frame to frame: two frames at a time.
    const auto left = reinterpret_cast<uintptr_t>(outLeft), right = reinterpret_cast<uintptr_t>(outRight);
    const uintptr_t span = static_cast<uintptr_t>(first + n) * sizeof(float);
    if (stride == 1 && m.saneDry && (left + span <= right || right + span <= left)) {
        for (; j + 2 <= n; j += 2) {
            if (m.TwoFrames(outLeft, outRight, inLeft, inRight, first + j, accumulate, wetLeft, wetRight, j)) continue;
            for (int k = j; k < j + 2; ++k)
                m.Frame(outLeft, outRight, inLeft, inRight, first + k, accumulate, wetLeft[-k], wetRight[-k]);
        }
    }
#endif
    for (; j < n; ++j)
        m.Frame(outLeft, outRight, inLeft, inRight, (first + j) * stride, accumulate, wetLeft[-j], wetRight[-j]);
    m.Store(*this);
}

ULVETTA_ALWAYS_INLINE void ReverbEngine::makeStereo(const float* inLeft, const float* inRight, int frames,
                                                    int stride) {
    float* scratch = growScratch(2 * frames);
    const float gain = static_cast<float>(inputGain);
    for (int i = 0; i < frames; ++i) {
        scratch[2 * i] = inLeft[i * stride] * gain;
        scratch[2 * i + 1] = inRight[i * stride] * gain;
    }
}

// One block: the end-of-stream latch, the meter decay and the input meter (in the order the policy states),
// the input stage, the kernel's frames (kFrames writes every output frame), the block's meter and the
// network's denormal clean-up, then the number of frames that carry signal.
template <const BlockPolicy& kPolicy, ReverbEngine::KernelFrames kFrames>
ULVETTA_ALWAYS_INLINE int ReverbEngine::RunBlock(float* outLeft, float* outRight, const float* inLeft,
                                                 const float* inRight, int frames, int stride, int accumulate,
                                                 int flush) {
    // The kernels with an input stage read a sane copy of the input; the others test it where they read it.
    inputSane_ = kPolicy.input != InputStage::None && frames > 0;
    if (inputSane_) makeSaneInput(inLeft, inRight, frames, stride);
    if (kPolicy.meterBeforeLatch && frames > 0) meterBlockInput(inLeft, inRight, frames, stride);
    latchEndOfStream(flush, kPolicy.end);
    if (frames <= 0) return 0;
    if (!kPolicy.meterBeforeLatch) meterBlockInput(inLeft, inRight, frames, stride);
    if (kPolicy.input == InputStage::MonoColoured) {
        makeColouredMono(inLeft, inRight, frames, stride);
    } else if (kPolicy.input == InputStage::Stereo) {
        makeStereo(inLeft, inRight, frames, stride);
        filterStereo(monoBuffer.get(), frames);
    }
    startMeter();
    (this->*kFrames)(outLeft, outRight, inLeft, inRight, frames, stride, accumulate);
    if (poisoned_) {
        poisoned_ = false;
        SilenceNetworks();
    }
    finishMeter();
    if (kPolicy.flushNetworkStates) flushKernelStates();
    if (kPolicy.end == EndOfStream::ResponseLength) return countedLength(frames, flush);
    return trimmedLength(outLeft, outRight, frames, stride);
}

}  // namespace ulvetta
