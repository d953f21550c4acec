// The page around the show: loads the program and its two data files, decodes
// the music once, and on Start runs the program (velmora.js, built from the
// unchanged system) in a fresh instance with a fresh canvas, the chosen
// deliverable's settings and the page's audio context. Each run is a new
// instance, so "Play again" starts from the same state as the first run.
//
// ?start-at=SECONDS is the page's form of VELMORA_START_AT (the rehearsal
// aid): the music starts SECONDS into the piece. ?virtual-fps=N runs the show
// in virtual time, frame n at n / N seconds, silent, as velmora-capture does
// (for comparing frames).
//
// ?rehearse runs velmora-rehearse's rehearsal in the page (the same keys, each
// jump showing the capture's exact frame), its overlay as page text over the
// canvas; with it, ?at=POS (SECONDS, bBEAT or "cue NAME"), ?paused,
// ?loop=POS,POS and ?overlay are the program's --at, --paused, --loop and
// --overlay.
//
// window.velmora is the page's state for people and tests: state ("loading",
// "ready", "running", "ended", "failed"), the console lines (and those of
// them the program wrote on its error output), the exit status, the running
// instance, and two frame hooks (onFrameStart before each display callback,
// onSwap when a frame is complete, before the browser shows it).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const startAt = params.get('start-at');
  const virtualFps = params.get('virtual-fps');
  const rehearse = params.has('rehearse');

  const page = (window.velmora = {
    state: 'loading',
    lines: [],
    errorLines: [],
    module: null,
    exitStatus: null,
    readyAt: null,
    onFrameStart: null,
    onSwap: null,
    // The rehearsal overlay's text as the page shows it ('' while it is off).
    overlayText() {
      return $('overlay').textContent;
    },
    musicPosition() {
      return page.module && page.state === 'running' ? page.module._velmoraMusicPosition() : null;
    },
  });

  const files = {};  // name -> Uint8Array
  let wasmBinary = null;
  let decoder = null;
  let decoded = null;  // {bytes, result}: the music, decoded once
  let audioContext = null;

  function setState(state) {
    page.state = state;
    document.body.dataset.state = state;
  }

  function status(text) {
    $('status').textContent = text;
  }

  // Emscripten's GL emulation announces itself on the program's error
  // output; those lines are the runtime's, not the show's.
  const runtimeChatter = /^(WARNING: using emscripten GL|TODO: gl)/;

  function consoleLine(text, isError) {
    if (runtimeChatter.test(text)) return;
    page.lines.push(text);
    if (isError) page.errorLines.push(text);
    const line = document.createElement('span');
    if (isError) line.className = 'err';
    line.textContent = text + '\n';
    const pre = $('console');
    pre.appendChild(line);
    pre.scrollTop = pre.scrollHeight;
  }

  async function fetchBytes(name, progress) {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`cannot load ${name} (HTTP ${response.status})`);
    const total = Number(response.headers.get('content-length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      received += value.length;
      progress(name, received, total);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // libmpg123's float samples as interleaved 16-bit stereo (mono doubled).
  function toStereo16(result) {
    const frames = result.samplesDecoded;
    const left = result.channelData[0];
    const right = result.channelData[1] || left;
    const out = new Int16Array(frames * 2);
    const scale = (x) => Math.max(-32768, Math.min(32767, Math.round(x * 32768)));
    for (let i = 0; i < frames; i++) {
      out[2 * i] = scale(left[i]);
      out[2 * i + 1] = scale(right[i]);
    }
    return { frames, rate: result.sampleRate, samples: out };
  }

  // The program's MP3 decoder (platform/web/audio_source_web.cpp calls it).
  // The show's music comes from the cache; another file is decoded here.
  function decodeMp3(bytes) {
    if (decoded && sameBytes(bytes, decoded.bytes)) return decoded.result;
    if (!decoder) return null;
    const result = decoder.decode(bytes);
    const busy = decoder;
    decoder = null;  // a decoder serves one stream: a fresh one for the next
    busy.reset().then(() => { decoder = busy; });
    if (!result.samplesDecoded) return null;
    return toStereo16(result);
  }

  async function load() {
    if (typeof WebAssembly !== 'object') throw new Error('this browser has no WebAssembly');
    if (!document.createElement('canvas').getContext('webgl')) throw new Error('this browser has no WebGL');
    const sizes = {};
    const progress = (name, received, total) => {
      sizes[name] = [received, total];
      let got = 0;
      let all = 0;
      for (const [r, t] of Object.values(sizes)) {
        got += r;
        all += t;
      }
      if (all) status(`Loading… ${Math.floor((100 * got) / all)} %`);
    };
    const [wasm, taa, mp3] = await Promise.all(
      ['velmora.wasm', 'demo.taa', 'kvor.mp3'].map((name) => fetchBytes(name, progress)));
    wasmBinary = wasm;
    files['demo.taa'] = taa;
    files['kvor.mp3'] = mp3;
    status('Decoding the music…');
    decoder = new window['mpg123-decoder'].MPEGDecoder();
    await decoder.ready;
    const result = decodeMp3(mp3);
    if (!result) throw new Error('kvor.mp3 could not be decoded');
    decoded = { bytes: mp3, result };
  }

  function newCanvas() {
    const old = document.querySelector('#stage canvas');
    if (old) old.remove();
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 480;
    canvas.tabIndex = -1;
    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    $('stage').prepend(canvas);
    return canvas;
  }

  // The program's arguments after the deliverable.
  function programArguments() {
    if (virtualFps) return ['--virtual-fps', virtualFps];
    if (!rehearse) return [];
    const args = ['--rehearse'];
    const position = (text) => text.trim().split(/\s+/);
    if (params.has('at')) args.push('--at', ...position(params.get('at')));
    if (params.has('paused')) args.push('--paused');
    if (params.has('loop')) {
      const ends = params.get('loop').split(',');
      args.push('--loop', ...position(ends[0] || ''), ...position(ends[1] || ''));
    }
    if (params.has('overlay')) args.push('--overlay');
    return args;
  }

  // The rehearsal's overlay, read from the program as the page draws.
  function showOverlay() {
    const module = page.module;
    if (!module || page.state !== 'running') return;
    const text = module.UTF8ToString(module._velmoraRehearseOverlay());
    const overlay = $('overlay');
    if (overlay.textContent !== text) overlay.textContent = text;
    overlay.hidden = text === '';
    requestAnimationFrame(showOverlay);
  }

  function finished(status) {
    page.exitStatus = status;
    $('overlay').hidden = true;
    page.module = null;
    setState('ended');
    $('end').insertBefore($('settings'), $('again'));  // the settings, for the next run
    $('end').hidden = false;
    $('again').disabled = false;
    $('again').focus();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }

  async function start() {
    $('start').disabled = true;
    $('again').disabled = true;
    // Sound may start only inside a gesture: the context is made (or woken) here.
    if (!audioContext) audioContext = new AudioContext({ sampleRate: 44100, latencyHint: 'playback' });
    audioContext.resume();
    const build = document.querySelector('input[name=build]:checked').value;
    const canvas = newCanvas();
    $('console').textContent = '';
    page.lines = [];
    page.errorLines = [];
    page.exitStatus = null;
    $('card').hidden = true;
    $('end').hidden = true;
    setState('running');
    const instance = await createVelmora({
      canvas,
      wasmBinary,
      audioContext,
      decodeMp3,
      print: (text) => consoleLine(text, false),
      printErr: (text) => consoleLine(text, true),
      onExit: finished,
      preRun: [(module) => {
        for (const [name, bytes] of Object.entries(files)) module.FS.writeFile(name, bytes);
        module.ENV.DISPLAY = 'canvas';  // the display the program draws on
        if (startAt !== null && !rehearse) module.ENV.VELMORA_START_AT = startAt;
      }],
      preMainLoop: () => {
        if (page.module) page.module._velmoraBeforeFrame();
        if (page.onFrameStart) page.onFrameStart(page.module);
      },
      onSwapBuffers: () => { if (page.onSwap) page.onSwap(page.module); },
    });
    page.module = instance;
    canvas.focus();
    instance.callMain([build, ...programArguments()]);
    if (rehearse && page.module) requestAnimationFrame(showOverlay);
  }

  $('start').addEventListener('click', () => start().catch(failed));
  $('again').addEventListener('click', () => start().catch(failed));
  $('fullscreen').addEventListener('click', () => {
    const stage = $('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => status('Full screen was refused.'));
  });

  function failed(error) {
    setState('failed');
    $('card').hidden = false;
    $('start').disabled = true;
    status(String(error.message || error));
    console.error('velmora:', error);
  }

  load().then(() => {
    page.readyAt = performance.now();
    setState('ready');
    status('');
    $('start').textContent = 'Start';
    $('start').disabled = false;
    $('start').focus();
  }, failed);
})();
