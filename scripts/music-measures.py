#!/usr/bin/python3
"""music-measures.py [--cache FILE] [--ours MP3]... [--corpus AUDIO]...

What a listener hears first, measured the same way on our music and on a
corpus of released music, and printed side by side: ours beside the corpus's
median and 10th-90th percentile. Called by scripts/music-vs-corpus.sh, which
installs the corpus; docs/music.md says how each measure is computed and why.

Audio is decoded by ffmpeg (22,050 Hz stereo float for the spectral measures;
ffmpeg's EBU R128 meter at the file's own rate for the loudness measures).
The corpus's figures are kept in the cache (keyed by file, size, time and
this script's own text), so a second run measures only ours.
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys

import numpy as np

RATE = 22050
N_FFT = 2048
HOP = 512  # 23 ms
MOMENT = 0.5  # s: the grain of recurrence, novelty and the L/R correlation


def decode(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-ac", "2", "-ar", str(RATE),
                          "-f", "f32le", "-"], check=True, stdout=subprocess.PIPE).stdout
    x = np.frombuffer(raw, dtype="<f4").reshape(-1, 2).astype(np.float64)
    if len(x) < RATE * 10:
        raise ValueError("%s: under 10 s of audio" % path)
    return x


def loudness_log(path):
    """Integrated loudness, loudness range, and momentary and short-term
    loudness every 0.1 s, from ffmpeg's EBU R128 meter."""
    out = subprocess.run(["ffmpeg", "-v", "verbose", "-nostdin", "-hide_banner", "-nostats", "-i", path,
                          "-af", "ebur128=framelog=verbose", "-f", "null", "-"],
                         check=True, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL).stderr.decode()
    rows = re.findall(r"t:\s*([0-9.]+)\s+TARGET.*?M:\s*(-?[0-9.]+|-inf)\s+S:\s*(-?[0-9.]+|-inf)", out)
    t = np.array([float(r[0]) for r in rows])
    m = np.array([float(r[1]) if r[1] != "-inf" else -120.0 for r in rows])
    s = np.array([float(r[2]) if r[2] != "-inf" else -120.0 for r in rows])
    summary = out[out.rfind("Summary:"):]
    integrated = float(re.search(r"I:\s*(-?[0-9.]+) LUFS", summary).group(1))
    lra = float(re.search(r"LRA:\s*([0-9.]+) LU", summary).group(1))
    return integrated, lra, t, np.maximum(m, -120.0), np.maximum(s, -120.0)


def stft(mono, n_fft=N_FFT, hop=HOP):
    window = np.hanning(n_fft)
    frames = 1 + (len(mono) - n_fft) // hop
    out = np.empty((frames, n_fft // 2 + 1))
    for a in range(0, frames, 2048):  # in blocks: memory stays small
        b = min(frames, a + 2048)
        idx = np.arange(a, b)[:, None] * hop + np.arange(n_fft)[None, :]
        out[a:b] = np.abs(np.fft.rfft(mono[idx] * window, axis=1))
    return out


def mel_filters(n_bands, n_fft, lo=40.0, hi=10000.0):
    mel = lambda f: 2595 * np.log10(1 + f / 700.0)
    inv = lambda m: 700 * (10 ** (m / 2595.0) - 1)
    edges = inv(np.linspace(mel(lo), mel(hi), n_bands + 2))
    freqs = np.arange(n_fft // 2 + 1) * RATE / n_fft
    fb = np.zeros((n_bands, len(freqs)))
    for k in range(n_bands):
        l, c, h = edges[k], edges[k + 1], edges[k + 2]
        fb[k] = np.clip(np.minimum((freqs - l) / (c - l), (h - freqs) / (h - c)), 0, None)
    return fb


def chroma_filters(n_fft, lo=55.0, hi=5000.0):
    freqs = np.arange(n_fft // 2 + 1) * RATE / n_fft
    fb = np.zeros((12, len(freqs)))
    ok = (freqs >= lo) & (freqs <= hi)
    pc = np.round(12 * np.log2(np.maximum(freqs, 1) / 440.0)).astype(int) % 12
    fb[pc[ok], np.nonzero(ok)[0]] = 1.0
    return fb


def moment_features(spec, frames_per_moment):
    """Per half second: chroma (12, unit length) and timbre (13 cepstral
    coefficients of 40 mel bands, without the level, unit length after each
    coefficient is standardised over the track)."""
    n = spec.shape[0] // frames_per_moment
    power = spec[: n * frames_per_moment] ** 2
    power = power.reshape(n, frames_per_moment, -1).mean(axis=1)
    chroma = power @ chroma_filters(N_FFT).T
    chroma = chroma / (np.linalg.norm(chroma, axis=1, keepdims=True) + 1e-12)
    logmel = np.log(power @ mel_filters(40, N_FFT).T + 1e-10)
    k = np.arange(40)
    dct = np.cos(np.pi / 40 * (k[None, :] + 0.5) * np.arange(1, 14)[:, None])
    ceps = logmel @ dct.T
    ceps = (ceps - ceps.mean(axis=0)) / (ceps.std(axis=0) + 1e-9)
    timbre = ceps / (np.linalg.norm(ceps, axis=1, keepdims=True) + 1e-12)
    level = 10 * np.log10(power.sum(axis=1) + 1e-12)
    return chroma, timbre, level


def similarity(chroma, timbre):
    """The mean of the chroma and the timbre cosines between moments."""
    return 0.5 * (chroma @ chroma.T) + 0.5 * (timbre @ timbre.T)


def recurrence(sim, audible):
    """Share of audible half seconds with a match >= 0.8 at least 4 s away,
    within excerpts of 120 s (a longer track has more chances of a match:
    each whole 120 s of it is measured alone, as long as our piece, and the
    shares are averaged; a rest under 60 s is left out)."""
    n = sim.shape[0]
    gap = int(round(4.0 / MOMENT))
    span = int(round(120.0 / MOMENT))
    shares = []
    for a in range(0, n, span):
        z = min(n, a + span)
        if z - a < span // 2 and shares:
            break
        s = sim[a:z, a:z]
        heard = audible[a:z]
        idx = np.arange(z - a)
        far = np.abs(idx[:, None] - idx[None, :]) >= gap
        best = np.where(far & heard[None, :], s, -1.0).max(axis=1)
        if heard.any():
            shares.append(np.mean(best[heard] >= 0.8))
    return float(np.mean(shares))


def novelty_boundaries(sim, audible, minutes):
    """Boundaries a minute: peaks of Foote's novelty (a Gaussian-tapered
    checkerboard kernel of 8 s each side slid along the diagonal of the
    self-similarity matrix), each the highest within 6 s either side and
    over the curve's median by its own spread (the median absolute
    deviation times 1.4826, a robust standard deviation)."""
    half = int(round(8.0 / MOMENT))
    u = np.arange(-half, half) + 0.5
    taper = np.exp(-0.5 * (u / (0.5 * half)) ** 2)
    kernel = np.outer(taper, taper) * np.sign(u)[:, None] * np.sign(u)[None, :]
    n = sim.shape[0]
    padded = np.pad(sim, half, mode="edge")
    nov = np.zeros(n)
    for i in range(n):
        block = padded[i: i + 2 * half, i: i + 2 * half]
        nov[i] = (block * kernel).sum()
    nov[~audible] = 0
    nov[:half // 2] = 0
    nov[n - half // 2:] = 0
    med = np.median(nov)
    spread = 1.4826 * np.median(np.abs(nov - med))
    reach = int(round(6.0 / MOMENT))
    peaks = 0
    for i in range(n):
        lo, hi = max(0, i - reach), min(n, i + reach + 1)
        if nov[i] > med + spread and nov[i] == nov[lo:hi].max() and nov[i] > 0:
            peaks += 1
    return peaks / minutes


def onsets(spec, minutes_audible):
    """Onsets a second: peaks of the spectral flux of log magnitudes (half-
    wave rectified), each the highest within 50 ms either side and over the
    flux's median of the surrounding 1 s by a fixed margin. Also returns the
    flux envelope for the tempo."""
    logmag = np.log1p(100 * spec)
    flux = np.maximum(np.diff(logmag, axis=0), 0).sum(axis=1)
    flux = np.concatenate([[0], flux])
    fps = RATE / HOP
    w = int(round(0.5 * fps))
    reach = int(round(0.05 * fps))
    n = len(flux)
    from numpy.lib.stride_tricks import sliding_window_view
    padded = np.pad(flux, w, mode="edge")
    local_med = np.median(sliding_window_view(padded, 2 * w + 1), axis=1)[:n]
    padded = np.pad(flux, reach, mode="edge")
    local_max = sliding_window_view(padded, 2 * reach + 1).max(axis=1)[:n]
    delta = 0.1 * np.percentile(flux, 95)
    is_onset = (flux == local_max) & (flux > local_med + delta)
    count = int(is_onset.sum())
    return count / (minutes_audible * 60.0), flux


def tempo(flux):
    """Beats a minute: the autocorrelation of the flux envelope, 60-200 BPM,
    weighted towards 120 (a log-Gaussian, one octave wide)."""
    fps = RATE / HOP
    x = flux - flux.mean()
    n = len(x)
    spectrum = np.fft.rfft(x, 2 * n)
    ac = np.fft.irfft(spectrum * np.conj(spectrum))[:n]
    best, best_bpm = -np.inf, 120.0
    for bpm in np.arange(60.0, 200.0, 0.25):
        lag = 60.0 * fps / bpm
        i = int(lag)
        frac = lag - i
        v = ac[i] * (1 - frac) + ac[i + 1] * frac
        v *= np.exp(-0.5 * (np.log2(bpm / 120.0) / 1.0) ** 2)
        if v > best:
            best, best_bpm = v, bpm
    return best_bpm


def roughness(mono):
    """Sethares' roughness: every 0.25 s, the 24 strongest spectral peaks
    (4096-point Hann, 60 Hz to 8 kHz, within 50 dB of the frame's strongest);
    the sum over pairs of a_i a_j (e^(-3.5 s df) - e^(-5.75 s df)), s =
    0.24 / (0.0207 fmin + 18.96), divided by the sum of a_i^2: roughness per
    unit of energy, so a louder track is not rougher. Mean over frames with
    sound (within 40 dB of the loudest frame)."""
    n_fft = 4096
    hop = RATE // 4
    spec = stft(mono, n_fft, hop)
    freqs = np.arange(n_fft // 2 + 1) * RATE / n_fft
    band = (freqs >= 60) & (freqs <= 8000)
    energy = (spec ** 2).sum(axis=1)
    loud = energy > energy.max() * 1e-4
    values = []
    for frame in spec[loud]:
        m = frame.copy()
        m[~band] = 0
        peak = (m[1:-1] > m[:-2]) & (m[1:-1] >= m[2:]) & (m[1:-1] > m.max() * 10 ** (-50 / 20))
        idx = np.nonzero(peak)[0] + 1
        if len(idx) < 2:
            values.append(0.0)
            continue
        idx = idx[np.argsort(m[idx])[-24:]]
        a = m[idx]
        f = freqs[idx]
        fmin = np.minimum(f[:, None], f[None, :])
        df = np.abs(f[:, None] - f[None, :])
        s = 0.24 / (0.0207 * fmin + 18.96)
        d = a[:, None] * a[None, :] * (np.exp(-3.5 * s * df) - np.exp(-5.75 * s * df))
        values.append(0.5 * d.sum() / (a ** 2).sum())
    return float(np.mean(values)) if values else 0.0


def held_peaks(mono):
    """Share of the time with a held narrow peak: every 0.1 s a 4096-point
    spectrum (5.4 Hz bins); a peak is a local maximum between 100 Hz and
    6 kHz at least 15 dB over the mean level (dB) of its neighbourhood (a
    third of an octave either side, less the 3 bins each side of it). A peak
    is held where one stays within a bin of itself for 2 s or more; the
    measure is the share of audible frames that hold one."""
    n_fft = 4096
    hop = int(RATE * 0.1)
    spec = stft(mono, n_fft, hop)
    freqs = np.arange(n_fft // 2 + 1) * RATE / n_fft
    db = 20 * np.log10(spec + 1e-9)
    energy = (spec ** 2).sum(axis=1)
    audible = energy > energy.max() * 1e-4
    nb = db.shape[1]
    cums = np.concatenate([np.zeros((db.shape[0], 1)), np.cumsum(db, axis=1)], axis=1)
    is_peak = np.zeros_like(db, dtype=bool)
    lo_bin = int(100 * n_fft / RATE)
    hi_bin = int(6000 * n_fft / RATE)
    for k in range(lo_bin, hi_bin):
        reach = max(6, int(round(freqs[k] * (2 ** (1 / 3) - 1) * n_fft / RATE)))
        a, b = max(0, k - reach), min(nb, k + reach + 1)
        c, d = k - 3, k + 4
        total = cums[:, b] - cums[:, a] - (cums[:, d] - cums[:, c])
        mean = total / ((b - a) - (d - c))
        is_peak[:, k] = (db[:, k] >= db[:, k - 1]) & (db[:, k] >= db[:, k + 1]) & (db[:, k] > mean + 15)
    is_peak &= audible[:, None]
    # a bin counts while a peak sits on it or a neighbour
    near = is_peak.copy()
    near[:, 1:] |= is_peak[:, :-1]
    near[:, :-1] |= is_peak[:, 1:]
    need = int(round(2.0 / 0.1))
    held = np.zeros(db.shape[0], dtype=bool)
    run = np.zeros(nb, dtype=int)
    for t in range(db.shape[0]):
        run = np.where(near[t], run + 1, 0)
        done = np.nonzero(run >= need)[0]
        if len(done):
            held[t - need + 1: t + 1] = True
    held &= audible
    return float(held[audible].mean()) if audible.any() else 0.0


def anti_phase(x):
    """Share of audible half seconds whose left/right correlation is under 0."""
    step = int(RATE * MOMENT)
    n = len(x) // step
    l = x[: n * step, 0].reshape(n, step)
    r = x[: n * step, 1].reshape(n, step)
    l = l - l.mean(axis=1, keepdims=True)
    r = r - r.mean(axis=1, keepdims=True)
    el, er = (l ** 2).mean(axis=1), (r ** 2).mean(axis=1)
    level = 10 * np.log10(0.5 * (el + er) + 1e-20)
    audible = level > level.max() - 40
    corr = (l * r).mean(axis=1) / np.sqrt(el * er + 1e-30)
    return float(np.mean(corr[audible] < 0))


def loudness_shape(t, m, s, integrated):
    """Breakdowns a minute, climax height and position, from the R128 log.
    The music runs from the first to the last moment whose momentary
    loudness is within 20 LU of the integrated loudness.
    - breakdowns: the momentary loudness smoothed over 1 s; a breakdown is a
      stretch of 2 s or more at least 4 LU under the median of the 20 s
      before it, inside the music (not its first or last 10 s).
    - climax: the short-term loudness (3 s) averaged (energy) over 10 s
      windows; its highest point, against the mean of the first 20 s of
      full texture (from the first moment the short-term loudness reaches
      the integrated loudness less 1 LU), and its position as a share of
      the music's length."""
    on = np.nonzero(m > integrated - 20)[0]
    a, z = on[0], on[-1]
    dt = t[1] - t[0]
    minutes = (t[z] - t[a]) / 60.0
    e = 10 ** (m / 10)
    k = int(round(1.0 / dt))
    smooth = 10 * np.log10(np.convolve(e, np.ones(k) / k, mode="same") + 1e-20)
    back = int(round(20 / dt))
    need = int(round(2 / dt))
    edge = int(round(10 / dt))
    dips = 0
    i = a + max(back, edge)
    while i < z - edge:
        ref = np.median(smooth[i - back: i])
        if smooth[i] <= ref - 4:
            j = i
            while j < z and smooth[j] <= ref - 4:
                j += 1
            if j - i >= need:
                dips += 1
            i = j + 1
        else:
            i += 1
    es = 10 ** (s / 10)
    w = int(round(10 / dt))
    ten = 10 * np.log10(np.convolve(es, np.ones(w) / w, mode="same") + 1e-20)
    full = np.nonzero(s[a: z + 1] >= integrated - 1)[0]
    f0 = a + (full[0] if len(full) else 0)
    first = 10 * np.log10(es[f0: f0 + int(round(20 / dt))].mean() + 1e-20)
    lo, hi = a + w // 2, z - w // 2
    top = lo + int(np.argmax(ten[lo: hi + 1])) if hi > lo else a
    height = ten[top] - first
    position = (t[top] - t[a]) / (t[z] - t[a])
    return dips / minutes, height, position, minutes


def measure(path):
    x = decode(path)
    mono = x.mean(axis=1)
    integrated, lra, t, m, s = loudness_log(path)
    spec = stft(mono)
    per = int(round(MOMENT * RATE / HOP))
    chroma, timbre, level = moment_features(spec, per)
    audible = level > level.max() - 40
    sim = similarity(chroma, timbre)
    minutes = audible.sum() * MOMENT / 60.0
    rate, flux = onsets(spec, minutes)
    bpm = tempo(flux)
    breakdowns, height, position, _ = loudness_shape(t, m, s, integrated)
    return {
        "recurrence": 100 * recurrence(sim, audible),
        "boundaries": novelty_boundaries(sim, audible, minutes),
        "onsets_s": rate,
        "onsets_beat": rate * 60.0 / bpm,
        "bpm": bpm,
        "roughness": roughness(mono),
        "held_peaks": 100 * held_peaks(mono),
        "anti_phase": 100 * anti_phase(x),
        "breakdowns": breakdowns,
        "lufs": integrated,
        "lra": lra,
        "climax_height": height,
        "climax_position": position,
        "minutes": len(x) / RATE / 60.0,
    }


ROWS = [
    ("recurrence", "recurrence (%% of moments with a match >= 0.8, 4 s away)", "%.0f"),
    ("boundaries", "novelty boundaries a minute", "%.1f"),
    ("onsets_s", "onsets a second", "%.1f"),
    ("onsets_beat", "onsets a beat", "%.2f"),
    ("roughness", "roughness (Sethares, per unit energy)", "%.3f"),
    ("held_peaks", "held narrow peaks (%% of time)", "%.1f"),
    ("anti_phase", "anti-phase (%% of half seconds L/R corr < 0)", "%.1f"),
    ("breakdowns", "breakdowns a minute (4 LU for 2 s)", "%.2f"),
    ("lufs", "loudness (integrated LUFS)", "%.1f"),
    ("lra", "loudness range (LU)", "%.1f"),
    ("climax_height", "climax height (LU over first full 20 s)", "%.2f"),
    ("climax_position", "climax position (share of length)", "%.2f"),
]
INFO = [("bpm", "tempo found (BPM)", "%.0f")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cache")
    ap.add_argument("--ours", action="append", default=[])
    ap.add_argument("--corpus", action="append", default=[])
    ap.add_argument("--json", help="write every figure here")
    args = ap.parse_args()
    own = hashlib.sha1(open(__file__, "rb").read()).hexdigest()
    cache = {}
    if args.cache and os.path.exists(args.cache):
        try:
            cache = json.load(open(args.cache))
        except ValueError:
            cache = {}
    corpus = {}
    for path in args.corpus:
        st = os.stat(path)
        key = "%s|%d|%d|%s" % (os.path.realpath(path), st.st_size, int(st.st_mtime), own)
        if key not in cache:
            print("measuring %s" % os.path.basename(path), file=sys.stderr, flush=True)
            cache[key] = measure(path)
        corpus[os.path.basename(path)] = cache[key]
    if args.cache:
        os.makedirs(os.path.dirname(os.path.abspath(args.cache)), exist_ok=True)
        with open(args.cache, "w") as f:
            json.dump(cache, f)
    ours = {}
    for path in args.ours:
        print("measuring %s" % path, file=sys.stderr, flush=True)
        ours[path] = measure(path)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"ours": ours, "corpus": corpus}, f, indent=1)

    names = list(ours)
    print("corpus: %d tracks, %.0f minutes" % (len(corpus), sum(v["minutes"] for v in corpus.values())))
    head = "%-58s" % "measure"
    for n in names:
        head += " %10s" % os.path.basename(n)[:10]
    head += " %8s %15s  %s" % ("median", "p10-p90", "")
    print(head)
    outside = 0
    for key, label, fmt in ROWS + INFO:
        vals = np.array([v[key] for v in corpus.values()])
        p10, med, p90 = np.percentile(vals, [10, 50, 90]) if len(vals) else (np.nan,) * 3
        line = "%-58s" % label.replace("%%", "%")
        flags = []
        for n in names:
            v = ours[n][key]
            line += " %10s" % (fmt % v)
            if (key, label, fmt) in ROWS:
                flags.append("low" if v < p10 else "high" if v > p90 else "in")
        line += " %8s %15s  %s" % (fmt % med, (fmt % p10) + "-" + (fmt % p90), " ".join(flags))
        outside += sum(f != "in" for f in flags)
        print(line)
    if names:
        print("%d measure(s) outside the corpus's 10th-90th percentile" % outside)


if __name__ == "__main__":
    main()
