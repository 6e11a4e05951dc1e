// Every interface method of the filter, its pins, enumerators and class factory called the way a careless
// or hostile host might: null pointers, out-of-range indices and ids, and calls in the wrong state
// (before connection, while streaming, after disconnection). Each must return its documented code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "FilterRig.h"

using namespace ulvetta;
using namespace ulvetta::dshow;
using namespace ulvetta::test;

namespace {

using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(WINAPI*)();

// The three states the test drives one rig through, in this order: kFresh before anything is
// connected, kStreaming once the rig has connected and is paused, kDisconnected after stopping and
// disconnecting both pins. Each Call runs only in its own phase, and the loop at the end walks the
// enumerators in declaration order, so reordering them would run rows in a state they do not
// expect.
enum Phase { kFresh, kStreaming, kDisconnected };
// Indexed by Phase to label failures, so its entries must stay in the enum's order.
const char* const kPhaseNames[] = {"before connection", "while streaming", "after disconnection"};

// One row of the table: the phase it runs in, a label for failure messages, the call, and the
// exact HRESULT it must return.
struct Call {
    Phase phase;
    const char* what;
    // Captures the test body's locals by reference, so it reads and writes the shared scratch
    // results and interface pointers; it is only valid while the test body runs.
    std::function<HRESULT()> call;
    HRESULT expected;
};

}  // namespace

// Every row is checked against one rig whose state changes only between phases. Rows that pass bad
// arguments are repeated in later phases where the state changes what the filter must check first.
TEST(HostileCaller, EveryMethodAnswersItsDocumentedCode) {
    Rig rig(44100, 4096);
    IBaseFilter* filter = rig.filter;
    // As the rows use them, pin 0 is the input (it receives connections and samples) and pin 1 the
    // output (it connects downstream and exposes IMediaSeeking).
    IPin* in = rig.filter->GetPin(0);
    IPin* out = rig.filter->GetPin(1);
    ASSERT_TRUE(in && out);
    // All interfaces are taken once, before any connection, and reused in every phase: pin
    // interfaces come from the pins themselves, the filter's own interfaces from rig.holder. The
    // single ASSERT after them stops the test before any row runs if one is missing.
    const auto memIn = Query<IMemInputPin>(in);
    const auto seeking = Query<IMediaSeeking>(out);
    const auto persist = rig.holder.As<IPersistStream>();
    const auto pages = rig.holder.As<ISpecifyPropertyPages>();
    const auto control = rig.holder.As<IReverbControl>();
    const auto presets = rig.holder.As<IHostPresets>();
    const auto info = rig.holder.As<IMediaParamInfo>();
    const auto params = rig.holder.As<IMediaParams>();
    // The enumerators are made now, while nothing is connected, and kept across phases. Their
    // positions carry over from row to row, and later rows show how they answer after the
    // connection beneath them has changed, e.g. outTypes->Next returning S_FALSE both before
    // connection and after disconnection.
    ComRef<IEnumPins> pinEnum;
    ComRef<IEnumMediaTypes> inTypes, outTypes;
    ComRef<IClassFactory> factory;
    ASSERT_TRUE(memIn && seeking && persist && pages && control && presets && info && params);
    ASSERT_EQ(filter->EnumPins(pinEnum.put()), S_OK);
    ASSERT_EQ(in->EnumMediaTypes(inTypes.put()), S_OK);
    ASSERT_EQ(out->EnumMediaTypes(outTypes.put()), S_OK);
    // Both exports are looked up in the loaded module. The factory obtained here is used by the
    // CreateInstance and LockServer rows and released at the end, before DllCanUnloadNow is asked.
    const auto getClassObject = ModuleExport<GetClassObject>("DllGetClassObject");
    const auto canUnloadNow = ModuleExport<CanUnloadNow>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnloadNow);
    ASSERT_EQ(getClassObject(CLSID_UlvettaFilter, IID_IClassFactory, reinterpret_cast<void**>(factory.put())), S_OK);

    // Scratch results; whatever a call writes into them is released after the call.
    IPin* pin = nullptr;
    // Scratch outputs shared by all rows. Everything that owns memory starts null or zeroed, so
    // release() frees only what a call actually wrote.
    IUnknown* unknown = nullptr;
    // Two slots because the Next(2, ...) rows pass this array; mt is an in-place struct whose
    // format block release() frees.
    AM_MEDIA_TYPE mt{}, *types[2] = {};
    ULONG fetched = 0;
    long processed = 0;
    WAVEFORMATEX wf{};
    WCHAR name[16] = {L'x'};
    WCHAR* text = nullptr;
    MP_PARAMINFO paramInfo{};
    MP_DATA value = 0;
    GUID guid{};
    MP_TIMEDATA timeData = 0;
    LONGLONG position = 0;
    // One linear segment from 0 to 10000000 in REFERENCE_TIME units (one second), going from 0.0
    // to 1.0. It is valid in itself, so each AddEnvelope row's outcome depends only on its index,
    // its count and the phase: the kFresh row with index 0 must return VFW_E_NOT_CONNECTED.
    MP_ENVELOPE_SEGMENT segment{0, 10000000, 0.0f, 1.0f, MP_CURVE_LINEAR, 0};
    // Passed to SetParam on parameter 3, which must answer S_OK rather than reject it.
    const MP_DATA notANumber = NAN;
    // 200 identical bytes: Load must answer E_UNEXPECTED both before connection and while
    // streaming.
    ComRef<IStream> garbage = StreamOf(std::vector<uint8_t>(200, 0x5a));
    // Both entries stay null. ReceiveMultiple(samples, 1, nullptr) therefore tests the null count,
    // ReceiveMultiple(samples, 2, ...) must answer E_POINTER for a null sample, and a count of -1
    // must answer S_OK.
    IMediaSample* samples[2] = {};
    // Takes a buffer from rig.source's allocator and sets its data length to bytes. The returned
    // reference is a temporary that lives until the end of the row's full expression, so the
    // sample is released right after Receive returns.
    auto sample = [&](long bytes) {
        ComRef<IMediaSample> s;
        // On failure the reference stays empty and the row passes it on to Receive, so a failed
        // GetBuffer shows as that row's wrong result instead of stopping the test here.
        if (FAILED(rig.source->GetBuffer(s.put(), nullptr, nullptr, 0))) return s;
        s->SetActualDataLength(bytes);
        return s;
    };

    // Within a phase the rows run in the order written, and some depend on earlier ones. In
    // kStreaming, EndOfStream must come before "Receive after EndOfStream" for
    // VFW_E_SAMPLE_REJECTED_EOS to be due. outTypes is Reset before Skip(2) because earlier rows
    // may have moved it.
    const Call calls[] = {
        // IUnknown, IBaseFilter and its pin enumerator.
        {kFresh, "QueryInterface(null)", [&] { return filter->QueryInterface(IID_IBaseFilter, nullptr); }, E_POINTER},
        {kFresh, "QueryInterface(unknown IID)",
         [&] { return filter->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&unknown)); }, E_NOINTERFACE},
        {kFresh, "GetClassID(null)", [&] { return filter->GetClassID(nullptr); }, E_POINTER},
        {kFresh, "GetState(null)", [&] { return filter->GetState(0, nullptr); }, E_POINTER},
        {kFresh, "GetSyncSource(null)", [&] { return filter->GetSyncSource(nullptr); }, E_POINTER},
        {kFresh, "EnumPins(null)", [&] { return filter->EnumPins(nullptr); }, E_POINTER},
        {kFresh, "FindPin(null id)", [&] { return filter->FindPin(nullptr, &pin); }, E_POINTER},
        {kFresh, "FindPin(null pin)", [&] { return filter->FindPin(L"In", nullptr); }, E_POINTER},
        {kFresh, "FindPin(unknown id)", [&] { return filter->FindPin(L"Sideways", &pin); }, VFW_E_NOT_FOUND},
        {kFresh, "QueryFilterInfo(null)", [&] { return filter->QueryFilterInfo(nullptr); }, E_POINTER},
        {kFresh, "IEnumPins::Next(null)", [&] { return pinEnum->Next(1, nullptr, &fetched); }, E_POINTER},
        {kFresh, "IEnumPins::Next(2, no count)", [&] { return pinEnum->Next(2, &pin, nullptr); }, E_INVALIDARG},
        {kFresh, "IEnumPins::Skip(past the end)", [&] { return pinEnum->Skip(3); }, S_FALSE},
        {kFresh, "IEnumPins::Clone(null)", [&] { return pinEnum->Clone(nullptr); }, E_POINTER},
        // Pins before any connection.
        {kFresh, "ConnectedTo(null)", [&] { return in->ConnectedTo(nullptr); }, E_POINTER},
        {kFresh, "ConnectedTo", [&] { return out->ConnectedTo(&pin); }, VFW_E_NOT_CONNECTED},
        {kFresh, "ConnectionMediaType(null)", [&] { return in->ConnectionMediaType(nullptr); }, E_POINTER},
        {kFresh, "ConnectionMediaType", [&] { return out->ConnectionMediaType(&mt); }, VFW_E_NOT_CONNECTED},
        {kFresh, "QueryPinInfo(null)", [&] { return out->QueryPinInfo(nullptr); }, E_POINTER},
        {kFresh, "QueryDirection(null)", [&] { return in->QueryDirection(nullptr); }, E_POINTER},
        {kFresh, "QueryId(null)", [&] { return out->QueryId(nullptr); }, E_POINTER},
        {kFresh, "QueryAccept(null)", [&] { return in->QueryAccept(nullptr); }, E_POINTER},
        {kFresh, "EnumMediaTypes(null)", [&] { return out->EnumMediaTypes(nullptr); }, E_POINTER},
        {kFresh, "Disconnect (not connected)", [&] { return in->Disconnect(); }, S_FALSE},
        {kFresh, "input Connect", [&] { return in->Connect(&rig.downstream, nullptr); }, E_UNEXPECTED},
        {kFresh, "output Connect(null)", [&] { return out->Connect(nullptr, nullptr); }, E_POINTER},
        {kFresh, "output Connect (input not connected)",
         [&] { return out->Connect(&rig.downstream, nullptr); }, VFW_E_NO_ACCEPTABLE_TYPES},
        {kFresh, "ReceiveConnection(null pin)", [&] { return in->ReceiveConnection(nullptr, rig.type); }, E_POINTER},
        {kFresh, "ReceiveConnection(null type)",
         [&] { return in->ReceiveConnection(&rig.upstream, nullptr); }, E_POINTER},
        {kFresh, "output ReceiveConnection",
         [&] { return out->ReceiveConnection(&rig.upstream, rig.type); }, E_UNEXPECTED},
        {kFresh, "EndOfStream (stopped)", [&] { return in->EndOfStream(); }, VFW_E_WRONG_STATE},
        {kFresh, "EndFlush (not connected)", [&] { return in->EndFlush(); }, VFW_E_NOT_CONNECTED},
        {kFresh, "BeginFlush (not connected)", [&] { return in->BeginFlush(); }, VFW_E_NOT_CONNECTED},
        {kFresh, "NewSegment (not connected)", [&] { return in->NewSegment(0, 1, 1.0); }, VFW_E_NOT_CONNECTED},
        {kFresh, "output EndOfStream", [&] { return out->EndOfStream(); }, E_UNEXPECTED},
        {kFresh, "output BeginFlush", [&] { return out->BeginFlush(); }, E_UNEXPECTED},
        {kFresh, "output EndFlush", [&] { return out->EndFlush(); }, E_UNEXPECTED},
        {kFresh, "IEnumMediaTypes::Next (input unconnected)",
         [&] { return outTypes->Next(1, types, &fetched); }, S_FALSE},
        {kFresh, "IEnumMediaTypes::Next(null)", [&] { return inTypes->Next(1, nullptr, &fetched); }, E_POINTER},
        {kFresh, "IEnumMediaTypes::Next(2, no count)", [&] { return inTypes->Next(2, types, nullptr); }, E_INVALIDARG},
        {kFresh, "IEnumMediaTypes::Skip (input unconnected)", [&] { return inTypes->Skip(1); }, S_FALSE},
        {kFresh, "IEnumMediaTypes::Clone(null)", [&] { return inTypes->Clone(nullptr); }, E_POINTER},
        {kFresh, "IMemInputPin::Receive(null)", [&] { return memIn->Receive(nullptr); }, E_POINTER},
        {kFresh, "ReceiveMultiple(null samples)",
         [&] { return memIn->ReceiveMultiple(nullptr, 1, &processed); }, E_POINTER},
        {kFresh, "ReceiveMultiple(null count)", [&] { return memIn->ReceiveMultiple(samples, 1, nullptr); }, E_POINTER},
        {kFresh, "GetAllocator(null)", [&] { return memIn->GetAllocator(nullptr); }, E_POINTER},
        {kFresh, "NotifyAllocator(null)", [&] { return memIn->NotifyAllocator(nullptr, FALSE); }, E_POINTER},
        {kFresh, "IMediaSeeking (input unconnected)",
         [&] { return seeking->GetDuration(&position); }, VFW_E_NOT_CONNECTED},
        // The filter's own interfaces.
        {kFresh, "IPersistStream::GetClassID(null)", [&] { return persist->GetClassID(nullptr); }, E_POINTER},
        {kFresh, "IPersistStream::Load(null)", [&] { return persist->Load(nullptr); }, E_POINTER},
        {kFresh, "IPersistStream::Save(null)", [&] { return persist->Save(nullptr, TRUE); }, E_POINTER},
        {kFresh, "IPersistStream::GetSizeMax(null)", [&] { return persist->GetSizeMax(nullptr); }, E_POINTER},
        {kFresh, "IPersistStream::Load(garbage)", [&] { return persist->Load(garbage.get()); }, E_UNEXPECTED},
        {kFresh, "GetPages(null)", [&] { return pages->GetPages(nullptr); }, E_POINTER},
        {kFresh, "GetOption(null)", [&] { return control->GetOption(nullptr); }, E_POINTER},
        {kFresh, "SetOption(null)", [&] { return control->SetOption(nullptr); }, E_POINTER},
        {kFresh, "GetFormat(null)", [&] { return control->GetFormat(nullptr, 0); }, E_POINTER},
        {kFresh, "GetFormat (no format yet)", [&] { return control->GetFormat(&wf, 0); }, VFW_E_NOT_CONNECTED},
        {kFresh, "GetFormat(direction -1)", [&] { return control->GetFormat(&wf, -1); }, VFW_E_NOT_CONNECTED},
        {kFresh, "GetPresetCount(null)", [&] { return presets->GetPresetCount(nullptr); }, E_POINTER},
        {kFresh, "GetPresetName(index 1)", [&] { return presets->GetPresetName(1, name, 16); }, E_INVALIDARG},
        {kFresh, "GetPresetName(null)", [&] { return presets->GetPresetName(0, nullptr, 16); }, E_POINTER},
        {kFresh, "GetPresetName(length -5)", [&] { return presets->GetPresetName(0, name, -5); }, S_OK},
        {kFresh, "SetPreset(index 1)", [&] { return presets->SetPreset(1); }, E_INVALIDARG},
        {kFresh, "GetParamCount(null)", [&] { return info->GetParamCount(nullptr); }, E_POINTER},
        {kFresh, "GetParamInfo(15)", [&] { return info->GetParamInfo(15, &paramInfo); }, E_INVALIDARG},
        {kFresh, "GetParamInfo(all)", [&] { return info->GetParamInfo(DWORD(-1), &paramInfo); }, E_INVALIDARG},
        {kFresh, "GetParamInfo(null)", [&] { return info->GetParamInfo(0, nullptr); }, E_POINTER},
        {kFresh, "GetParamText(15)", [&] { return info->GetParamText(15, &text); }, E_INVALIDARG},
        {kFresh, "GetParamText(null)", [&] { return info->GetParamText(0, nullptr); }, E_POINTER},
        {kFresh, "GetNumTimeFormats(null)", [&] { return info->GetNumTimeFormats(nullptr); }, E_POINTER},
        {kFresh, "GetSupportedTimeFormat(1)", [&] { return info->GetSupportedTimeFormat(1, &guid); }, E_INVALIDARG},
        {kFresh, "GetSupportedTimeFormat(null)", [&] { return info->GetSupportedTimeFormat(0, nullptr); }, E_POINTER},
        {kFresh, "GetCurrentTimeFormat(null format)",
         [&] { return info->GetCurrentTimeFormat(nullptr, &timeData); }, E_POINTER},
        {kFresh, "GetCurrentTimeFormat(null data)",
         [&] { return info->GetCurrentTimeFormat(&guid, nullptr); }, E_POINTER},
        {kFresh, "GetParam(15)", [&] { return params->GetParam(15, &value); }, E_INVALIDARG},
        {kFresh, "GetParam(all)", [&] { return params->GetParam(DWORD(-1), &value); }, E_INVALIDARG},
        {kFresh, "GetParam(null)", [&] { return params->GetParam(0, nullptr); }, E_POINTER},
        {kFresh, "SetParam(15)", [&] { return params->SetParam(15, 0.5f); }, E_INVALIDARG},
        {kFresh, "SetParam(NaN)", [&] { return params->SetParam(3, notANumber); }, S_OK},
        {kFresh, "AddEnvelope(15)", [&] { return params->AddEnvelope(15, 1, &segment); }, E_INVALIDARG},
        {kFresh, "AddEnvelope(null)", [&] { return params->AddEnvelope(0, 1, nullptr); }, E_POINTER},
        {kFresh, "AddEnvelope (no input rate yet)",
         [&] { return params->AddEnvelope(0, 1, &segment); }, VFW_E_NOT_CONNECTED},
        {kFresh, "FlushEnvelope(99) (no input rate yet)", [&] { return params->FlushEnvelope(99, 0, 1); }, S_OK},
        {kFresh, "SetCaptureCallback(null)", [&] { return rig.filter->SetCaptureCallback(nullptr); }, S_OK},
        // The class factory.
        {kFresh, "DllGetClassObject(unknown class)",
         [&] { return getClassObject(IID_IPin, IID_IClassFactory, reinterpret_cast<void**>(&unknown)); },
         CLASS_E_CLASSNOTAVAILABLE},
        {kFresh, "DllGetClassObject(null)",
         [&] { return getClassObject(CLSID_UlvettaFilter, IID_IClassFactory, nullptr); }, E_POINTER},
        {kFresh, "CreateInstance(null)",
         [&] { return factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr); }, E_POINTER},
        {kFresh, "CreateInstance(aggregated, not IUnknown)",
         [&] { return factory->CreateInstance(filter, IID_IBaseFilter, reinterpret_cast<void**>(&unknown)); },
         E_NOINTERFACE},
        {kFresh, "LockServer(FALSE) unbalanced", [&] { return factory->LockServer(FALSE); }, S_OK},

        // Connected and paused, samples flowing.
        {kStreaming, "ReceiveConnection (already connected)",
         [&] { return in->ReceiveConnection(&rig.upstream, rig.type); }, VFW_E_ALREADY_CONNECTED},
        {kStreaming, "output Connect (already connected)",
         [&] { return out->Connect(&rig.downstream, nullptr); }, VFW_E_ALREADY_CONNECTED},
        {kStreaming, "input Disconnect (paused)", [&] { return in->Disconnect(); }, VFW_E_NOT_STOPPED},
        {kStreaming, "output Disconnect (paused)", [&] { return out->Disconnect(); }, VFW_E_NOT_STOPPED},
        {kStreaming, "GetFormat(direction 2)", [&] { return control->GetFormat(&wf, 2); }, VFW_E_NOT_CONNECTED},
        {kStreaming, "IMemInputPin::Receive(null)", [&] { return memIn->Receive(nullptr); }, E_POINTER},
        {kStreaming, "Receive(empty sample)", [&] { return memIn->Receive(sample(0).get()); }, S_OK},
        {kStreaming, "Receive(part of a frame)", [&] { return memIn->Receive(sample(3).get()); }, S_OK},
        {kStreaming, "ReceiveMultiple(a null sample)",
         [&] { return memIn->ReceiveMultiple(samples, 2, &processed); }, E_POINTER},
        {kStreaming, "ReceiveMultiple(count -1)",
         [&] { return memIn->ReceiveMultiple(samples, -1, &processed); }, S_OK},
        {kStreaming, "NotifyAllocator(null)", [&] { return memIn->NotifyAllocator(nullptr, FALSE); }, E_POINTER},
        {kStreaming, "IPersistStream::Load(garbage)", [&] { return persist->Load(garbage.get()); }, E_UNEXPECTED},
        {kStreaming, "AddEnvelope(count 0)", [&] { return params->AddEnvelope(0, 0, &segment); }, S_OK},
        {kStreaming, "AddEnvelope(count -1)", [&] { return params->AddEnvelope(0, DWORD(-1), &segment); }, S_OK},
        {kStreaming, "AddEnvelope(all)", [&] { return params->AddEnvelope(DWORD(-1), 1, &segment); }, S_OK},
        {kStreaming, "FlushEnvelope(15)", [&] { return params->FlushEnvelope(15, 0, 1); }, E_INVALIDARG},
        {kStreaming, "FlushEnvelope(reversed times)",
         [&] { return params->FlushEnvelope(DWORD(-1), 1000, -1000); }, S_OK},
        {kStreaming, "IMediaSeeking (upstream cannot seek)",
         [&] { return seeking->GetDuration(&position); }, E_NOTIMPL},
        {kStreaming, "EndOfStream", [&] { return in->EndOfStream(); }, S_OK},
        {kStreaming, "Receive after EndOfStream",
         [&] { return memIn->Receive(sample(4).get()); }, VFW_E_SAMPLE_REJECTED_EOS},
        {kStreaming, "IEnumMediaTypes::Skip(past the end)",
         [&] { return outTypes->Reset(), outTypes->Skip(2); }, S_FALSE},

        // Stopped, both pins disconnected.
        {kDisconnected, "Receive (stopped)", [&] { return memIn->Receive(sample(4).get()); }, VFW_E_WRONG_STATE},
        {kDisconnected, "EndOfStream (stopped)", [&] { return in->EndOfStream(); }, VFW_E_WRONG_STATE},
        {kDisconnected, "ConnectedTo", [&] { return in->ConnectedTo(&pin); }, VFW_E_NOT_CONNECTED},
        {kDisconnected, "Disconnect again", [&] { return out->Disconnect(); }, S_FALSE},
        {kDisconnected, "GetMediaType", [&] { return rig.filter->GetMediaType(0, &mt); }, E_UNEXPECTED},
        {kDisconnected, "IEnumMediaTypes::Next", [&] { return outTypes->Next(1, types, &fetched); }, S_FALSE},
        {kDisconnected, "IMediaSeeking", [&] { return seeking->GetDuration(&position); }, VFW_E_NOT_CONNECTED},
        {kDisconnected, "Pause (nothing connected)", [&] { return filter->Pause(); }, S_OK},
    };

    // Frees and nulls whatever the last call wrote, so each row starts from the same empty outputs
    // and nothing leaks or is freed twice across rows. Pins and unknowns are released, task-memory
    // text is freed with CoTaskMemFree, whole media types from an enumerator go to
    // DeleteMediaType, and the in-place mt only has its contents freed.
    auto release = [&] {
        if (pin) pin->Release(), pin = nullptr;
        if (unknown) unknown->Release(), unknown = nullptr;
        if (text) CoTaskMemFree(text), text = nullptr;
        for (AM_MEDIA_TYPE*& t : types)
            if (t) DeleteMediaType(t), t = nullptr;
        // The memset afterwards is needed: FreeMediaType frees mt's format block and leaves its
        // fields pointing at it, so without zeroing, the next release() would free that block
        // again.
        FreeMediaType(mt);
        std::memset(&mt, 0, sizeof mt);
    };
    // Each phase's state is set up before its rows run: connect for streaming, then stop and
    // disconnect for the last phase.
    for (Phase phase : {kFresh, kStreaming, kDisconnected}) {
        if (phase == kStreaming) {
            // After this both pins are connected and, per the rows' heading, the filter is paused
            // with samples flowing.
            ASSERT_EQ(rig.Connect(), S_OK);
        } else if (phase == kDisconnected) {
            // Stop comes first: the streaming rows check that both pins refuse Disconnect with
            // VFW_E_NOT_STOPPED while paused, so disconnecting first would fail these ASSERTs.
            ASSERT_EQ(filter->Stop(), S_OK);
            ASSERT_EQ(out->Disconnect(), S_OK);
            ASSERT_EQ(in->Disconnect(), S_OK);
        }
        // Counting the rows each phase ran catches a phase with none, such as after a row's phase
        // is mistyped, which would otherwise pass silently.
        int count = 0;
        for (const Call& c : calls) {
            if (c.phase != phase) continue;
            ++count;
            // EXPECT rather than ASSERT, so one wrong code is reported without hiding the rows
            // after it; the message names both the phase and the row.
            EXPECT_EQ(c.call(), c.expected) << kPhaseNames[phase] << ": " << c.what;
            release();
        }
        EXPECT_GT(count, 0);
    }
    // The factory is the test's last reference from DllGetClassObject, so it is dropped before the
    // module is asked whether it can unload.
    factory.reset();
    EXPECT_EQ(canUnloadNow(), S_OK) << "an unbalanced LockServer(FALSE) must not leave the module locked";
}
