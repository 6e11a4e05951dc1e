// Builds real DirectShow graphs for the tests: File Source -> WAVE Parser -> a filter under test ->
// SampleGrabber -> Null Renderer, with no reference clock, and collects what reaches the grabber.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "FilterRig.h"

namespace ulvetta {
namespace test {

using dshow::ComRef;

// None is declared in the headers; the first two symbols live in libstrmiids.
inline const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline const CLSID kWaveParser = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

// Collects every buffer the grabber sees. The grabber keeps a raw pointer: this object outlives the graph.
class Collector : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_ISampleGrabberCB ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    STDMETHODIMP BufferCB(double, BYTE* buffer, long length) override {
        std::lock_guard<std::mutex> g(m);
        if (keep) bytes.insert(bytes.end(), buffer, buffer + length);
        return S_OK;
    }
    size_t Size() {
        std::lock_guard<std::mutex> g(m);
        return bytes.size();
    }
    // What arrived as floats, 16-bit scaled by 1/32768; the collection starts again.
    std::vector<float> Take(bool pcm16) {
        std::lock_guard<std::mutex> g(m);
        const size_t width = pcm16 ? 2 : 4;
        std::vector<float> v(bytes.size() / width);
        for (size_t i = 0; i < v.size(); ++i) {
            int16_t v16;
            if (pcm16) std::memcpy(&v16, &bytes[i * 2], 2), v[i] = v16 / 32768.0f;
            else std::memcpy(&v[i], &bytes[i * 4], 4);
        }
        bytes.clear();
        return v;
    }
    std::mutex m;
    std::vector<unsigned char> bytes;
    std::atomic<bool> keep{true};  // off: buffers pass uncollected
};

// The filter's first pin of a direction, or null.
inline ComRef<IPin> FindPin(IBaseFilter* f, PIN_DIRECTION dir) {
    ComRef<IEnumPins> e;
    f->EnumPins(e.put());
    ComRef<IPin> p;
    PIN_DIRECTION d;
    while (e->Next(1, p.put(), nullptr) == S_OK)
        if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) return p;
    return ComRef<IPin>();
}

// One graph around a filter under test, whose input file can be changed between runs. Every step records
// the first failure.
class Graph {
public:
    Collector collector;  // declared first: destroyed after the graph that points at it
    ComRef<IGraphBuilder> graph;
    ComRef<IBaseFilter> source, parser, middle, grabber, renderer;
    ComRef<IMediaControl> control;
    ComRef<IMediaSeeking> seeking;
    ComRef<IMediaEvent> events;
    HRESULT hr = S_OK;  // the first failure, else S_OK
    std::string step;   // where it failed
    WAVEFORMATEX format{};  // the grabber's connection format

    bool Ok(const char* where, HRESULT result) {
        if (FAILED(result) && SUCCEEDED(hr)) hr = result, step = where;
        return SUCCEEDED(result);
    }
    // The graph with the filter, the grabber and the renderer; no clock unless realTime.
    bool Build(IBaseFilter* filter, bool realTime = false) {
        middle.reset(filter);
        if (!Ok("create graph", Create(CLSID_FilterGraph, graph)) ||
            !Ok("create grabber", Create(kSampleGrabber, grabber)) ||
            !Ok("create renderer", Create(kNullRenderer, renderer)))
            return false;
        Query<ISampleGrabber>(grabber.get())->SetCallback(&collector, 1);
        control = Query<IMediaControl>(graph.get());
        seeking = Query<IMediaSeeking>(graph.get());
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.put()));  // no __uuidof in the headers
        if (!realTime) Query<IMediaFilter>(graph.get())->SetSyncSource(nullptr);  // as fast as possible
        return Ok("add filter", graph->AddFilter(middle.get(), L"Middle")) &&
               Ok("add grabber", graph->AddFilter(grabber.get(), L"Grabber")) &&
               Ok("add renderer", graph->AddFilter(renderer.get(), L"Null"));
    }
    // Brings in the file with a source and a parser and connects it through the filter to the renderer.
    // Returns the result of connecting the parser to the filter when that fails (nothing is recorded for it).
    HRESULT Open(const std::wstring& wav) {
        auto connect = [&](IBaseFilter* from, IBaseFilter* to) {
            return graph->ConnectDirect(FindPin(from, PINDIR_OUTPUT).get(), FindPin(to, PINDIR_INPUT).get(), nullptr);
        };
        if (!Ok("add source", graph->AddSourceFilter(wav.c_str(), L"Source", source.put())) ||
            !Ok("create parser", Create(kWaveParser, parser)) ||
            !Ok("add parser", graph->AddFilter(parser.get(), L"Parser")) ||
            !Ok("connect parser", connect(source.get(), parser.get())))
            return E_FAIL;
        const HRESULT in = connect(parser.get(), middle.get());
        if (FAILED(in)) return in;
        if (!Ok("connect filter to grabber", connect(middle.get(), grabber.get())) ||
            !Ok("connect grabber to renderer", connect(grabber.get(), renderer.get())))
            return E_FAIL;
        ComRef<IPin> grabIn = FindPin(grabber.get(), PINDIR_INPUT);
        AM_MEDIA_TYPE mt{};
        if (SUCCEEDED(grabIn->ConnectionMediaType(&mt)) && mt.pbFormat && mt.cbFormat >= sizeof(WAVEFORMATEX))
            format = *reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
        dshow::FreeMediaType(mt);
        return S_OK;
    }
    // Takes the file out and leaves every pin unconnected (the graph stopped).
    bool Close() {
        for (IBaseFilter* f : {source.get(), parser.get()})
            if (f && !Ok("remove the file", graph->RemoveFilter(f))) return false;
        source.reset(), parser.reset();
        for (IBaseFilter* f : {middle.get(), grabber.get(), renderer.get()})
            for (PIN_DIRECTION d : {PINDIR_INPUT, PINDIR_OUTPUT})
                if (ComRef<IPin> p = FindPin(f, d)) Ok("disconnect", graph->Disconnect(p.get()));
        return SUCCEEDED(hr);
    }
    // Takes every waiting event; false on a stream error (recorded). Sets completed on EC_COMPLETE.
    bool DrainEvents(DWORD waitMs, bool* completed = nullptr) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, waitMs) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE && completed) *completed = true;
            if (code == EC_ERRORABORT) return Ok("stream error", static_cast<HRESULT>(p1));
            if (completed && *completed) return true;
        }
        return true;
    }
    // Our own deadline: WaitForCompletion and GetEvent may return early.
    bool WaitForCompletion(DWORD timeoutMs = 120000) {
        const DWORD deadline = GetTickCount() + timeoutMs;
        bool completed = false;
        while (!completed && GetTickCount() < deadline)
            if (!DrainEvents(100, &completed)) return false;
        return completed;
    }
    bool Pcm16() const { return format.wFormatTag == WAVE_FORMAT_PCM; }
};

struct GraphResult {
    HRESULT hr = E_FAIL;          // the first failure while building or running, else S_OK
    std::string step;             // where it failed
    WAVEFORMATEX format{};        // the grabber's connection format
    std::vector<float> samples;   // interleaved output, 16-bit scaled by 1/32768
    bool completed = false;       // EC_COMPLETE arrived
    LONGLONG duration = -1;       // the graph's duration, asked through the filters' seeking pass-through
    size_t firstPassSamples = 0;  // samples collected before a replay
};

// How a graph runs besides its file.
struct GraphOptions {
    std::vector<unsigned char> state;  // an 88-byte settings record to load first (may be empty)
    bool replay = false;  // after the end of the stream, seek back to the start while running and play it again
    IBaseFilter* filter = nullptr;  // the filter to run; null: one created through the registered server
    bool realTime = false;          // keep the graph's clock: the stream takes as long as it plays
    std::function<void()> whileRunning;  // called once the graph runs, before waiting for its end
};

// Runs a WAV file through the filter once (twice with replay).
inline GraphResult RunGraph(const std::wstring& wavPath, const GraphOptions& options) {
    GraphResult r;
    Graph g;
    ComRef<IBaseFilter> reverb(options.filter);
    auto run = [&] {
        if (!reverb && !g.Ok("create Ulvetta", Create(CLSID_UlvettaFilter, reverb))) return;
        if (!options.state.empty() &&
            !g.Ok("load state", Query<IPersistStream>(reverb.get())->Load(StreamOf(options.state).get())))
            return;
        if (!g.Build(reverb.get(), options.realTime) || !g.Ok("connect to Ulvetta", g.Open(wavPath))) return;
        r.format = g.format;
        g.seeking->GetDuration(&r.duration);
        if (!g.Ok("run", g.control->Run())) return;
        if (options.whileRunning) options.whileRunning();
        r.completed = g.WaitForCompletion();
        if (FAILED(g.hr) || !options.replay || !r.completed) return;
        r.firstPassSamples = g.collector.Size() / (g.Pcm16() ? 2 : 4);
        LONGLONG zero = 0;
        if (g.Ok("seek", g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                 AM_SEEKING_NoPositioning)))
            r.completed = g.WaitForCompletion();
    };
    run();
    if (g.control) g.control->Stop();
    r.hr = g.hr, r.step = g.step;
    r.samples = g.collector.Take(g.Pcm16());
    return r;
}

// A file's bytes (none when it cannot be read).
inline std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace test
}  // namespace ulvetta
