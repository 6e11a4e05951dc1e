// The LV2 plugin loaded from the build tree through lilv, as a host loads it: it must sound exactly like
// the renderer, restore a session exactly and start clean after activation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "Lv2Ports.h"
#include "cli/CliHarness.h"
#include "filter/ReverbCore.h"

namespace ulvetta::testing {
namespace {

using lv2::kParamSymbols;

// Planar stereo.
struct Stereo {
  std::vector<float> left, right;
  size_t frames() const { return left.size(); }
};

// A burst of noise with a different sine on each side, then silence: frames long at rate.
Stereo testSignal(int rate, size_t frames) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
  for (size_t i = 0; i < frames / 2; ++i) {
    s.left[i] = noise(gen) + 0.25f * std::sin(2.0f * 3.14159265f * 440.0f * i / rate);
    s.right[i] = noise(gen) + 0.25f * std::sin(2.0f * 3.14159265f * 660.0f * i / rate);
  }
  return s;
}

// Runs the signal and then silence through the host up to total frames, in blocks of block frames but for
// the last block of the signal, which ends with it as a file ends. The cycle boundaries matter: the networks
// clean their tiny states at the end of each block, so the test cuts the cycles where the renderer does.
Stereo runPlugin(Lv2Host& host, const Stereo& in, uint32_t block, size_t total) {
  Stereo padded = in, out{std::vector<float>(total + block), std::vector<float>(total + block)};
  padded.left.resize(total + block);
  padded.right.resize(total + block);
  for (size_t done = 0; done < total;) {
    const uint32_t n = done < in.frames() ? static_cast<uint32_t>(std::min<size_t>(block, in.frames() - done)) : block;
    host.run(&padded.left[done], &padded.right[done], &out.left[done], &out.right[done], n);
    done += n;
  }
  out.left.resize(total);
  out.right.resize(total);
  return out;
}

// Sets every parameter port to the value a fresh core holds after selecting algorithm, in the port's units.
void setAlgorithmPorts(Lv2Host& host, int algorithm) {
  ReverbCore core;
  core.setValue(kAlgorithm, algorithm);
  for (int32_t id = 0; id < kParamCount; ++id) {
    const double steps = core.getValue(id);
    const double shown = id == kAlgorithm || id == kMeterSource ? steps : steps / kParamTable[id].scale;
    ASSERT_TRUE(host.setControl(kParamSymbols[id], static_cast<float>(shown))) << kParamSymbols[id];
  }
}

class Lv2PluginTest : public CliTest {
 protected:
  // The frames of out that differ from the renderer's interleaved output, and the first of them.
  static std::pair<long long, long long> mismatches(const Stereo& out, const Audio& expected) {
    long long count = 0, first = -1;
    for (long long i = 0; i < expected.frames(); ++i) {
      if (out.left[i] != expected.floats[2 * i] || out.right[i] != expected.floats[2 * i + 1]) {
        if (first < 0) first = i;
        ++count;
      }
    }
    return {count, first};
  }

  // Writes the signal as a float WAV and renders it with ulvetta; returns the renderer's output.
  Audio render(const Stereo& in, int rate, const std::vector<std::string>& options) {
    std::vector<float> interleaved;
    for (size_t i = 0; i < in.frames(); ++i) interleaved.insert(interleaved.end(), {in.left[i], in.right[i]});
    write("in.wav", rate, 2, interleaved);
    std::vector<std::string> args = {"render", "in.wav", "out.wav"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read("out.wav");
  }
};

TEST_F(Lv2PluginTest, SoundsExactlyLikeTheRendererForEveryAlgorithmRateAndBlock) {
  for (int rate : {44100, 96000}) {
    const Stereo in = testSignal(rate, static_cast<size_t>(rate / 5));
    for (uint32_t block : {64u, 1000u}) {
      for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
        SCOPED_TRACE("rate " + std::to_string(rate) + ", block " + std::to_string(block) + ", algorithm " +
                     std::to_string(algorithm));
        const Audio expected =
            render(in, rate, {"--algorithm", std::to_string(algorithm), "--block", std::to_string(block)});
        ASSERT_EQ(expected.channels, 2);
        Lv2Host host({ULVETTA_LV2_BUNDLE}, lv2::kPluginUri, rate);
        ASSERT_TRUE(host.ok());
        setAlgorithmPorts(host, algorithm);
        host.activate();
        const Stereo out = runPlugin(host, in, block, static_cast<size_t>(expected.frames()));
        const auto [count, first] = mismatches(out, expected);
        EXPECT_EQ(count, 0) << "first differing frame " << first << " of " << expected.frames();
      }
    }
  }
}

// Settings edited as the renderer's --set edits them, saved as a user preset, exported as an LV2 preset and
// applied by the host: the plugin sounds like the renderer given the preset file.
TEST_F(Lv2PluginTest, AnExportedUserPresetSoundsLikeItsSettingsFile) {
  const RunResult saved = run(sets({"presets", "--dir", "p", "save", "Dark Hall", "--algorithm", "5"},
                                   {"Decay=80", "Notch Q=0.7", "Output Level Wet=-9.5", "Low Pass Freq=6500",
                                    "Early Reflections=-Inf.", "Input Gain=-3.5"}));
  ASSERT_EQ(saved.status, 0) << saved.err;
  const RunResult exported = run({"presets", "--dir", "p", "export-lv2", "user.lv2"});
  ASSERT_EQ(exported.status, 0) << exported.err;

  const int rate = 44100;
  const Stereo in = testSignal(rate, 10000);
  const Audio expected = render(in, rate, {"--state", "p/Dark Hall.stp", "--block", "500"});
  Lv2Host host({ULVETTA_LV2_BUNDLE, (dir_ / "user.lv2").string()}, lv2::kPluginUri, rate);
  ASSERT_TRUE(host.ok());
  ASSERT_TRUE(host.applyPreset(std::string(lv2::kPluginUri) + ":user-preset:Dark%20Hall"));
  host.activate();
  const auto [count, first] = mismatches(runPlugin(host, in, 500, static_cast<size_t>(expected.frames())), expected);
  EXPECT_EQ(count, 0) << "first differing frame " << first << " of " << expected.frames();
}

// The meter and load ports carry the core's figures as they stand after each block: those of a core given
// the same settings and the same blocks.
TEST_F(Lv2PluginTest, MeterAndLoadPortsShowTheFiguresOfEachBlock) {
  const int rate = 44100;
  const Stereo in = testSignal(rate, 16384);
  for (int algorithm : {0, 3}) {
    Lv2Host host({ULVETTA_LV2_BUNDLE}, lv2::kPluginUri, rate);
    ASSERT_TRUE(host.ok());
    setAlgorithmPorts(host, algorithm);
    host.activate();
    ReverbCore core;
    core.setFormat(static_cast<float>(rate), 0, 2, 2);
    core.applyAll();
    core.setValue(kAlgorithm, algorithm);
    core.startStreaming();
    std::vector<float> out(4 * 512);
    for (size_t done = 0; done < in.frames(); done += 512) {
      host.run(&in.left[done], &in.right[done], &out[0], &out[512], 512);
      core.processStereo(&in.left[done], &in.right[done], &out[1024], &out[1536], 512, 1, 0, 0, 0);
      ASSERT_EQ(host.control("meter"), core.getStatus(kStatusLevel)) << "algorithm " << algorithm << ", frame " << done;
      ASSERT_EQ(host.control("load"), core.getStatus(kStatusLoad)) << "algorithm " << algorithm;
    }
    EXPECT_GT(host.control("meter"), 0.0f);
    core.stopStreaming();
  }
}

// A session saved mid-tail restores exactly in a new host; deactivated and activated again, a plugin starts
// from silence, so the same input gives the same output.
TEST_F(Lv2PluginTest, ASavedSessionRestoresExactlyAndActivationStartsClean) {
  const int rate = 48000;
  const Stereo in = testSignal(rate, rate);
  Lv2Host original({ULVETTA_LV2_BUNDLE}, lv2::kPluginUri, rate);
  ASSERT_TRUE(original.ok());
  setAlgorithmPorts(original, 0);  // a plate: its network keeps ringing across a stop and start of the stream
  for (const auto& [symbol, value] : {std::pair{"decay", 80.0f}, {"wet", -9.5f}, {"notch_q", 0.7f}, {"low_pass", 6500.0f}})
    ASSERT_TRUE(original.setControl(symbol, value));
  original.activate();
  const Stereo reference = runPlugin(original, in, 512, in.frames());
  double tail = 0.0;
  for (size_t i = in.frames() - 4800; i < in.frames(); ++i) tail += std::fabs(reference.left[i]);
  EXPECT_GT(tail, 0.0);
  EXPECT_GT(original.control("load"), 0.0f);
  EXPECT_EQ(original.control("latency"), 0.0f);
  LilvState* saved = original.saveState();
  ASSERT_NE(saved, nullptr);
  char* text = lilv_state_to_string(original.world(), original.urids().map(), original.urids().unmap(), saved,
                                    "urn:ulvetta:test-session", nullptr);
  lilv_state_free(saved);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("urn:ulvetta:reverb#settings"), std::string::npos);
  original.deactivate();
  original.activate();
  const Stereo again = runPlugin(original, in, 512, in.frames());
  EXPECT_TRUE(again.left == reference.left && again.right == reference.right);

  Lv2Host restored({ULVETTA_LV2_BUNDLE}, lv2::kPluginUri, rate);
  ASSERT_TRUE(restored.ok());
  LilvState* loaded = lilv_state_new_from_string(restored.world(), restored.urids().map(), text);
  lilv_free(text);
  ASSERT_NE(loaded, nullptr);
  restored.restoreState(loaded);
  lilv_state_free(loaded);
  restored.activate();
  const Stereo session = runPlugin(restored, in, 512, in.frames());
  EXPECT_TRUE(session.left == reference.left && session.right == reference.right);
}

}  // namespace
}  // namespace ulvetta::testing
