// A storm on Ulvetta.ax in a real graph: state changes, seeks and rate changes in random order and timing,
// reconnections with other formats (some refused), and automation added and flushed from two threads. The
// same storm on the platform's own pass-through (a sample grabber in the filter's place) measures what the
// graph itself costs. Checks: no hang, only documented results, memory and handles no less flat than the
// platform's own, and the output afterwards equal to a fresh filter's.
// ULVETTA_STRESS_CYCLES sets the state cycles (a tenth of them reconnections), ULVETTA_STRESS_SEED the seed.
#include <gtest/gtest.h>

#include "GraphHost.h"  // windows.h before psapi.h

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "filter/CoreState.h"
#include "filter/ReverbCore.h"

using namespace ulvetta;
using namespace ulvetta::test;

namespace {

const std::string kCases = ULVETTA_GRAPH_CASES;
const REFERENCE_TIME kForever = 10000000LL * 3600 * 24;  // a day, beyond every envelope

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Private committed bytes of the process. Wine answers 0 to the counters, so its address space is summed.
long long PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX c{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c) &&
        c.PrivateUsage)
        return static_cast<long long>(c.PrivateUsage);
    long long sum = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;
         p = static_cast<const char*>(m.BaseAddress) + m.RegionSize)
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) sum += static_cast<long long>(m.RegionSize);
    return sum;
}

// Bytes in use in the process's heaps: what was allocated and not freed, whatever the heaps keep committed.
long long HeapBytes() {
    HANDLE heaps[64];
    const DWORD n = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    long long sum = 0;
    for (DWORD i = 0; i < n; ++i) {
        HeapLock(heaps[i]);
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) sum += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return sum;
}

// Open handles of the process. Wine answers 0 to the count, so the system's handle table is searched.
long Handles() {
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n) return static_cast<long>(n);
    struct Entry { ULONG pid; BYTE type, flags; USHORT value; PVOID object; ULONG access; };
    struct Table { ULONG count; Entry entries[1]; };
    using QueryFn = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    const int kSystemHandleInformation = 16;
    const LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<char> buffer(1 << 20);
    LONG status;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
           kLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* t = reinterpret_cast<const Table*>(buffer.data());
    long mine = 0;
    for (ULONG i = 0; i < t->count; ++i) mine += t->entries[i].pid == GetCurrentProcessId();
    return mine;
}

// Ends the process, naming the step, when the storm makes no progress for a minute.
struct Watchdog {
    std::atomic<const char*> step{"start"};
    std::atomic<int> cycle{0};
    std::atomic<unsigned> beat{0};
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        for (unsigned last = beat, still = 0; !stop; Sleep(250))
            if (beat != last) last = beat, still = 0;
            else if (++still == 240) {
                std::fprintf(stderr, "watchdog: no progress for 60 s in step \"%s\" of cycle %d\n", step.load(),
                             cycle.load());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
    }};
    ~Watchdog() { stop = true, thread.join(); }
    void At(const char* where, int c) { step = where, cycle = c, ++beat; }
};

// A call's result must be one of those documented for it; from any thread.
void Check(const char* what, HRESULT hr, std::initializer_list<HRESULT> allowed, int cycle) {
    if (std::find(allowed.begin(), allowed.end(), hr) == allowed.end())
        ADD_FAILURE() << what << " returned 0x" << std::hex << hr << std::dec << " in cycle " << cycle;
}

struct Usage {
    long long privateBytes = 0, heapBytes = 0;
    long handles = 0;
};

// Adds, flushes and sets automation until stop, and sets held while hold is set.
void Automate(IMediaParams* params, unsigned seed, const std::atomic<bool>& stop, const std::atomic<bool>& hold,
              std::atomic<bool>& held) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::mt19937 rng(seed);
    for (int n = 0; !stop; ++n, Sleep(rng() % 3)) {
        if ((held = hold.load())) continue;
        const DWORD index = rng() % 16 == 15 ? kAllParams : rng() % 15;
        MP_ENVELOPE_SEGMENT s[2] = {};
        for (MP_ENVELOPE_SEGMENT& seg : s) {
            seg.rtStart = static_cast<REFERENCE_TIME>(rng() % 20000000);  // within 2 s
            seg.rtEnd = seg.rtStart + rng() % 10000000;
            seg.valStart = static_cast<float>(rng() % 1001) / 1000.0f;
            seg.valEnd = static_cast<float>(rng() % 1001) / 1000.0f;
            seg.iCurve = rng() % 2 ? MP_CURVE_LINEAR : MP_CURVE_JUMP;
        }
        // Without an input format (while reconnecting) an envelope has no sample time to be placed at.
        Check("AddEnvelope (thread)", params->AddEnvelope(index, 1 + rng() % 2, s), {S_OK, VFW_E_NOT_CONNECTED}, n);
        Check("FlushEnvelope (thread)", params->FlushEnvelope(index, s[1].rtStart, s[1].rtEnd), {S_OK}, n);
        if (n % 4 == 0) Check("SetParam (thread)", params->SetParam(index, s[0].valEnd), {S_OK}, n);
    }
    CoUninitialize();
}

struct StormResult {
    Usage stateWarm, stateEnd, formatWarm, formatEnd;  // after warm-up and at the end of each phase
    std::vector<float> output;                          // a whole run after the storm
};

// Runs the storm on a graph around a filter; `ours` adds automation and formats the filter must refuse.
// Prints the usage at every tenth of each phase.
StormResult RunStorm(IBaseFilter* filter, bool ours, const std::vector<unsigned char>& state,
                     const std::vector<unsigned char>& quiet, int cycles, unsigned seed) {
    StormResult result;
    Watchdog dog;
    std::mt19937 rng(seed);
    Graph g;
    const std::wstring stormFile = WinePath(kCases + "/alg4-44100-f32.wav");
    g.collector.keep = false;  // until the run after the storm
    dog.At("build", 0);
    if (!g.Build(filter) || !g.Ok("open", g.Open(stormFile))) {
        ADD_FAILURE() << g.step << ": " << std::hex << g.hr;
        return result;
    }
    LONGLONG duration = 0;
    g.seeking->GetDuration(&duration);
    ComRef<IMediaParams> params = ours ? Query<IMediaParams>(filter) : ComRef<IMediaParams>();
    std::atomic<bool> stop{false}, hold{false}, held{false};
    std::thread automation;
    if (ours)
        automation = std::thread(Automate, params.get(), seed + 1, std::cref(stop), std::cref(hold), std::ref(held));
    // Read stopped, on the storm's file, with the automation held and flushed, and a plate loaded after the
    // room: a room's response and its worker threads come and go with its settings, and the conversion of its
    // stored response is kept for the last rate.
    auto usage = [&](const char* phase, int cycle, int total) {
        dog.At("read usage", cycle);
        Check("Stop before reading usage", g.control->Stop(), {S_OK}, cycle);
        for (hold = true; ours && !held;) Sleep(1);
        if (g.Close()) g.Ok("open the storm's file", g.Open(stormFile));
        auto load = [&](const std::vector<unsigned char>& settings) {
            if (ours) Check("Load", Query<IPersistStream>(filter)->Load(StreamOf(settings).get()), {S_OK}, cycle);
        };
        if (ours) Check("FlushEnvelope", params->FlushEnvelope(kAllParams, 0, kForever), {S_OK}, cycle);
        load(state), load(quiet);
        // A preparation still on its way holds a response: read until the heaps and handles stay the same for
        // half a second.
        Usage u{-1, -1, -1};
        for (int same = 0, i = 0; same < 5 && i < 100; ++i) {
            Sleep(100);
            const Usage v{PrivateBytes(), HeapBytes(), Handles()};
            same = v.heapBytes == u.heapBytes && v.handles == u.handles ? same + 1 : 0;
            u = v;
        }
        load(state);
        hold = false;
        std::printf("%s %s cycle %d/%d: private %lld bytes, in heaps %lld bytes, %ld handles\n",
                    ours ? "Ulvetta" : "pass-through", phase, cycle, total, u.privateBytes, u.heapBytes, u.handles);
        std::fflush(stdout);
        return u;
    };

    const int warm = std::max(1, cycles / 5);
    enum Op { kRun, kPause, kStop, kSeek, kRate, kEnvelope, kOps };
    for (int c = 1; c <= cycles; ++c) {
        // The largest settings early, so that buffers reused at their largest size reach it in the warm-up.
        if (ours && c <= 2) Check("SetParam", params->SetParam(kAllParams, c == 1 ? 1.0f : 0.0f), {S_OK}, c);
        int order[kOps] = {kRun, kPause, kStop, kSeek, kRate, kEnvelope};
        std::shuffle(order, order + (ours ? kOps : kOps - 1), rng);
        for (int i = 0; i < (ours ? kOps : kOps - 1); ++i) {
            switch (order[i]) {
            case kRun: dog.At("Run", c), Check("Run", g.control->Run(), {S_OK, S_FALSE}, c); break;
            case kPause: dog.At("Pause", c), Check("Pause", g.control->Pause(), {S_OK, S_FALSE}, c); break;
            case kStop: dog.At("Stop", c), Check("Stop", g.control->Stop(), {S_OK, S_FALSE}, c); break;
            case kSeek: {
                LONGLONG at = static_cast<LONGLONG>(rng() % static_cast<unsigned>(duration + 1));
                dog.At("SetPositions", c);
                Check("SetPositions",
                      g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                      {S_OK, S_FALSE}, c);
                break;
            }
            case kRate: {
                const double rates[] = {0.5, 1.0, 1.5, 2.0, 0.0};
                const double rate = rates[rng() % 5];
                dog.At("SetRate", c);
                Check("SetRate", g.seeking->SetRate(rate), {S_OK, rate == 0.0 ? E_INVALIDARG : S_OK}, c);
                break;
            }
            case kEnvelope: {
                MP_ENVELOPE_SEGMENT seg{0, duration, 0.0f, 1.0f, MP_CURVE_LINEAR, 0};
                dog.At("AddEnvelope or FlushEnvelope", c);
                Check("AddEnvelope", params->AddEnvelope(rng() % 15, 1, &seg), {S_OK}, c);
                if (rng() % 2)
                    Check("FlushEnvelope", params->FlushEnvelope(kAllParams, 0, duration), {S_OK}, c);
                break;
            }
            }
            Sleep(rng() % 10 == 0 ? rng() % 50 : rng() % 4);  // now and then long enough for the stream to end
            dog.At("events", c);
            g.DrainEvents(0);
        }
        if (c == warm) result.stateWarm = usage("state", c, cycles);
        else if (c % std::max(1, cycles / 10) == 0 || c == cycles) result.stateEnd = usage("state", c, cycles);
    }

    // Reconnections: the accepted formats in turn, and now and then one the filter must refuse.
    std::vector<std::wstring> accepted;
    std::ifstream list(kCases + "/cases.txt");
    for (std::string name, wav, rest; list >> name >> wav >> rest >> rest;)
        accepted.push_back(WinePath(kCases + "/" + wav));
    const char* const refused[] = {"mono-44100-s16.wav", "stereo-44100-u8.wav", "stereo-44100-s24.wav"};
    const int reconnections = std::max(2 * static_cast<int>(accepted.size()), cycles / 10);
    const int warmReconnections = std::max(static_cast<int>(accepted.size()), reconnections / 5);
    for (int c = 1; c <= reconnections; ++c) {
        dog.At("Stop and take the file out", c);
        Check("Stop", g.control->Stop(), {S_OK}, c);
        g.Close();
        const bool refuse = ours && c > warmReconnections && rng() % 4 == 0;
        dog.At("connect", c);
        // Every accepted format once before the warm-up ends, then at random.
        const std::wstring& next = c <= static_cast<int>(accepted.size()) ? accepted[c - 1]
                                                                          : accepted[rng() % accepted.size()];
        const HRESULT hr = g.Open(refuse ? WinePath(kCases + "/" + refused[rng() % 3]) : next);
        if (refuse) {
            Check("connecting a refused format", hr, {VFW_E_NO_ACCEPTABLE_TYPES, VFW_E_TYPE_NOT_ACCEPTED}, c);
        } else {
            Check("connecting", hr, {S_OK}, c);
            // The largest settings at every rate in the warm-up, as in the state cycles.
            if (ours && c <= static_cast<int>(accepted.size()))
                Check("SetParam", params->SetParam(kAllParams, 1.0f), {S_OK}, c);
            dog.At("Run after connecting", c);
            Check("Run", g.control->Run(), {S_OK, S_FALSE}, c);
            Sleep(rng() % 20);
            if (rng() % 2) dog.At("Pause", c), Check("Pause", g.control->Pause(), {S_OK, S_FALSE}, c);
            g.DrainEvents(0);
        }
        if (c == warmReconnections) result.formatWarm = usage("reconnection", c, reconnections);
        else if (c % std::max(1, reconnections / 10) == 0 || c == reconnections)
            result.formatEnd = usage("reconnection", c, reconnections);
    }

    // With the settings loaded again and no automation left, a whole run of the storm's file: a stream starts
    // from silence, so it must sound as a fresh filter's.
    dog.At("stop the automation thread", 0);
    stop = true;
    if (ours) {
        automation.join();
        Check("FlushEnvelope after the storm", params->FlushEnvelope(kAllParams, 0, kForever), {S_OK}, 0);
        Check("Load after the storm", Query<IPersistStream>(filter)->Load(StreamOf(state).get()), {S_OK}, 0);
    }
    {
        const std::wstring& file = stormFile;
        dog.At("a run after the storm", 0);
        g.control->Stop();
        g.Close();
        if (!g.Ok("open after the storm", g.Open(file))) {
            ADD_FAILURE() << g.step;
            return result;
        }
        Check("SetRate(1)", g.seeking->SetRate(1.0), {S_OK}, 0);
        g.DrainEvents(0);
        g.collector.Take(g.Pcm16());
        g.collector.keep = true;
        Check("Run after the storm", g.control->Run(), {S_OK, S_FALSE}, 0);
        EXPECT_TRUE(g.WaitForCompletion()) << "a run after the storm did not complete";
    }
    g.control->Stop();
    result.output = g.collector.Take(g.Pcm16());
    EXPECT_EQ(g.hr, S_OK) << g.step;
    return result;
}

}  // namespace

TEST(GraphStress, RunSeekRateReconnectAndAutomationLeaveNoTraceAgainstThePlatformsOwnCost) {
    const int cycles = EnvInt("ULVETTA_STRESS_CYCLES", 300);
    const unsigned seed = static_cast<unsigned>(EnvInt("ULVETTA_STRESS_SEED", 14));
    std::printf("graph stress: %d cycles, seed %u\n", cycles, seed);
    ReverbCore core;
    core.setValue(kAlgorithm, 4);  // a convolution room: worker threads, and a preparation per decay change
    core.setValue(kOutputLevelWet, -60);
    std::vector<unsigned char> state(kCoreStateSize), quiet(kCoreStateSize);
    core.saveState(state.data());
    core.setValue(kAlgorithm, 0);
    core.saveState(quiet.data());

    ComRef<IBaseFilter> passThrough;
    ASSERT_EQ(Create(kSampleGrabber, passThrough), S_OK);
    const DWORD t0 = GetTickCount();
    const StormResult platform = RunStorm(passThrough.get(), false, state, quiet, cycles, seed);
    const DWORD t1 = GetTickCount();
    ComRef<IBaseFilter> stormed;
    ASSERT_EQ(Create(CLSID_UlvettaFilter, stormed), S_OK);
    ASSERT_EQ(Query<IPersistStream>(stormed.get())->Load(StreamOf(state).get()), S_OK);
    const StormResult ulvetta = RunStorm(stormed.get(), true, state, quiet, cycles, seed);
    std::printf("storm took %.1f s on the pass-through, %.1f s on Ulvetta\n", (t1 - t0) / 1000.0,
                (GetTickCount() - t1) / 1000.0);

    // What Wine itself costs is what the same storm grows on the pass-through: its heaps gain a few bytes a
    // cycle and now and then up to 1.1 KiB at once, so 4 KiB more in use is allowed; handles, not one more.
    // Private bytes are printed only: Wine keeps them committed as it pleases (they swing by 90 MB while the
    // bytes in use stay within a few KiB).
    const struct { const char* name; Usage StormResult::*warm, StormResult::*end; } phases[] = {
        {"state", &StormResult::stateWarm, &StormResult::stateEnd},
        {"reconnection", &StormResult::formatWarm, &StormResult::formatEnd}};
    for (const auto& p : phases) {
        auto growth = [&](const StormResult& r, auto field) { return (r.*p.end).*field - (r.*p.warm).*field; };
        SCOPED_TRACE(p.name);
        EXPECT_LE(growth(ulvetta, &Usage::heapBytes), std::max(0LL, growth(platform, &Usage::heapBytes)) + 4096);
        EXPECT_LE(growth(ulvetta, &Usage::handles), std::max(0L, growth(platform, &Usage::handles)));
        EXPECT_GT((ulvetta.*p.warm).handles, 0) << "no handle count";
    }

    GraphOptions options;
    options.state = state;
    const GraphResult fresh = RunGraph(WinePath(kCases + "/alg4-44100-f32.wav"), options);
    ASSERT_EQ(fresh.hr, S_OK) << fresh.step;
    ASSERT_GT(fresh.samples.size(), 44100u);
    ASSERT_EQ(ulvetta.output.size(), fresh.samples.size());
    const auto diff = std::mismatch(fresh.samples.begin(), fresh.samples.end(), ulvetta.output.begin());
    EXPECT_TRUE(diff.first == fresh.samples.end())
        << "first difference at sample " << (diff.first - fresh.samples.begin()) << ": " << *diff.first << " against "
        << *diff.second;
}
