// Output "wasapi": Windows' audio session API (WASAPI) in shared mode, the
// render endpoints it lists and the user's default endpoint.
//
// Why WASAPI and not waveOut: the output keeps its half second ahead in the
// endpoint's own buffer, where the system's mixer (or, under Wine, its sound
// server driver) takes from it. waveOut is a layer over WASAPI on every
// Windows since Vista, Wine's too, and that layer (winmm) keeps only a short
// buffer beneath its queue (0.1 s in Wine), refilled by a thread of its own:
// however much the queue holds, the layers below never see more than that.
// Measured under Wine 8 on the test sound server (docs/windows.md), the whole
// music through waveOut: 34 breaks, 206 ms of silence inserted; through this
// output: 13 breaks, 14.5 ms; with Wine's PulseAudio stream allowed to hold
// half a second (PULSE_LATENCY_MSEC=500, an environment variable of Wine's
// own process that a Windows program cannot set for it), 1 break through
// waveOut and none through this output.
// The costs: COM set-up (done on the output's own thread, so the program's
// threads keep whatever apartment they have), and the endpoint's mix format
// when it will not take 16-bit stereo PCM as it is (AUTOCONVERTPCM, Windows 7
// and later): then the mix is converted to the mix format's samples (32-bit
// float or 16-bit, its channels beyond two silent) at the same rate; a mix
// format at another rate is refused with a line saying so.
//
// Implements: the device list by the endpoints' friendly names (device -1 is
// the default console endpoint); a 0.5 s shared-mode buffer topped up every
// 10 ms by a thread of its own; latency compensation: each piece written is
// heard once the device has played everything written before it (written
// minus the device position, IAudioClock), which is the heardAt the mixer is
// told; pause by stopping and restarting the stream. Faults: no endpoint:
// opening says so in one line (the silent output serves); an endpoint that
// goes away while playing (a call fails, AUDCLNT_E_DEVICE_INVALIDATED among
// them, or its position stands still or crawls while not paused: the rule of
// platform/output_progress.h, shared with the pulse output) hands over to the
// silent output with one line, so the position goes on in real time. Leaves out: endpoints that appear after the first listing,
// volume, following the default endpoint when the user changes it, exclusive
// mode. Underneath: mmdevapi and audioclient through ole32.
#include "platform/win_types.h" // windows.h, before COM and the audio API
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/output_progress.h"
#include "platform/virtual_time.h"

namespace platform::detail {

extern const Output silentOutput;

namespace {

constexpr double kBufferSeconds = 0.5;   // asked of the endpoint: what it holds ahead
constexpr DWORD kWaitMs = 10;            // between top-ups
constexpr REFERENCE_TIME kPerSecond = 10000000; // REFERENCE_TIME units (100 ns)

// The endpoint's friendly name (PKEY_Device_FriendlyName) and the float
// sample type (KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), spelled out here so that no
// further import library or GUID definition is needed.
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
const GUID kFloatSamples = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Owns one COM reference.
template <class T> class Com {
public:
    Com() = default;
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    ~Com() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T *operator->() const { return p_; }
    T *get() const { return p_; }
    T **put() {
        reset();
        return &p_;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }
    // Gives the reference up without releasing it.
    void abandon() { p_ = nullptr; }

private:
    T *p_ = nullptr;
};

enum class SampleKind { int16, float32 };

struct Stream {
    Com<IMMDevice> device;
    Com<IAudioClient> client;
    Com<IAudioRenderClient> render;
    Com<IAudioClock> clock;
    UINT32 bufferFrames = 0;
    UINT64 clockFrequency = 1; // IAudioClock's units a second
    SampleKind kind = SampleKind::int16;
    int channels = 2;
};

struct WasapiState {
    std::thread thread;
    HANDLE wake = nullptr; // auto-reset: pause, resume, quit
    std::atomic<bool> quit{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> failedOver{false};
    int rate = 44100;
    bool exitHookSet = false;
};

WasapiState &wasapi() {
    static WasapiState *s = new WasapiState; // never destroyed: read at exit
    return *s;
}

std::string hresultText(HRESULT hr) {
    switch (hr) {
    case static_cast<HRESULT>(0x80070490): // E_NOTFOUND: no endpoint
    case REGDB_E_CLASSNOTREG:                // no audio system at all (Wine without a driver that loads)
    case CLASS_E_CLASSNOTAVAILABLE:
        return "no sound device";
    case AUDCLNT_E_DEVICE_INVALIDATED: return "the device was removed";
    case AUDCLNT_E_SERVICE_NOT_RUNNING: return "the audio service is not running";
    case AUDCLNT_E_DEVICE_IN_USE: return "the device is in use";
    case AUDCLNT_E_UNSUPPORTED_FORMAT: return "the device does not take the format";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

std::string narrow(const wchar_t *text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Runs `work` on a thread of its own in COM's multithreaded apartment and
// waits for it: the calling thread's apartment is left as it is.
void onComThread(const std::function<void()> &work) {
    std::thread([&work] {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        work();
        if (SUCCEEDED(init)) CoUninitialize();
    }).join();
}

HRESULT enumerator(Com<IMMDeviceEnumerator> &out) {
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            out.putVoid());
}

std::string friendlyName(IMMDevice *device, UINT index) {
    std::string name;
    Com<IPropertyStore> props;
    if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, props.put()))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(props->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR) name = narrow(value.pwszVal);
        PropVariantClear(&value);
    }
    return name.empty() ? "audio endpoint " + std::to_string(index + 1) : name;
}

// The endpoint `index` (-1: the default one); an error line when there is none.
bool findEndpoint(int index, Stream &st, std::string &error) {
    Com<IMMDeviceEnumerator> devices;
    HRESULT hr = enumerator(devices);
    if (FAILED(hr)) {
        error = hresultText(hr);
        return false;
    }
    if (index < 0) {
        hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, st.device.put());
        if (FAILED(hr)) error = hresultText(hr);
        return SUCCEEDED(hr);
    }
    Com<IMMDeviceCollection> all;
    UINT count = 0;
    if (FAILED(devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, all.put())) || FAILED(all->GetCount(&count)) ||
        static_cast<UINT>(index) >= count || FAILED(all->Item(static_cast<UINT>(index), st.device.put()))) {
        error = "there is no such device";
        return false;
    }
    return true;
}

// Initializes the shared-mode stream: 16-bit stereo as the mixer makes it,
// else the endpoint's own mix format at the same rate.
bool initialize(Stream &st, int rate, std::string &error) {
    HRESULT hr = st.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, st.client.putVoid());
    if (FAILED(hr)) {
        error = hresultText(hr);
        return false;
    }
    const auto duration = static_cast<REFERENCE_TIME>(kBufferSeconds * kPerSecond);
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = 2;
    pcm.nSamplesPerSec = static_cast<DWORD>(rate);
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = 4;
    pcm.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    const DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    hr = st.client->Initialize(AUDCLNT_SHAREMODE_SHARED, convert, duration, 0, &pcm, nullptr);
    if (FAILED(hr)) {
        // A client whose Initialize failed takes no second call: a fresh one.
        hr = st.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, st.client.putVoid());
        WAVEFORMATEX *mix = nullptr;
        if (SUCCEEDED(hr)) hr = st.client->GetMixFormat(&mix);
        if (FAILED(hr)) {
            error = hresultText(hr);
            return false;
        }
        const bool extensible = mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22;
        const GUID sub = extensible ? reinterpret_cast<WAVEFORMATEXTENSIBLE *>(mix)->SubFormat : GUID{};
        const bool isFloat = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT || (extensible && sub == kFloatSamples);
        const bool isPcm16 = mix->wBitsPerSample == 16 && (mix->wFormatTag == WAVE_FORMAT_PCM || extensible);
        const DWORD mixRate = mix->nSamplesPerSec;
        st.kind = isFloat ? SampleKind::float32 : SampleKind::int16;
        st.channels = mix->nChannels;
        if (mixRate != static_cast<DWORD>(rate)) {
            error = "the device mixes at " + std::to_string(mixRate) + " Hz, not " + std::to_string(rate);
            hr = E_FAIL;
        } else if (!((isFloat && mix->wBitsPerSample == 32) || isPcm16) || mix->nChannels < 1) {
            error = "the device's mix format is not one this output writes";
            hr = E_FAIL;
        } else {
            hr = st.client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, duration, 0, mix, nullptr);
            if (FAILED(hr)) error = hresultText(hr);
        }
        CoTaskMemFree(mix);
        if (FAILED(hr)) return false;
    }
    if (FAILED(hr = st.client->GetBufferSize(&st.bufferFrames)) ||
        FAILED(hr = st.client->GetService(__uuidof(IAudioRenderClient), st.render.putVoid())) ||
        FAILED(hr = st.client->GetService(__uuidof(IAudioClock), st.clock.putVoid())) ||
        FAILED(hr = st.clock->GetFrequency(&st.clockFrequency)) || st.clockFrequency == 0) {
        error = FAILED(hr) ? hresultText(hr) : "the device's clock has no frequency";
        return false;
    }
    return true;
}

// Frames the device has played since the stream began.
HRESULT playedFrames(const Stream &st, int rate, uint64_t &played) {
    UINT64 position = 0;
    const HRESULT hr = st.clock->GetPosition(&position, nullptr);
    if (SUCCEEDED(hr)) played = static_cast<uint64_t>(static_cast<double>(position) * rate / st.clockFrequency);
    return hr;
}

// Writes `frames` frames of the mix, heard at `heardAt`, into the endpoint's
// buffer in its sample format.
HRESULT write(Stream &st, UINT32 frames, double heardAt, std::vector<int16_t> &mixed) {
    BYTE *data = nullptr;
    HRESULT hr = st.render->GetBuffer(frames, &data);
    if (FAILED(hr)) return hr;
    mixed.resize(static_cast<size_t>(frames) * 2);
    mixer().mix(mixed.data(), static_cast<int>(frames), heardAt);
    const size_t channels = static_cast<size_t>(st.channels);
    if (st.kind == SampleKind::int16 && channels == 2) {
        std::copy(mixed.begin(), mixed.end(), reinterpret_cast<int16_t *>(data));
    } else {
        for (size_t f = 0; f < frames; ++f) {
            const int left = mixed[f * 2], right = mixed[f * 2 + 1];
            for (size_t c = 0; c < channels; ++c) {
                const int v = channels == 1 ? (left + right) / 2 : c == 0 ? left : c == 1 ? right : 0;
                if (st.kind == SampleKind::float32) reinterpret_cast<float *>(data)[f * channels + c] = v / 32768.0f;
                else reinterpret_cast<int16_t *>(data)[f * channels + c] = static_cast<int16_t>(v);
            }
        }
    }
    return st.render->ReleaseBuffer(frames, 0);
}

void failOver(WasapiState &s, const std::string &why) {
    s.failedOver = true;
    mixer().rewindToHeard(); // what the endpoint held and did not play is played by the silent output
    std::string error;
    silentOutput.open(-1, s.rate, error);
    reportAudio("the sound device went away (" + why + "); the music goes on without sound");
}

// The output's thread: keeps the endpoint's buffer full until told to quit
// or the endpoint goes away.
void play(Stream &st) {
    WasapiState &s = wasapi();
    std::vector<int16_t> mixed;
    uint64_t written = 0; // frames handed to the endpoint
    bool running = true; // the stream is started
    ProgressJudge judge;
    while (!s.quit) {
        std::string gone;
        HRESULT hr = S_OK;
        if (s.paused == running) {
            hr = running ? st.client->Stop() : st.client->Start();
            running = !running;
        }
        uint64_t played = 0;
        UINT32 padding = 0;
        if (SUCCEEDED(hr)) hr = playedFrames(st, s.rate, played);
        if (SUCCEEDED(hr)) hr = st.client->GetCurrentPadding(&padding);
        const double now = audioClock();
        if (FAILED(hr)) {
            gone = hresultText(hr);
        } else if (!running || padding == 0) { // paused, or it has played all it was given
            judge.restart(now, static_cast<int64_t>(played));
        } else if (judge.gone(now, static_cast<int64_t>(played), s.rate)) {
            char what[120];
            std::snprintf(what, sizeof what, "it stopped playing: %.2f s of the music in the last %.0f s",
                          judge.share(s.rate) * ProgressJudge::kWindowSeconds, ProgressJudge::kWindowSeconds);
            gone = what;
        }
        const UINT32 room = st.bufferFrames - padding;
        if (gone.empty() && running && room > 0) {
            const uint64_t ahead = written > played ? written - played : 0;
            hr = write(st, room, audioClock() + static_cast<double>(ahead) / s.rate, mixed);
            if (FAILED(hr)) gone = hresultText(hr);
            else written += room;
        }
        if (!gone.empty()) {
            // An endpoint that went away is not called again (a driver that no
            // longer answers may keep a call waiting): its objects are left.
            st.render.abandon();
            st.clock.abandon();
            st.client.abandon();
            st.device.abandon();
            failOver(s, gone);
            return;
        }
        WaitForSingleObject(s.wake, kWaitMs);
    }
    st.client->Stop();
}

// The thread's whole life: opens the endpoint, says how that went through
// `opened` (an error line, empty on success), then plays.
void run(int index, std::promise<std::string> opened) {
    WasapiState &s = wasapi();
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    {
        Stream st;
        std::string error;
        bool ok = findEndpoint(index, st, error) && initialize(st, s.rate, error);
        std::vector<int16_t> mixed;
        if (ok) {
            // The first buffer full before the stream starts: heard from now.
            const HRESULT hr = write(st, st.bufferFrames, audioClock(), mixed);
            if (SUCCEEDED(hr) && !s.paused) {
                const HRESULT started = st.client->Start();
                if (FAILED(started)) error = hresultText(started);
            } else if (FAILED(hr)) {
                error = hresultText(hr);
            }
            ok = error.empty();
        }
        opened.set_value(ok ? std::string() : error);
        if (ok) play(st);
    }
    if (SUCCEEDED(init)) CoUninitialize();
}

void close() {
    WasapiState &s = wasapi();
    if (s.thread.joinable()) {
        s.quit = true;
        SetEvent(s.wake);
        s.thread.join();
    }
    if (s.failedOver) silentOutput.close();
    s.failedOver = false;
    if (s.wake) CloseHandle(s.wake);
    s.wake = nullptr;
}

void closeAtExit() {
    if (wasapi().thread.joinable()) close();
}

// Available whenever the system's sound is (no endpoints: opening fails with
// a line saying so, and the silent output plays).
bool available() { return !virtualTimeEnabled(); }

std::vector<std::string> devices() {
    std::vector<std::string> names;
    onComThread([&names] {
        Com<IMMDeviceEnumerator> devices;
        Com<IMMDeviceCollection> all;
        UINT count = 0;
        if (FAILED(enumerator(devices)) || FAILED(devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, all.put())) ||
            FAILED(all->GetCount(&count)))
            return;
        for (UINT i = 0; i < count; ++i) {
            Com<IMMDevice> device;
            if (SUCCEEDED(all->Item(i, device.put()))) names.push_back(friendlyName(device.get(), i));
            else names.emplace_back("audio endpoint " + std::to_string(i + 1));
        }
    });
    return names;
}

bool open(int index, int rate, std::string &error) {
    WasapiState &s = wasapi();
    const std::string what = index < 0 ? std::string("the default output") : "output device " + std::to_string(index + 1);
    s.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!s.wake) {
        error = "cannot open " + what + ": no event for the device";
        return false;
    }
    s.rate = rate;
    s.quit = s.paused = s.failedOver = false;
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    s.thread = std::thread(run, index, std::move(opened));
    const std::string why = result.get();
    if (!why.empty()) {
        s.thread.join();
        close();
        error = "cannot open " + what + ": " + why;
        return false;
    }
    if (!s.exitHookSet) std::atexit(closeAtExit); // the process may end with the device open
    s.exitHookSet = true;
    return true;
}

void pause(bool paused) {
    WasapiState &s = wasapi();
    if (s.failedOver) {
        silentOutput.pause(paused);
        return;
    }
    s.paused = paused;
    if (s.wake) SetEvent(s.wake);
}

} // namespace

extern const Output wasapiOutput{"wasapi", false, available, devices, open, pause, close};

} // namespace platform::detail
