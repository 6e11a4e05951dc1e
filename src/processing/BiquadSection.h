// A second-order direct-form-I filter section with separate left/right state and one coefficient set,
// used for the engine's input low-pass, high-pass and peaking "notch". Design and processing never allocate.
#pragma once

namespace ulvetta {

// Values strictly inside (-kTiny, +kTiny) (-313 dB) are flushed to 0.0 in recirculating state.
constexpr double kTiny = 2.2387211385683394e-16;

inline double flushTiny(double v) { return (v > -kTiny && v < kTiny) ? 0.0 : v; }

struct BiquadSection {
    double x1L = 0.0, x2L = 0.0;
    double x1R = 0.0, x2R = 0.0;
    double y1L = 0.0, y2L = 0.0;
    double y1R = 0.0, y2R = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;

    // b0 = 1, everything else 0: the input passes unchanged.
    void SetBypass();
};

// Low-pass and high-pass at Q 0.5 (no resonant peak) for integer frequency and rate in Hz.
void DesignLowPass(BiquadSection& s, int sampleRate, int frequency);
void DesignHighPass(BiquadSection& s, int sampleRate, int frequency);
// Peaking equaliser; a gain of exactly 1.0 dB writes the bypass set.
void DesignNotch(BiquadSection& s, int sampleRate, int frequency, double q, double gainDb);

// Filters count float samples in place with the left state (double arithmetic; the unrounded output is
// kept as state), then flushes tiny states.
void ProcessMono(BiquadSection& s, float* samples, int count);
// Filters count interleaved (left, right) float frames in place, each channel with its own state.
void ProcessInterleaved(BiquadSection& s, float* frames, int count);

// Runs count float samples through sections[0..n-1] in turn (n at most 3), each with its left state (double
// arithmetic; the unrounded output is kept as state), in one pass: sample i is in(i), its result goes to
// out(i, y), in order. Then flushes tiny states. ProcessMono is the chain of one section.
// The sections work skewed, section k on the frame k before the first section's, each taking the sample the
// one before it gave in the previous step: every section then finds its input ready, and the processor
// runs the sections' recursions side by side instead of following one frame's long path through them all.
template <int N, class In, class Out>
void FilterChain(BiquadSection* const* sections, int count, In in, Out out) {
    if constexpr (N == 0) {
        for (int i = 0; i < count; ++i) out(i, in(i));
    } else {
        double b0[N], b1[N], b2[N], a1[N], a2[N], x1[N], x2[N], y1[N], y2[N];
        float carry[N] = {};  // carry[k]: the sample section k takes next
        for (int k = 0; k < N; ++k) {
            const BiquadSection& s = *sections[k];
            b0[k] = s.b0, b1[k] = s.b1, b2[k] = s.b2, a1[k] = s.a1, a2[k] = s.a2;
            x1[k] = s.x1L, x2[k] = s.x2L, y1[k] = s.y1L, y2[k] = s.y2L;
        }
        for (int i = 0; i < count + N - 1; ++i) {
            for (int k = N - 1; k >= 0; --k) {
                const int f = i - k;
                if (f < 0 || f >= count) continue;
                const double x = k == 0 ? in(f) : carry[k];
                const double y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
                x2[k] = x1[k];
                x1[k] = x;
                y2[k] = y1[k];
                y1[k] = y;
                if (k + 1 < N)
                    carry[k + 1] = static_cast<float>(y);
                else
                    out(f, static_cast<float>(y));
            }
        }
        for (int k = 0; k < N; ++k) {
            BiquadSection& s = *sections[k];
            s.x1L = flushTiny(x1[k]);
            s.x2L = flushTiny(x2[k]);
            s.y1L = flushTiny(y1[k]);
            s.y2L = flushTiny(y2[k]);
        }
    }
}

template <class In, class Out>
void FilterChain(BiquadSection* const* sections, int n, int count, In in, Out out) {
    switch (n) {
        case 0: return FilterChain<0>(sections, count, in, out);
        case 1: return FilterChain<1>(sections, count, in, out);
        case 2: return FilterChain<2>(sections, count, in, out);
        default: return FilterChain<3>(sections, count, in, out);
    }
}

}  // namespace ulvetta
