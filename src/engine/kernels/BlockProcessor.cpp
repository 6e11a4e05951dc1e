// The block processor: the real-time entry into the engine. Runs the common input stage (meter, mono sum,
// filter sections), the kernel of the current mode, the wet/dry mix, the meters and the end-of-stream tail
// trimming. Called on the streaming thread with the core's lock held; allocates only to grow the mono
// scratch buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernels/BlockFrame.h"

namespace ulvetta {

namespace {

constexpr double kMeterDecayPerMs = 0.9993910013652971;  // -0.00529 dB per millisecond

// Zero or denormal float: its exponent field is zero.
inline bool exponentIsZero(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0;
}

}  // namespace

void ReverbEngine::raiseLevel(float peak) {
    if (owner != nullptr) owner->level = std::max(owner->level, peak);
}

void ReverbEngine::cleanSmoothState() {
    for (float& s : smoothState)
        if (exponentIsZero(s)) s = 0.0f;
}

void ReverbEngine::latchEndOfStream(int flush, EndOfStream rule) {
    if (rule == EndOfStream::ResponseLength) {
        // The tail is the response's length after the last input frame, counted from the first flush block.
        if (flush && !flushLatched) {
            flushLatched = true;
            tailCountdown = response_ ? std::max(0, response_->irLength - 1) : 0;
        }
        return;
    }
    if (!flushLatched) flushLatched = (flush != 0);
    if (!flushLatched) return;
    // A line out of the signal path is never written again, so whatever it still holds (from before
    // "Pre Delay" went to 0, or from the echo of another mode) would hold the tail open forever.
    const bool preDelayInPath =
        rule == EndOfStream::PreDelayAlways || (rule == EndOfStream::PreDelayWhenOn && preDelayOn);
    if (!preDelayInPath) {
        tailTrimArmed = true;
        return;
    }
    bool silent = true;
    for (int32_t i = 0; i < preDelayLine.length && silent; ++i) {
        const double v = preDelayLine.samples[i];
        silent = (v >= -kTiny && v <= kTiny);
    }
    if (silent) tailTrimArmed = true;
}

void ReverbEngine::decayMeter(int frames) {
    if (owner == nullptr || sampleRate <= 0) return;
    const int ms = static_cast<int>(static_cast<int64_t>(frames) * 1000 / sampleRate);
    // A host's blocks mostly keep their length: the power is worked out again only when ms changes.
    if (ms != meterDecayMs_) {
        meterDecayMs_ = ms;
        meterDecayFactor_ = static_cast<float>(std::pow(kMeterDecayPerMs, ms));
    }
    owner->level = owner->level * meterDecayFactor_;
}

void ReverbEngine::meterInput(const float* inLeft, const float* inRight, int frames, int stride) {
    const float gain = static_cast<float>(inputGain);
    Mixer meter(*this, wetGain, dryGain);
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float l = inputSane_ ? inLeft[i * stride] : saneInput(inLeft[i * stride]);
        const float r = inputSane_ ? inRight[i * stride] : saneInput(inRight[i * stride]);
        peak = std::max(peak, meter.Smooth(std::max(std::fabs(l), std::fabs(r)) * gain));
    }
    meter.Store(*this);
    raiseLevel(peak);
    cleanSmoothState();
}

void ReverbEngine::makeSaneInput(const float*& inLeft, const float*& inRight, int frames, int stride) {
    // The copy is read exactly as the input would have been: frame i at [i x stride] from each channel's
    // pointer, whatever the stride's sign. The channels share the copy's slots two apart, or (a stride of
    // one sample) lie one after the other.
    const int64_t span = static_cast<int64_t>(frames - 1) * (stride < 0 ? -stride : stride);
    const bool adjacent = stride == 1 || stride == -1;
    const int64_t count = adjacent ? 2 * static_cast<int64_t>(frames) : span + 2;
    if (saneCapacity < count) {
        saneBuffer.reset();
        saneBuffer.reset(new float[count]);
        saneCapacity = count;
    }
    float* const first = saneBuffer.get() + (stride < 0 ? span : 0);
    float* const left = first;
    float* const right = adjacent ? first + frames : first + 1;
    if (stride == 1) {
        saneSamples(inLeft, left, frames);
        saneSamples(inRight, right, frames);
    } else if (stride == 2 && inRight == inLeft + 1) {
        saneSamples(inLeft, left, 2 * static_cast<int64_t>(frames));
    } else {
        for (int64_t i = 0; i < frames; ++i) {
            left[i * stride] = saneInput(inLeft[i * stride]);
            right[i * stride] = saneInput(inRight[i * stride]);
        }
    }
    inLeft = left;
    inRight = right;
}

float* ReverbEngine::growScratch(int32_t count) {
    if (monoCapacity < count) {
        // The old buffer goes first, so that the peak footprint stays one buffer.
        monoBuffer.reset();
        monoBuffer.reset(new float[count]);
        monoCapacity = count;
    }
    return monoBuffer.get();
}

void ReverbEngine::makeMono(const float* inLeft, const float* inRight, int frames, int stride) {
    float* mono = growScratch(frames);
    const float gain = static_cast<float>(inputGain);
    for (int i = 0; i < frames; ++i) {
        const float l = inLeft[i * stride];
        const float r = inRight[i * stride];
        mono[i] = (l + r) * 0.5f * gain;
    }
}

namespace {

bool isPassThrough(const BiquadSection& s) {
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// What filtering with the pass-through coefficients leaves in one channel's history: outputs equal to the
// inputs, the last two of them (or the previous ones for a one-sample block).
void passThroughHistory(double& x1, double& x2, double& y1, double& y2, const float* last, int count, int step) {
    if (count > 1) {
        x2 = y2 = flushTiny(last[-step]);
    } else {
        x2 = flushTiny(x1);
        y2 = flushTiny(y1);
    }
    x1 = y1 = flushTiny(last[0]);
}

}  // namespace

// A section set to pass-through leaves the samples as they are, so it is skipped; only its history moves on,
// from the samples as the sections before it left them. The others run together in one pass.
void ReverbEngine::filterMono(int frames) {
    float* mono = monoBuffer.get();
    BiquadSection* active[3];
    int count = 0;
    auto runActive = [&] {
        FilterChain(active, count, frames, [&](int i) { return mono[i]; }, [&](int i, float v) { mono[i] = v; });
        count = 0;
    };
    for (int i = 0; i < 3; ++i) {
        BiquadSection& s = filterSections[i];
        if (!isPassThrough(s)) {
            active[count++] = &s;
            continue;
        }
        runActive();
        passThroughHistory(s.x1L, s.x2L, s.y1L, s.y2L, mono + frames - 1, frames, 1);
    }
    runActive();
}

// In one pass unless a pass-through section sits between two active ones: a pass-through section before
// every active one takes its history from the last two mono sums, one after them from the last two filtered
// samples (both kept before the colour changes them); otherwise stage after stage.
void ReverbEngine::makeColouredMono(const float* inLeft, const float* inRight, int frames, int stride) {
    BiquadSection* active[3];
    bool beforeActive[3];
    int count = 0;
    bool between = false;
    for (int i = 0; i < 3; ++i) {
        BiquadSection& s = filterSections[i];
        beforeActive[i] = count == 0;
        if (isPassThrough(s)) continue;
        between = between || (i > 0 && isPassThrough(filterSections[i - 1]) && count > 0);
        active[count++] = &s;
    }
    float colour = static_cast<float>(colourState);
    const float cutoff = static_cast<float>(colourCutoff);
    if (between) {
        makeMono(inLeft, inRight, frames, stride);
        filterMono(frames);
        float* mono = monoBuffer.get();
        for (int i = 0; i < frames; ++i) mono[i] = colour = colour + (mono[i] - colour) * cutoff;
        colourState = colour;
        return;
    }
    float* mono = growScratch(frames);
    const float gain = static_cast<float>(inputGain);
    float sums[2] = {0.0f, 0.0f}, filtered[2] = {0.0f, 0.0f};  // of the block's last two frames
    FilterChain(
        active, count, frames,
        [&](int i) {
            const float l = inLeft[i * stride];
            const float r = inRight[i * stride];
            sums[0] = sums[1];
            return sums[1] = (l + r) * 0.5f * gain;
        },
        [&](int i, float v) {
            filtered[0] = filtered[1];
            filtered[1] = v;
            mono[i] = colour = colour + (v - colour) * cutoff;
        });
    colourState = colour;
    for (int i = 0; i < 3; ++i) {
        BiquadSection& s = filterSections[i];
        if (isPassThrough(s))
            passThroughHistory(s.x1L, s.x2L, s.y1L, s.y2L, (beforeActive[i] ? sums : filtered) + 1, frames, 1);
    }
}

void ReverbEngine::filterStereo(float* frames, int count) {
    for (int i = 0; i < 3; ++i) {
        BiquadSection& s = filterSections[i];
        if (!isPassThrough(s)) {
            ProcessInterleaved(s, frames, count);
            continue;
        }
        passThroughHistory(s.x1L, s.x2L, s.y1L, s.y2L, frames + 2 * (count - 1), count, 2);
        passThroughHistory(s.x1R, s.x2R, s.y1R, s.y2R, frames + 2 * (count - 1) + 1, count, 2);
    }
}

void ReverbEngine::finishMeter() {
    if (meterSource != 1 && meterSource != 2) return;
    raiseLevel(meterPeak_);
    cleanSmoothState();
}

// The colour states (the second is the echo's right channel) and the two damping states.
void ReverbEngine::flushKernelStates() {
    colourState = flushTiny(colourState);
    colourState2 = flushTiny(colourState2);
    dampingStateLeft = flushTiny(dampingStateLeft);
    dampingStateRight = flushTiny(dampingStateRight);
}

int ReverbEngine::trimmedLength(const float* outLeft, const float* outRight, int frames, int stride) const {
    if (!tailTrimArmed) return frames;
    for (int i = frames - 1; i >= 0; --i) {
        const float l = outLeft[i * stride], r = outRight[i * stride];
        if (l < -kTiny || l > kTiny || r < -kTiny || r > kTiny) return i + 1;
    }
    return 0;
}

int ReverbEngine::countedLength(int frames, int flush) {
    if (!flush) return frames;
    const int produced = std::min(frames, tailCountdown);
    tailCountdown -= produced;
    return produced;
}

int ReverbEngine::ProcessBlock(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                               int frames, int stride, int accumulate, int flush) {
    switch (mode) {
        case 7:
            return processEcho(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
        case 2:
        case 6:
            return processExtendedPlate(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
        case 3:
        case 4:
        case 5:
            return processConvolution(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
        default:
            return processPlate(outLeft, outRight, inLeft, inRight, frames, stride, accumulate, flush);
    }
}

namespace {
// A mode whose network does not exist (yet) passes the dry signal; nothing in a line holds the tail.
constexpr BlockPolicy kDryBlock = {false, EndOfStream::PreDelayNever, InputStage::None, false};
}  // namespace

int ReverbEngine::processDry(float* outLeft, float* outRight, const float* inLeft, const float* inRight,
                             int frames, int stride, int accumulate, int flush) {
    return RunBlock<kDryBlock, &ReverbEngine::dryFrames>(outLeft, outRight, inLeft, inRight, frames, stride,
                                                        accumulate, flush);
}

ULVETTA_ALWAYS_INLINE void ReverbEngine::dryFrames(float* outLeft, float* outRight, const float* inLeft,
                                                   const float* inRight, int frames, int stride, int accumulate) {
    for (int i = 0; i < frames; ++i) mixOutput(outLeft, outRight, inLeft, inRight, i, stride, accumulate, 0.0, 0.0);
}

}  // namespace ulvetta
